/*
 * Tests the request-handling core: the router's pattern matching, method answers and route
 * effects; the access policy's host, origin, fetch-site, content-type and CORS rules; the JSON
 * body and query helpers; and whole-line logging from many threads. Requests come from request(),
 * which fills in the host the policy expects. Most tests run a table of cases through a single
 * call and tag each failure with its inputs. Routers come from echo_router, whose handlers write
 * their matched parameters into the body, so a case checks a match by comparing text.
 */
#include "core/access_policy.h"
#include "core/json_body.h"
#include "core/log_line.h"
#include "core/router.h"

#include "test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

using namespace vellmoor::host_api;

namespace {

// The host matches the port the policies are built for, so only the field a case changes can cause
// a refusal.
Request request(std::string method, std::string target)
{
    Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.host = "127.0.0.1:8765";
    return r;
}

// Handlers use error_response with status 200 only to carry text in the body, such as "get web1"
// or "db|pre-upgrade", which the tests compare.
Router echo_router()
{
    Router router;
    router.add("GET", "/api/vms/{name}", "get", [](const RouteContext& c) { return error_response(200, "get " + c.param("name")); });
    router.add("DELETE", "/api/vms/{name}", "delete", [](const RouteContext& c) { return error_response(200, "delete " + c.param("name")); });
    // The literal import path sits beside {name}; a POST there can only reach this route, since
    // the {name} routes take GET and DELETE.
    router.add("POST", "/api/vms/import", "import", [](const RouteContext&) { return error_response(200, "import"); });
    router.add("POST", "/api/vms/{name}/snapshots/{snapshot}/revert", "revert",
        [](const RouteContext& c) { return error_response(200, c.param("name") + "|" + c.param("snapshot")); });
    return router;
}

}

TEST(Router, MatchesPatternsAndDecodesEachSegment)
{
    Router router = echo_router();
    struct Case {
        std::string method;
        std::string target;
        std::string body;
    };
    // The cases show that the query string is dropped before matching, HEAD is served by the GET
    // route, and decoding happens per segment after the path is split, so a%2Fb stays one
    // parameter, a/b.
    const Case cases[] = {
        { "GET", "/api/vms/web1", "get web1" },
        { "GET", "/api/vms/web1?x=1", "get web1" },
        { "HEAD", "/api/vms/web1", "get web1" },
        // A "/" inside a name is encoded and stays inside the parameter.
        { "GET", "/api/vms/a%2Fb", "get a/b" },
        { "GET", "/api/vms/my%20vm", "get my vm" },
        { "DELETE", "/api/vms/web1", "delete web1" },
        { "POST", "/api/vms/import", "import" },
        { "POST", "/api/vms/db/snapshots/pre-upgrade/revert", "db|pre-upgrade" },
    };
    for (const Case& c : cases) {
        auto r = router.dispatch(request(c.method, c.target));
        ASSERT_TRUE(r.has_value()) << c.method << ' ' << c.target;
        EXPECT_EQ(r->body, c.body) << c.method << ' ' << c.target;
    }
}

TEST(Router, AnswersWrongMethodWith405AndUnknownPathsWithNothing)
{
    Router router = echo_router();
    // PATCH matches the path but not a method. Allow lists the path's methods in the order they
    // were added, without HEAD.
    auto wrong = router.dispatch(request("PATCH", "/api/vms/web1"));
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->status, 405);
    ASSERT_NE(wrong->header("Allow"), nullptr);
    EXPECT_EQ(*wrong->header("Allow"), "GET, DELETE");

    // A path that matches no pattern yields no response at all; an empty last segment or an extra
    // segment matches nothing.
    EXPECT_FALSE(router.dispatch(request("GET", "/api/nothing")).has_value());
    EXPECT_FALSE(router.dispatch(request("GET", "/api/vms/")).has_value());
    EXPECT_FALSE(router.dispatch(request("GET", "/api/vms/a/b")).has_value());
}

