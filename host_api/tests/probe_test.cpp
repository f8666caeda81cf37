// The custom tiles' probe: the console's dot-path rule on the host's side,
// and the limits of a fetch the host makes on an operator's behalf, against
// a small local server.
#include "fixture_http_server.h"
#include "probe/dot_path.h"
#include "probe/http_probe.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace vellmoor::host_api::testing {
namespace {

using nlohmann::json;
using Conn = FixtureHttpServer::Connection;
using Req = FixtureHttpServer::Request;

const std::string kVms = R"([{"name":"web1","vcpus":2,"up":true,"ip":null,"load":0.25},{"name":"db"}])";

TEST(ProbeReply, WalksTheDotPathAsTheConsoleDoes)
{
    struct Case {
        std::string body;
        std::string path;
        ProbeResult expected;
    };
    const Case cases[] = {
        { kVms, "0.name", ProbeResult::success("web1") },
        { kVms, "0.vcpus", ProbeResult::success("2") },
        { kVms, "0.load", ProbeResult::success("0.25") },
        { kVms, "0.up", ProbeResult::success("true") },
        { kVms, "0.ip", ProbeResult::success("") },
        { kVms, "0", ProbeResult::failure("path resolves to an object; point at a scalar") },
        { kVms, "", ProbeResult::failure("path resolves to an object; point at a scalar") },
        { kVms, "x.y", ProbeResult::failure("key 'x' not found") },
        { kVms, "2.name", ProbeResult::failure("key '2' not found") },
        { kVms, "99999999999999999999999.name", ProbeResult::failure("key '99999999999999999999999' not found") },
        { R"({"data":{"count":7}})", ".data..count.", ProbeResult::success("7") },
        { "42 ok\nmore", "", ProbeResult::success("42 ok") },
        { "\r\n  up  \r\nrest", "x", ProbeResult::success("up  ") },
        { "", "", ProbeResult::success("") },
    };
    for (const Case& c : cases) {
        ProbeResult r = read_reply_body(c.body, c.path);
        EXPECT_EQ(r.ok, c.expected.ok) << c.path;
        EXPECT_EQ(r.value, c.expected.value) << c.path;
        EXPECT_EQ(r.error, c.expected.error) << c.path;
    }
}

TEST(ProbeReply, WritesNumbersAsJavaScriptDoes)
{
    const std::pair<double, const char*> cases[] = {
        { 42, "42" }, { -3, "-3" }, { 0.1, "0.1" }, { 1.5e-7, "1.5e-7" }, { 0.000001, "0.000001" },
        { 1e21, "1e+21" }, { 123456789012345680000.0, "123456789012345680000" }, { 2.5e-300, "2.5e-300" }, { -0.0, "0" },
    };
    for (auto [v, text] : cases)
        EXPECT_EQ(js_number_text(v), text) << v;
}

std::string encode(std::string_view text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

ProbeLimits fast_limits()
{
    ProbeLimits limits;
    limits.timeout = std::chrono::milliseconds(400);
    return limits;
}

TEST(Probe, ReadsAReplyAndFollowsUpToThreeRedirects)
{
    FixtureHttpServer server;
    server.on("/json", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(200, R"({"data":{"count":7}})")); });
    for (int i = 1; i <= 4; ++i) {
        std::string next = i == 1 ? "/json" : "/hop" + std::to_string(i - 1);
        server.on("/hop" + std::to_string(i), [next](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(302, "", "Location: " + next + "\r\n")); });
    }
    ProbeResult direct = probe_url(server.url("/json"), "data.count", fast_limits());
    EXPECT_TRUE(direct.ok) << direct.error;
    EXPECT_EQ(direct.value, "7");
    ProbeResult three = probe_url(server.url("/hop3"), "data.count", fast_limits());
    EXPECT_TRUE(three.ok) << three.error;
    EXPECT_EQ(three.value, "7");
    EXPECT_EQ(probe_url(server.url("/hop4"), "data.count", fast_limits()).error, "more than 3 redirects");
}

TEST(Probe, StopsAtEachLimit)
{
    FixtureHttpServer server;
    server.on("/slow", [](const Conn& c, const Req&) { c.hold(); });
    server.on("/huge", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(200, std::string(2 * 1024 * 1024, 'x'))); });
    server.on("/huge-unsized", [](const Conn& c, const Req&) {
        // No length announced: the cap has to count what arrives.
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        std::string block(64 * 1024, 'y');
        for (int i = 0; i < 32; ++i)
            c.send(block);
    });
    server.on("/loop", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(302, "", "Location: /loop\r\n")); });
    server.on("/to-file", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(302, "", "Location: file:///etc/passwd\r\n")); });
    server.on("/down", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(503, "maintenance")); });

    struct Case {
        std::string url;
        std::string error;
    };
    const Case cases[] = {
        { server.url("/slow"), "timed out after 400 ms" },
        { server.url("/huge"), "reply larger than 1 MiB" },
        { server.url("/huge-unsized"), "reply larger than 1 MiB" },
        { server.url("/loop"), "more than 3 redirects" },
        { server.url("/to-file"), "redirected to a URL that cannot be probed: only http and https URLs can be probed" },
        { server.url("/down"), "HTTP 503" },
        { "ftp://127.0.0.1/x", "only http and https URLs can be probed" },
        { "file:///etc/passwd", "only http and https URLs can be probed" },
        { "javascript:alert(1)", "only http and https URLs can be probed" },
        { "not a url", "not a valid URL" },
        { "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/json", "a probe sends no credentials; take them out of the URL" },
    };
    for (const Case& c : cases) {
        ProbeResult r = probe_url(c.url, "", fast_limits());
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_EQ(r.error, c.error) << c.url;
    }
    // The loop was followed three times after the first request, and the
    // URLs refused up front were never asked for.
    int loops = 0;
    for (auto& r : server.requests()) {
        loops += r.path == "/loop";
        EXPECT_NE(r.path, "/json");
    }
    EXPECT_EQ(loops, 4);
}

