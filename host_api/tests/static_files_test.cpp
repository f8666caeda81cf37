/*
 * Tests the static file server over a small fixture export: which coding each Accept-Encoding
 * gets, one kept copy per file and coding however the path is spelled, a weak ETag per coding with
 * 304 answers, the not-found page, and the script policy of each page. Each test builds its own
 * StaticFiles over the shared fixture table, so the decoded and gzipped counts one test checks are
 * not touched by another. The last StaticFiles test runs the same files through RequestPipeline,
 * where access rules and CORS headers come first. The ContentNegotiation tests call choose_coding
 * and if_none_match_names directly on header strings.
 */
#include "core/request_pipeline.h"
#include "core/static_files.h"

#include "asset_fixture.h"
#include "gunzip.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellmoor::host_api;
using namespace vellmoor::host_api::testing;

namespace {

// Four thousand repeated characters make the script compress well enough for the gzip check below,
// which needs the result under a tenth of the plain size.
const std::string kMainScript = "console.log('" + std::string(4000, 'x') + "')";

// Built once on first use and shared by every test. The second string of an entry lists the script
// hashes that this page's Content-Security-Policy must name, as the framing test checks for /,
// /splash.html and the not-found page.
const AssetFixture& console_export()
{
    static const AssetFixture fixture({
        { "/404.html", { "<html>This page could not be found.</html>", "'sha256-nf'" } },
        { "/_next/static/chunks/main-0a1b.js", { kMainScript } },
        { "/favicon.svg", { "<svg xmlns=\"http://www.w3.org/2000/svg\"/>" } },
        { "/fonts/Mono.woff2", { "wOF2 glyphs" } },
        { "/index.html", { "<html><script>boot()</script>fleet</html>", "'sha256-boot' 'sha256-flight'" } },
        { "/index.txt", { "rsc payload" } },
        { "/networking/index.html", { "<html>networking</html>" } },
        { "/splash.html", { "<html>splash</html>", "'sha256-splash'" } },
    });
    return fixture;
}

Request get(std::string target, std::string accept_encoding = {}, std::string if_none_match = {})
{
    Request r;
    r.method = "GET";
    r.target = std::move(target);
    r.host = "127.0.0.1:8765";
    r.accept_encoding = std::move(accept_encoding);
    r.if_none_match = std::move(if_none_match);
    return r;
}

std::string header(const Response& r, std::string_view name)
{
    auto* value = r.header(name);
    return value ? *value : std::string("<none>");
}

}

TEST(StaticFiles, SendsEachClientTheCodingItTakes)
{
    StaticFiles files(console_export().table());
    const std::string path = "/_next/static/chunks/main-0a1b.js";
    struct Case {
        std::string accept_encoding;
        ContentCoding coding;
    };
    // A coding given q=0 is refused. So 'br;q=0, gzip' falls back to gzip, and 'gzip;q=0, deflate'
    // falls back to identity, because deflate is never offered.
    const Case cases[] = {
        { "gzip, deflate, br, zstd", ContentCoding::Brotli }, // Chromium over https
        { "br", ContentCoding::Brotli },
        { "gzip, deflate", ContentCoding::Gzip }, // Chromium over http, WebKit
        { "x-gzip", ContentCoding::Gzip },
        { "br;q=0, gzip", ContentCoding::Gzip },
        { "", ContentCoding::Identity },
        { "identity", ContentCoding::Identity },
        { "gzip;q=0, deflate", ContentCoding::Identity },
    };
    for (const Case& c : cases) {
        Response r = files.serve(get(path, c.accept_encoding));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.content_type, "text/javascript");
        EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
        switch (c.coding) {
        case ContentCoding::Brotli:
            EXPECT_EQ(header(r, "Content-Encoding"), "br") << c.accept_encoding;
            // Brotli answers with the fixture's stored bytes as they are, with no recompression.
            EXPECT_EQ(r.body, console_export().stored_bytes(path)) << c.accept_encoding;
            break;
        case ContentCoding::Gzip:
            EXPECT_EQ(header(r, "Content-Encoding"), "gzip") << c.accept_encoding;
            EXPECT_EQ(gunzip(r.body), kMainScript) << c.accept_encoding;
            // Gzip is made from the decoded text, and the 4000-character script must shrink below
            // 400 bytes.
            EXPECT_LT(r.body.size(), kMainScript.size() / 10) << c.accept_encoding;
            break;
        case ContentCoding::Identity:
            EXPECT_EQ(r.header("Content-Encoding"), nullptr) << c.accept_encoding;
            EXPECT_EQ(r.body, kMainScript) << c.accept_encoding;
            break;
        }
    }
    // Pages are negotiated the same way as scripts, and / also carries the framing header.
    Response page = files.serve(get("/", "gzip, deflate"));
    EXPECT_EQ(header(page, "Content-Encoding"), "gzip");
    EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
    EXPECT_EQ(gunzip(page.body), "<html><script>boot()</script>fleet</html>");
}