TEST(AccessPolicy, AcceptsOnlyTheListenAddressAsHost)
{
    AccessPolicy policy = AccessPolicy::for_port(8765);
    struct Case {
        std::string host;
        bool allowed;
    };
    const Case cases[] = {
        { "127.0.0.1:8765", true },
        { "localhost:8765", true },
        { "LOCALHOST:8765", true },
        { "127.0.0.1", false },
        { "localhost", false },
        { "127.0.0.1:8766", false },
        { "evil.example:8765", false },
        { "127.0.0.1.nip.io:8765", false },
        { "", false },
    };
    for (const Case& c : cases) {
        Request r = request("GET", "/api/vms");
        r.host = c.host;
        auto refusal = policy.refuse(r);
        // Every refusal in this table is a 403.
        EXPECT_EQ(!refusal.has_value(), c.allowed) << '"' << c.host << '"';
        if (refusal) {
            EXPECT_EQ(refusal->status, 403);
        }
    }
}

TEST(AccessPolicy, RefusesWritesAndSocketsFromForeignOriginsAndNonJsonBodies)
{
    AccessPolicy policy = AccessPolicy::for_port(8765);
    struct Case {
        std::string method;
        std::optional<std::string> origin;
        std::string content_type;
        std::string body;
        bool upgrade;
        int expected; // 0 = passes
    };
    // Traced: a write from a foreign, null or other-port origin is 403, even with a JSON body.
    // With no origin, or an allowed one, a non-empty body needs a JSON content type, parameters
    // allowed, or it gets 415. A non-JSON type gets 415 even with an empty body, while a POST with
    // neither type nor body passes. A socket upgrade is a GET, yet a foreign origin on it is 403.
    const Case cases[] = {
        // Reads pass whatever the origin: the browser keeps foreign pages
        // from reading them by the missing CORS header.
        { "GET", "https://evil.example", "", "", false, 0 },
        { "POST", std::nullopt, "", "", false, 0 },
        { "POST", "http://127.0.0.1:8765", "application/json", "{}", false, 0 },
        { "POST", "http://localhost:8765", "application/json; charset=utf-8", "{}", false, 0 },
        { "PATCH", "vellmoor://localhost", "application/json", "{}", false, 0 },
        { "POST", "https://evil.example", "application/json", "{}", false, 403 },
        { "DELETE", "https://evil.example", "", "", false, 403 },
        { "POST", "null", "", "", false, 403 },
        { "POST", "http://127.0.0.1:9999", "", "", false, 403 },
        { "POST", std::nullopt, "text/plain", "{}", false, 415 },
        { "POST", std::nullopt, "application/x-www-form-urlencoded", "a=b", false, 415 },
        { "POST", std::nullopt, "multipart/form-data; boundary=x", "", false, 415 },
        { "POST", std::nullopt, "", "{}", false, 415 },
        { "GET", "https://evil.example", "", "", true, 403 },
        { "GET", "http://127.0.0.1:8765", "", "", true, 0 },
        { "GET", std::nullopt, "", "", true, 0 },
    };
    for (const Case& c : cases) {
        Request r = request(c.method, "/api/vms/web1/start");
        r.has_origin = c.origin.has_value();
        r.origin = c.origin.value_or("");
        r.content_type = c.content_type;
        r.body = c.body;
        r.websocket_upgrade = c.upgrade;
        auto refusal = policy.refuse(r);
        EXPECT_EQ(refusal ? refusal->status : 0, c.expected) << c.method << " origin=" << r.origin << " type=" << c.content_type;
    }
}