TEST(Probe, SendsNoCookiesNorCredentialsAndIgnoresTheEnvironmentsProxy)
{
    FixtureHttpServer server;
    FixtureHttpServer proxy;
    server.on("/login", [](const Conn& c, const Req&) {
        c.send(FixtureHttpServer::reply(302, "", "Set-Cookie: session=abc; Path=/\r\nWWW-Authenticate: Basic realm=x\r\nLocation: /json\r\n"));
    });
    server.on("/json", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(200, "17")); });
    ::setenv("http_proxy", proxy.url("/").c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.url("/").c_str(), 1);
    ::setenv("ALL_PROXY", proxy.url("/").c_str(), 1);
    ProbeResult r = probe_url(server.url("/login"), "", fast_limits());
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("ALL_PROXY");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "17");
    EXPECT_TRUE(proxy.requests().empty());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (auto& req : seen) {
        std::string head = to_lower(req.head);
        EXPECT_EQ(head.find("cookie:"), std::string::npos) << req.head;
        EXPECT_EQ(head.find("authorization:"), std::string::npos) << req.head;
        EXPECT_NE(head.find("get "), std::string::npos) << req.head;
    }
}

TEST(Probe, LetsOnlyAFewRunAtOnce)
{
    ProbeGate gate(2);
    EXPECT_TRUE(gate.try_enter());
    EXPECT_TRUE(gate.try_enter());
    EXPECT_FALSE(gate.try_enter());
    gate.leave();
    EXPECT_TRUE(gate.try_enter());
}

TEST(ProbeRoute, AnswersEveryTargetProblemAsAResultAndOnlyAMissingUrlAsARefusal)
{
    FixtureHttpServer server;
    server.on("/json", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(200, R"({"data":{"count":7}})")); });
    server.on("/down", [](const Conn& c, const Req&) { c.send(FixtureHttpServer::reply(500, "boom")); });
    TestHost host;
    auto probe = [&](const std::string& url, const std::string& path) {
        return host.call("GET", "/api/custom/probe?url=" + encode(url) + "&path=" + encode(path));
    };
    Response ok = probe(server.url("/json"), "data.count");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(json::parse(ok.body), (json { { "ok", true }, { "value", "7" } }));
    EXPECT_EQ(ok.header("Cache-Control") ? *ok.header("Cache-Control") : "", "no-store");

    const std::pair<std::string, std::string> failures[] = {
        { server.url("/json"), "x.y" },
        { server.url("/down"), "" },
        { "gopher://127.0.0.1/", "" },
        { "http://127.0.0.1:1/", "" },
    };
    for (auto& [url, path] : failures) {
        Response r = probe(url, path);
        EXPECT_EQ(r.status, 200) << url << ": " << r.body;
        json body = json::parse(r.body);
        EXPECT_EQ(body["ok"], false) << url;
        EXPECT_TRUE(body["error"].is_string() && !body["error"].get<std::string>().empty()) << url;
    }
    Response missing = host.call("GET", "/api/custom/probe?path=x");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, "url is required");
}

TEST(ProbeRoute, ForeignPagesCannotMakeTheHostFetch)
{
    std::atomic<int> fetched { 0 };
    FixtureHttpServer server;
    server.on("/admin/reboot", [&](const Conn& c, const Req&) {
        ++fetched;
        c.send(FixtureHttpServer::reply(200, "done"));
    });
    TestHost host;
    auto probe = [&](std::optional<std::string> origin, std::optional<std::string> sec_fetch_site) {
        Request r;
        r.method = "GET";
        r.target = "/api/custom/probe?url=" + encode(server.url("/admin/reboot")) + "&path=";
        r.host = "127.0.0.1:8765";
        r.has_origin = origin.has_value();
        r.origin = origin.value_or("");
        r.sec_fetch_site = std::move(sec_fetch_site);
        return host.pipeline->handle(r);
    };
    // A page elsewhere, by fetch and by an image tag; a service beside this
    // one on the same host.
    for (auto [origin, site] : { std::pair<std::optional<std::string>, std::optional<std::string>> { "https://evil.example", "cross-site" },
             { std::nullopt, "cross-site" }, { "http://127.0.0.1:3000", "same-site" } }) {
        Response refused = probe(origin, site);
        EXPECT_EQ(refused.status, 403) << origin.value_or("-") << ": " << refused.body;
        EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
    }
    EXPECT_EQ(fetched, 0);

    // The console's own fetch, and the shell's pages.
    for (auto [origin, site] : { std::pair<std::optional<std::string>, std::optional<std::string>> { "http://127.0.0.1:8765", "same-origin" },
             { "vellmoor://localhost", "cross-site" } }) {
        Response ok = probe(origin, site);
        ASSERT_EQ(ok.status, 200) << origin.value_or("-") << ": " << ok.body;
        EXPECT_EQ(json::parse(ok.body), (json { { "ok", true }, { "value", "done" } }));
    }
    EXPECT_EQ(fetched, 2);
}

}
}