TEST(StaticFiles, HoldsEachFileOncePerCodingHoweverItsPathIsSpelled)
{
    StaticFiles files(console_export().table());
    const std::string name = "main-0a1b";
    int served = 0;
    // Every spelling of the name with some of its characters percent-encoded,
    // asked for plain and gzipped.
    for (unsigned bits = 0; bits < (1u << name.size()); ++bits) {
        // Bit i of bits decides whether character i of the name is written as %XX. The nine
        // characters of main-0a1b give 2^9 = 512 spellings; for example, bits = 1 gives
        // %6Dain-0a1b.
        std::string spelled;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(name[i]));
            spelled += (bits >> i) & 1 ? std::string(hex) : std::string(1, name[i]);
        }
        Response plain = files.serve(get("/_next/static/chunks/" + spelled + ".js"));
        ASSERT_EQ(plain.status, 200) << spelled;
        ASSERT_EQ(plain.body, kMainScript) << spelled;
        Response gzipped = files.serve(get("/_next/static/chunks/" + spelled + ".js", "gzip"));
        ASSERT_EQ(gzipped.status, 200) << spelled;
        ASSERT_EQ(gunzip(gzipped.body), kMainScript) << spelled;
        ++served;
    }
    // All spellings decode to one path, so after 1024 requests there is one decoded copy and one
    // gzipped copy.
    EXPECT_EQ(served, 512);
    EXPECT_EQ(files.decoded_files(), 1u);
    EXPECT_EQ(files.gzipped_files(), 1u);
    (void)files.serve(get("/"));
    (void)files.serve(get("/index.html"));
    // / and /index.html name the same page, so together they add only one decoded copy.
    EXPECT_EQ(files.decoded_files(), 2u);
    // A gzip client needs no decompressed copy kept.
    (void)files.serve(get("/favicon.svg", "gzip"));
    // Serving the icon gzipped added a gzipped copy and left the decoded count unchanged.
    EXPECT_EQ(files.decoded_files(), 2u);
    EXPECT_EQ(files.gzipped_files(), 2u);
}

TEST(StaticFiles, HashedFilesAreImmutableAndEverythingElseIsRevalidated)
{
    StaticFiles files(console_export().table());
    struct Case {
        std::string path;
        std::string cache_control;
    };
    // Only the hashed chunk under /_next/static/ gets the long immutable max-age. Pages, the text
    // payload and the icon must be revalidated on each use.
    const Case cases[] = {
        { "/_next/static/chunks/main-0a1b.js", "public, max-age=31536000, immutable" },
        { "/", "no-cache" },
        { "/networking/", "no-cache" },
        { "/index.txt", "no-cache" },
        { "/favicon.svg", "no-cache" },
    };
    for (const Case& c : cases) {
        Response first = files.serve(get(c.path, "br"));
        ASSERT_EQ(first.status, 200) << c.path;
        EXPECT_EQ(header(first, "Cache-Control"), c.cache_control) << c.path;
        std::string etag = header(first, "ETag");
        ASSERT_TRUE(etag.starts_with("W/\"")) << c.path << ": " << etag;
        // Four forms that must all match: the exact tag, the tag later in a list, the tag without
        // its W/ prefix, and *.
        for (std::string if_none_match : { etag, "\"other\", " + etag, etag.substr(2), std::string("*") }) {
            Response again = files.serve(get(c.path, "br", if_none_match));
            EXPECT_EQ(again.status, 304) << c.path << " If-None-Match: " << if_none_match;
            EXPECT_TRUE(again.body.empty());
            EXPECT_EQ(header(again, "ETag"), etag);
            EXPECT_EQ(header(again, "Cache-Control"), c.cache_control);
        }
        // A different weak tag does not match, so the full answer comes back with 200.
        EXPECT_EQ(files.serve(get(c.path, "br", "W/\"stale\"")).status, 200) << c.path;

        // Each coding's bytes have a validator of their own: a cache that
        // kept the Brotli answer cannot have it confirmed to a gzip client.
        std::string gzip_etag = header(files.serve(get(c.path, "gzip")), "ETag");
        std::string plain_etag = header(files.serve(get(c.path)), "ETag");
        EXPECT_NE(gzip_etag, etag) << c.path;
        EXPECT_NE(plain_etag, etag) << c.path;
        EXPECT_NE(plain_etag, gzip_etag) << c.path;
        // The Brotli tag from a gzip client, and the gzip tag from a client with no coding, both
        // get 200, because each tag confirms only its own coding's bytes.
        EXPECT_EQ(files.serve(get(c.path, "gzip", etag)).status, 200) << c.path;
        EXPECT_EQ(files.serve(get(c.path, "gzip", gzip_etag)).status, 304) << c.path;
        EXPECT_EQ(files.serve(get(c.path, "", gzip_etag)).status, 200) << c.path;
        EXPECT_EQ(files.serve(get(c.path, "", plain_etag)).status, 304) << c.path;
    }
    // Tags also differ between files, not only between the codings of one file.
    Response svg = files.serve(get("/favicon.svg"));
    Response page = files.serve(get("/"));
    EXPECT_NE(header(svg, "ETag"), header(page, "ETag"));
}