TEST(AccessPolicy, RefusesAGetThatActsUnlessTheConsoleSentIt)
{
    AccessPolicy policy = AccessPolicy::for_port(8765);
    struct Case {
        std::string method;
        std::optional<std::string> origin;
        std::optional<std::string> sec_fetch_site;
        int acts;  // what a route that acts answers; 0 = passes
        int reads; // what a route that reads answers
    };
    const Case cases[] = {
        // The console's own fetch, and clients that are not browsers.
        { "GET", std::nullopt, "same-origin", 0, 0 },
        { "GET", "http://127.0.0.1:8765", "same-origin", 0, 0 },
        { "GET", "http://localhost:8765", std::nullopt, 0, 0 },
        { "GET", std::nullopt, std::nullopt, 0, 0 },
        { "GET", std::nullopt, "none", 0, 0 }, // typed into the address bar
        { "HEAD", std::nullopt, "same-origin", 0, 0 },
        // A foreign page's fetch names its origin; its image or script tag
        // names none, but the browser still says it came from elsewhere.
        { "GET", "https://evil.example", "cross-site", 403, 0 },
        { "GET", "https://evil.example", std::nullopt, 403, 0 },
        { "GET", "null", std::nullopt, 403, 0 },
        { "GET", std::nullopt, "cross-site", 403, 0 },
        { "HEAD", std::nullopt, "cross-site", 403, 0 },
        // Another service on this host is the same site, not the console.
        { "GET", std::nullopt, "same-site", 403, 0 },
        { "GET", "http://127.0.0.1:3000", "same-site", 403, 0 },
        { "GET", std::nullopt, "", 403, 0 },
        // The shell's pages are another site, but theirs is an origin of
        // ours that no page can claim.
        { "GET", "vellmoor://localhost", "cross-site", 0, 0 },
        { "GET", "vellmoor://localhost", std::nullopt, 0, 0 },
        { "GET", "vellmoor://evil", "cross-site", 403, 0 },
        // Writes keep their own rules whatever the route says.
        { "POST", std::nullopt, "cross-site", 0, 0 },
        { "POST", "https://evil.example", std::nullopt, 403, 403 },
    };
    for (const Case& c : cases) {
        Request r = request(c.method, "/api/custom/probe?url=http%3A%2F%2F10.0.0.1%2F");
        r.has_origin = c.origin.has_value();
        r.origin = c.origin.value_or("");
        r.sec_fetch_site = c.sec_fetch_site;
        std::string label = c.method + " origin=" + c.origin.value_or("-") + " site=" + c.sec_fetch_site.value_or("-");
        auto acting = policy.refuse(r, RouteEffect::Acts);
        EXPECT_EQ(acting ? acting->status : 0, c.acts) << label;
        // A refused GET or HEAD on an acting route must answer with one line that contains
        // "refused".
        if (acting && c.acts == 403 && c.method != "POST") {
            EXPECT_EQ(acting->body.find('\n'), std::string::npos) << label;
            EXPECT_TRUE(acting->body.find("refused") != std::string::npos) << acting->body;
        }
        auto reading = policy.refuse(r, RouteEffect::Reads);
        EXPECT_EQ(reading ? reading->status : 0, c.reads) << label;
    }
}

