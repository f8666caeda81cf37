/*
 * Starts the demo program on a local port and fetches console pages over real HTTP, checking what
 * a browser would receive. The checks cover the compression picked from Accept-Encoding, ETags
 * that differ per encoding, cache and framing headers, the not-found page, the icon and the mobile
 * pages. The first test reuses one connection for every exchange, while the others make a fresh
 * get per request.
 */
#include "demo_program.h"
#include "gunzip.h"
#include "http_client.h"
#include "vellmoor/assets/asset_server.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api::testing;

namespace {

// Builds a GET request for target carrying the given headers.
HttpCall call(std::string target, std::vector<std::pair<std::string, std::string>> headers = {})
{
    HttpCall c { "GET", std::move(target) };
    c.headers = std::move(headers);
    return c;
}

}

// The console's pages as a browser receives them from the program.
TEST(Pages, GoOutCompressedCachedRightAndNotFramable)
{
    DemoProgram api;
    auto p = api.port;
    net::io_context io;
    auto socket = connect(io, p);

    auto plain = exchange(socket, p, call("/"));
    ASSERT_EQ(plain.status, 200);
    // When br is offered alongside gzip, Brotli is chosen. Vary tells caches that the body depends
    // on Accept-Encoding, and decompressing must give back the plain body exactly.
    auto page = exchange(socket, p, call("/", { { "Accept-Encoding", "gzip, deflate, br" } }));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Encoding"), "br");
    EXPECT_EQ(page.header("Vary"), "Accept-Encoding");
    EXPECT_LT(page.body.size(), plain.body.size());
    auto stored = std::span(reinterpret_cast<const std::uint8_t*>(page.body.data()), page.body.size());
    EXPECT_EQ(vellmoor::assets::brotli_decompress(stored).value_or(""), plain.body);
    EXPECT_EQ(page.header("Cache-Control"), "no-cache");
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    EXPECT_NE(page.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    // The policy allows scripts from the page's own origin plus inline scripts named by hash.
    EXPECT_NE(page.header("Content-Security-Policy").find("script-src 'self' 'sha256-"), std::string::npos);

    auto etag = page.header("ETag");
    ASSERT_FALSE(etag.empty());
    // Sending back the ETag for the same encoding gets 304 Not Modified.
    EXPECT_EQ(exchange(socket, p, call("/", { { "Accept-Encoding", "gzip, deflate, br" }, { "If-None-Match", etag } })).status, 304);

    // Browsers take Brotli only over https; over this plain http they, and
    // the shell's webview, ask for gzip.
    auto gzipped = exchange(socket, p, call("/", { { "Accept-Encoding", "gzip, deflate" } }));
    ASSERT_EQ(gzipped.status, 200);
    EXPECT_EQ(gzipped.header("Content-Encoding"), "gzip");
    EXPECT_EQ(gzipped.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(gunzip(gzipped.body), plain.body);
    EXPECT_LT(gzipped.body.size(), plain.body.size());
    // Each encoding has its own ETag, so the Brotli tag sent with a gzip request gets a full 200,
    // and only the gzip tag gets 304.
    EXPECT_NE(gzipped.header("ETag"), etag);
    EXPECT_EQ(exchange(socket, p, call("/", { { "Accept-Encoding", "gzip, deflate" }, { "If-None-Match", etag } })).status, 200);
    EXPECT_EQ(
        exchange(socket, p, call("/", { { "Accept-Encoding", "gzip, deflate" }, { "If-None-Match", gzipped.header("ETag") } })).status, 304);

    // The page's scripts are named by content hash and never change.
    auto at = plain.body.find("/_next/static/chunks/");
    ASSERT_NE(at, std::string::npos);
    // The first script path in the page is cut at its closing quote so it can be requested
    // directly.
    std::string script = plain.body.substr(at, plain.body.find('"', at) - at);
    auto chunk = exchange(socket, p, call(script, { { "Accept-Encoding", "br" } }));
    EXPECT_EQ(chunk.status, 200);
    EXPECT_EQ(chunk.header("Content-Encoding"), "br");
    // Hashed scripts are cached for a year as immutable, and the framing header applies only to
    // pages, so the chunk has none.
    EXPECT_EQ(chunk.header("Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(chunk.header("X-Frame-Options"), "");
    auto gzipped_chunk = exchange(socket, p, call(script, { { "Accept-Encoding", "gzip, deflate" } }));
    EXPECT_EQ(gzipped_chunk.header("Content-Encoding"), "gzip");
    // Both encodings of the chunk must decode to the same bytes, and the fallback text keeps a
    // failed Brotli decode from matching.
    EXPECT_EQ(gunzip(gzipped_chunk.body), vellmoor::assets::brotli_decompress(std::span(
        reinterpret_cast<const std::uint8_t*>(chunk.body.data()), chunk.body.size())).value_or("<not brotli>"));
}

TEST(Pages, UnknownPathsAreNotFoundAndTheIconIsThere)
{
    DemoProgram api;
    auto p = api.port;
    // Unknown page paths answer 404 with the not-found page, whether or not they end in a slash or
    // sit under a real section; unknown API paths also give 404.
    for (const char* target : { "/no-such-page", "/no/such/page/", "/vm/nope/", "/settings/x" }) {
        auto missing = get(p, target);
        EXPECT_EQ(missing.status, 404) << target;
        EXPECT_NE(missing.body.find("This page could not be found."), std::string::npos) << target;
    }
    auto icon = get(p, "/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.header("Content-Type"), "image/svg+xml");
    EXPECT_NE(icon.body.find("<svg"), std::string::npos);
    // The vm page takes its VM from the query string, so this path is found.
    EXPECT_EQ(get(p, "/vm/?name=web-frontend").status, 200);
    EXPECT_EQ(get(p, "/api/nothing").status, 404);
}

TEST(Pages, TheMobileRouteIsFramedAndTheStandAlonePageStandsAlone)
{
    DemoProgram api;
    auto p = api.port;
    // /mobile/ is served inside the console's frame, while /mobile.html and /mobile give the
    // stand-alone page.
    auto framed = get(p, "/mobile/");
    ASSERT_EQ(framed.status, 200);
    EXPECT_NE(framed.body.find("vellmoor-page"), std::string::npos) << "the console's frame";
    EXPECT_EQ(framed.body.find("data-vellmoor-standalone"), std::string::npos);
    for (const char* target : { "/mobile.html", "/mobile" }) {
        auto alone = get(p, target);
        ASSERT_EQ(alone.status, 200) << target;
        EXPECT_NE(alone.body.find("data-vellmoor-standalone"), std::string::npos) << target;
        // Its own script is inline, so the page's policy names its hash.
        EXPECT_NE(alone.header("Content-Security-Policy").find("'sha256-"), std::string::npos) << target;
    }
}