TEST(StaticFiles, UnknownPathsAnswerTheNotFoundPage)
{
    StaticFiles files(console_export().table());
    struct Case {
        std::string path;
        int status;
        std::string body;
        std::string content_type;
    };
    // /%ff decodes to a byte that names no file. /404 and /404.html are kept from being answered
    // as found. /favicon.ico is answered with the SVG icon, and /networking and /splash reach
    // their pages without a trailing slash or .html.
    const Case cases[] = {
        { "/no/such/page", 404, "<html>This page could not be found.</html>", "text/html" },
        { "/vm/", 404, "<html>This page could not be found.</html>", "text/html" },
        { "/%ff", 404, "<html>This page could not be found.</html>", "text/html" },
        // The not-found page is a file of the export, but asked for by name it still says "not found".
        { "/404", 404, "<html>This page could not be found.</html>", "text/html" },
        { "/404.html", 404, "<html>This page could not be found.</html>", "text/html" },
        { "/favicon.ico", 200, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml" },
        { "/networking", 200, "<html>networking</html>", "text/html" },
        { "/splash", 200, "<html>splash</html>", "text/html" },
    };
    for (const Case& c : cases) {
        Response r = files.serve(get(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.content_type, c.content_type) << c.path;
    }
    // A not-found page is never answered with "not modified".
    Response missing = files.serve(get("/gone", "br", "*"));
    // Even with If-None-Match * the missing page gets 404 and the stored bytes of /404.html, in
    // the Brotli form because br was accepted.
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, console_export().stored_bytes("/404.html"));

    // With no /404.html in the table, the answer falls back to a plain text body that names the
    // path.
    AssetFixture without_404_page(std::map<std::string, AssetFixture::File> { { "/index.html", { "<html></html>" } } });
    StaticFiles bare(without_404_page.table());
    Response plain = bare.serve(get("/gone"));
    EXPECT_EQ(plain.status, 404);
    EXPECT_EQ(plain.body, "not found: /gone");
}

TEST(StaticFiles, PagesForbidFramingAndAllowOnlyTheirOwnScripts)
{
    StaticFiles files(console_export().table());
    struct Case {
        std::string path;
        std::optional<std::string> script_src; // nullopt: no policy at all
    };
    // Each page's script-src lists 'self' and then the hashes the fixture gave that page. A page
    // with no hashes, such as /networking/, gets 'self' alone, and the not-found page brings its
    // own hash. Scripts and the icon get neither a policy nor X-Frame-Options.
    const Case cases[] = {
        { "/", "script-src 'self' 'sha256-boot' 'sha256-flight';" },
        { "/splash.html", "script-src 'self' 'sha256-splash';" },
        { "/networking/", "script-src 'self';" },
        { "/no/such/page", "script-src 'self' 'sha256-nf';" },
        { "/_next/static/chunks/main-0a1b.js", std::nullopt },
        { "/favicon.svg", std::nullopt },
    };
    for (const Case& c : cases) {
        Response r = files.serve(get(c.path, "br"));
        std::string policy = header(r, "Content-Security-Policy");
        if (!c.script_src) {
            EXPECT_EQ(policy, "<none>") << c.path;
            EXPECT_EQ(header(r, "X-Frame-Options"), "<none>") << c.path;
            continue;
        }
        // Only the start of the policy is fixed. The rest must contain frame-ancestors and
        // object-src 'none', and must not contain the word unsafe anywhere.
        EXPECT_TRUE(policy.starts_with(*c.script_src)) << c.path << ": " << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << c.path;
        EXPECT_NE(policy.find("object-src 'none'"), std::string::npos) << c.path;
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << c.path;
        EXPECT_EQ(header(r, "X-Frame-Options"), "DENY") << c.path;
    }
}

TEST(StaticFiles, ThePipelineServesThemAfterTheAccessRules)
{
    Router router;
    RequestPipeline pipeline(AccessPolicy::for_port(8765), router, console_export().table());
    Request shell = get("/", "br");
    shell.has_origin = true;
    shell.origin = "vellmoor://localhost";
    Response r = pipeline.handle(shell);
    EXPECT_EQ(r.status, 200);
    // The splash page reads "/" across origins; both reasons to vary stay.
    EXPECT_EQ(header(r, "Vary"), "Accept-Encoding, Origin");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "vellmoor://localhost");

    // /docs is not a file of the fixture, yet the pipeline answers it with 200 and the page
    // framing header.
    Response docs = pipeline.handle(get("/docs"));
    EXPECT_EQ(docs.status, 200);
    EXPECT_EQ(header(docs, "X-Frame-Options"), "DENY");
    // An unknown /api/ path gets the router's 404 text, not the not-found page.
    EXPECT_EQ(pipeline.handle(get("/api/nothing")).status, 404);
    EXPECT_EQ(pipeline.handle(get("/api/nothing")).body, "no endpoint /api/nothing");

    // A Host header with a name the access policy does not accept is refused with 403 before any
    // file is served.
    Request rebinding = get("/");
    rebinding.host = "attacker.example:8765";
    EXPECT_EQ(pipeline.handle(rebinding).status, 403);
}