TEST(Router, SaysWhatTheRouteThatWouldAnswerDoes)
{
    Router router = echo_router();
    // The fifth argument marks the route as one that acts; echo_router's routes are added without
    // it and read.
    router.add("GET", "/api/custom/probe", "probe", [](const RouteContext&) { return error_response(200, "fetched"); }, RouteEffect::Acts);
    struct Case {
        std::string method;
        std::string target;
        RouteEffect effect;
    };
    // effect_of resolves the route as dispatch would: HEAD takes the GET route's effect, and a
    // path with no route reads.
    const Case cases[] = {
        { "GET", "/api/custom/probe?url=x", RouteEffect::Acts },
        { "HEAD", "/api/custom/probe", RouteEffect::Acts },
        { "GET", "/api/vms/web1", RouteEffect::Reads },
        { "GET", "/api/custom/other", RouteEffect::Reads },
        { "POST", "/api/custom/probe", RouteEffect::Reads }, // no such route: a 405 acts on nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(router.effect_of(request(c.method, c.target)), c.effect) << c.method << ' ' << c.target;
}

TEST(AccessPolicy, LetsOnlyAllowedOriginsReadAndPreflight)
{
    AccessPolicy policy = AccessPolicy::for_port(8765);
    Request shell = request("GET", "/api/vms");
    shell.has_origin = true;
    shell.origin = "vellmoor://localhost";
    Response answer = json_response(200, nlohmann::json::array());
    // An allowed origin is echoed in Access-Control-Allow-Origin; a foreign one gets no header, so
    // the browser withholds the answer from its page.
    policy.add_cors_headers(shell, answer);
    ASSERT_NE(answer.header("Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*answer.header("Access-Control-Allow-Origin"), "vellmoor://localhost");

    Request foreign = shell;
    foreign.origin = "https://evil.example";
    Response other = json_response(200, nlohmann::json::array());
    policy.add_cors_headers(foreign, other);
    EXPECT_EQ(other.header("Access-Control-Allow-Origin"), nullptr);

    Request preflight = request("OPTIONS", "/api/vms");
    preflight.has_origin = true;
    preflight.origin = "vellmoor://localhost";
    preflight.access_control_request_method = "GET";
    // An OPTIONS request with an origin and a requested method counts as a preflight. An allowed
    // origin gets 204, a foreign one 403 without the CORS header.
    ASSERT_TRUE(policy.is_preflight(preflight));
    EXPECT_EQ(policy.preflight(preflight).status, 204);
    preflight.origin = "https://evil.example";
    Response refused = policy.preflight(preflight);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), nullptr);
}

TEST(JsonBody, ReadsObjectsAndNamesTheBadField)
{
    Request r = request("POST", "/x");
    EXPECT_TRUE(json_object_body(r).has_value()); // empty body reads as {}
    // Only a JSON object is accepted; an array and unparsable text are both 400.
    r.body = "[1]";
    EXPECT_EQ(json_object_body(r).error().status, 400);
    r.body = "{not json";
    EXPECT_EQ(json_object_body(r).error().status, 400);

    // The field helpers check types strictly: "3" stays a string, 1 is not a bool, 4.0 reads as
    // the integer 4 but 4.5 is refused, and a missing field is an empty optional rather than an
    // error.
    auto body = nlohmann::json::parse(R"({"n": "3", "b": 1, "i": 4.0, "f": 4.5})");
    EXPECT_EQ(string_field(body, "n").value(), std::optional<std::string>("3"));
    EXPECT_EQ(bool_field(body, "b").error().body, "b must be true or false");
    EXPECT_EQ(integer_field(body, "i").value(), std::optional<long long>(4));
    EXPECT_EQ(integer_field(body, "f").error().status, 400);
    EXPECT_FALSE(string_field(body, "missing").value().has_value());
}

TEST(Query, DecodesPairs)
{
    // Four pairs: the URL is percent-decoded, a plus becomes a space, and a bare flag keeps its
    // key.
    auto pairs = parse_query("range=7d&url=https%3A%2F%2Fx.example%2Fa%3Fb&path=a+b&flag");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[1].second, "https://x.example/a?b");
    EXPECT_EQ(pairs[2].second, "a b");
    EXPECT_EQ(pairs[3].first, "flag");
    // query_value returns the value of the named key and skips the other pairs.
    EXPECT_EQ(query_value("a=1&range=30d", "range"), "30d");
}

TEST(LogLine, LinesFromManyThreadsArriveWhole)
{
    vellmoor::host_api::testing::TempDir dir;
    auto file = dir / "stderr.log";
    // stderr is pointed at a file for the test; the dup kept in `saved` restores it afterwards.
    int captured = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(captured, STDERR_FILENO);
    const std::string filler(300, 'x');
    {
        // The jthreads join when this block ends, so every line is written before stderr is
        // restored and the file is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([t, &filler] {
                // 8 writers × 400 lines, each with 300 filler characters; a line written in pieces
                // would show up as a line without the prefix or without the whole filler.
                for (int i = 0; i < 400; ++i)
                    log_line("writer ", t, " line ", i, ' ', filler);
            });
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(captured);

    // The part of each line before the filler names its writer and index, so every one is
    // distinct.
    std::ifstream in(file);
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        ASSERT_TRUE(line.starts_with("[host-api] writer ")) << line.substr(0, 80);
        ASSERT_TRUE(line.ends_with(" " + filler)) << line.substr(0, 80);
        seen.insert(line.substr(0, line.size() - filler.size()));
    }
    // 8 × 400 = 3,200 distinct heads mean no line was lost or merged into another.
    EXPECT_EQ(seen.size(), 8u * 400u);
}