TEST(ContentNegotiation, ReadsAcceptEncodingWeights)
{
    using enum ContentCoding;
    struct Case {
        std::string_view header;
        ContentCoding coding;
    };
    // The highest weight wins, and a tie goes to Brotli, as in 'gzip;q=0.5, br;q=0.5'. * covers
    // any coding not named, q=0 refuses in any written form, including '0.' and '0.000', and names
    // match without regard to case. Unknown names such as deflate or brotli offer nothing, which
    // leaves identity.
    const Case cases[] = {
        { "br", Brotli },
        { "gzip, deflate, br", Brotli },
        { "BR", Brotli },
        { " br ; q=1.0 ", Brotli },
        { "*", Brotli },
        { "gzip;q=0.5, br;q=0.5", Brotli },
        { "gzip, *;q=0.1", Gzip },
        { "gzip,br;q=0.5", Gzip },
        { "gzip;q=0.9, br;q=0.8", Gzip },
        { "gzip", Gzip },
        { "GZIP", Gzip },
        { "x-gzip", Gzip },
        { "gzip, deflate", Gzip },
        { "br;q=0", Identity },
        { "br;q=0.000", Identity },
        { "br;q=0, *", Gzip },
        { "br;q=0, gzip;q=0.", Identity },
        { "gzip;q=0", Identity },
        { "gzip;q=0, *", Brotli },
        { "*;q=0", Identity },
        { "", Identity },
        { "deflate", Identity },
        { "brotli", Identity },
        { "gzip;q=x", Gzip }, // a malformed weight is the default
        { "gzip;q=1.5", Gzip },
        { "gzip;q=0.0001, br;q=0", Gzip },
    };
    // In the last three cases, 'gzip;q=x' and 'gzip;q=1.5' keep gzip at its default weight, and
    // q=0.0001 is still above zero, so gzip wins over a refused br.
    for (const Case& c : cases)
        EXPECT_EQ(choose_coding(c.header), c.coding) << '"' << c.header << '"';
}

TEST(ContentNegotiation, ComparesIfNoneMatchWeakly)
{
    struct Case {
        std::string_view header;
        bool matches;
    };
    // Tags are compared with any W/ prefix ignored on either side, so "abc" matches W/"abc". A
    // quoted value that is one character longer or shorter does not match, and an empty header
    // matches nothing.
    const Case cases[] = {
        { "W/\"abc\"", true },
        { "\"abc\"", true },
        { "\"x\", W/\"abc\"", true },
        { "*", true },
        { "", false },
        { "\"abcd\"", false },
        { "W/\"ab\"", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(if_none_match_names(c.header, "W/\"abc\""), c.matches) << c.header;
}
