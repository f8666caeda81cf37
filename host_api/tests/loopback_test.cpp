/*
 * Runs the real App on a free loopback port with the demo fleet and drives it over HTTP and
 * WebSocket through the shared client helpers. Each test builds its own LiveHost. Its constructor
 * creates the App over a private temporary state directory and runs it on a separate thread. Its
 * destructor stops the App and joins that thread, so no state or port carries over between tests.
 * The tests cover VM lifecycle and snapshots, plain-text error replies, Host and Origin checks,
 * keep-alive, the console socket, and shutdown.
 */
#include "app/app.h"
#include "http_client.h"
#include "test_support.h"
#include "vellmoor/assets/asset_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

using namespace vellmoor::host_api;
using namespace vellmoor::host_api::testing;
using nlohmann::json;

namespace {

// The real service on a free loopback port, demo fleet, private state.
class LiveHost {
public:
    LiveHost()
    {
        Options options;
        options.listen_host = "127.0.0.1";
        // Port 0 lets the operating system pick a free port; app->port() reports the one actually
        // bound, so parallel tests do not collide.
        options.listen_port = 0;
        options.demo = true;
        // Each LiveHost writes into its own TempDir, so changes such as the deleted VM never leak
        // into another test.
        options.state_dir = dir.path();
        auto created = App::create(options, vellmoor::assets::embedded_assets());
        EXPECT_TRUE(created) << created.error();
        app = std::move(*created);
        port = app->port();
        // run is called on its own thread so the constructor can return while the service answers
        // requests.
        runner = std::thread([this] { app->run(false); });
    }
    ~LiveHost()
    {
        // stop is called before join so that the runner thread's run call can end and the join can
        // complete.
        app->stop();
        runner.join();
    }

    // Declared before app, so the directory exists when App::create reads its path and is
    // destroyed only after app.
    TempDir dir;
    std::unique_ptr<App> app;
    unsigned short port = 0;
    std::thread runner;
};

json parse(const HttpReply& r)
{
    // With exceptions disabled, a body that is not JSON yields a discarded value instead of
    // throwing, so checks such as is_array fail as ordinary assertions.
    return json::parse(r.body, nullptr, false);
}

}

TEST(Loopback, RunsTheWholeLifecycleAndSnapshotFlow)
{
    LiveHost host;
    auto list = parse(get(host.port, "/api/vms"));
    ASSERT_TRUE(list.is_array());
    EXPECT_GE(list.size(), 20u);

    // analytics-worker is the VM that starts shut off in the demo fleet, as the attach test
    // further down relies on, so start is valid here.
    auto start = post_json(host.port, "/api/vms/analytics-worker/start");
    ASSERT_EQ(start.status, 200) << start.body;
    EXPECT_EQ(parse(start)["state"], "running");
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/pause").status, 200);
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/resume").status, 200);
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/reboot").status, 200);
    // Creating a snapshot answers 201; the later revert and delete answer 204 with no body.
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/snapshots", R"({"name":"before","description":"d","live":true})").status, 201);
    auto snaps = parse(get(host.port, "/api/vms/analytics-worker/snapshots"));
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]["name"], "before");
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/snapshots/before/revert").status, 204);
    EXPECT_EQ(request(host.port, { "DELETE", "/api/vms/analytics-worker/snapshots/before" }).status, 204);
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker/shutdown").status, 200);
    EXPECT_EQ(parse(get(host.port, "/api/vms/analytics-worker"))["state"], "shut-off");
    // Deleting the VM itself needs a DELETE whose JSON body repeats the VM's name under "confirm".
    EXPECT_EQ(post_json(host.port, "/api/vms/analytics-worker", R"({"confirm":"analytics-worker"})", "DELETE").status, 204);
    EXPECT_EQ(get(host.port, "/api/vms/analytics-worker").status, 404);
}

TEST(Loopback, AnswersErrorsAsTextWithTheirStatus)
{
    LiveHost host;
    auto unknown = get(host.port, "/api/vms/nope");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "no VM named nope");
    EXPECT_EQ(unknown.header("Content-Type"), "text/plain; charset=utf-8");

    auto twice = post_json(host.port, "/api/vms/web-frontend/start");
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.body, "web-frontend is already running");

    // A snapshot name containing a space is rejected with 400.
    auto bad = post_json(host.port, "/api/vms/web-frontend/snapshots", R"({"name":"pre upgrade"})");
    EXPECT_EQ(bad.status, 400);

    // Bodies beyond the limit are refused before they are read whole.
    auto huge = post_json(host.port, "/api/vms/web-frontend/meta", std::string(2 * 1024 * 1024, 'x'), "PATCH");
    // The body is 2 MiB of 'x'.
    EXPECT_EQ(huge.status, 413);
}

TEST(Loopback, RefusesForeignHostsOriginsAndForms)
{
    LiveHost host;
    auto p = host.port;
    // The Host header must name the service's own port; a foreign name or port 1 gets 403, while
    // localhost with the right port passes.
    EXPECT_EQ(request(p, { "GET", "/api/vms", "", "", std::string("attacker.example:") + std::to_string(p) }).status, 403);
    EXPECT_EQ(request(p, { "GET", "/api/vms", "", "", std::string("127.0.0.1:1") }).status, 403);
    EXPECT_EQ(request(p, { "GET", "/api/vms", "", "", "localhost:" + std::to_string(p) }).status, 200);

    auto foreign_read = request(p, { "GET", "/api/vms", "", "", std::nullopt, std::string("https://evil.example") });
    // Reads from a foreign Origin still succeed, but the missing CORS header keeps a browser from
    // exposing the reply.
    EXPECT_EQ(foreign_read.status, 200);
    EXPECT_EQ(foreign_read.header("Access-Control-Allow-Origin"), "");
    auto shell_read = request(p, { "GET", "/api/vms", "", "", std::nullopt, std::string("vellmoor://localhost") });
    EXPECT_EQ(shell_read.header("Access-Control-Allow-Origin"), "vellmoor://localhost");

    auto csrf = request(p, { "POST", "/api/vms/web-frontend/destroy", "", "", std::nullopt, std::string("https://evil.example") });
    EXPECT_EQ(csrf.status, 403);
    // A form-encoded POST is refused with 415 before any action runs.
    auto form = request(p, { "POST", "/api/vms/web-frontend/destroy", "a=b", "application/x-www-form-urlencoded" });
    EXPECT_EQ(form.status, 415);
    // The VM still running proves that neither refused destroy took effect.
    EXPECT_EQ(parse(get(p, "/api/vms/web-frontend"))["state"], "running");

    net::io_context io;
    auto socket = connect(io, p);
    // The preflight is built directly with Beast so it can carry an Access-Control-Request-Method
    // header.
    http::request<http::string_body> req { http::verb::options, "/api/vms/web-frontend/start", 11 };
    req.set(http::field::host, "127.0.0.1:" + std::to_string(p));
    req.set(http::field::origin, "https://evil.example");
    req.set(http::field::access_control_request_method, "POST");
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result_int(), 403u);
    EXPECT_EQ(res.count(http::field::access_control_allow_origin), 0u);
}

TEST(Loopback, KeepsConnectionsAliveAndServesTheConsoleFiles)
{
    LiveHost host;
    net::io_context io;
    auto socket = connect(io, host.port);
    // All requests share one socket, so each 200 shows the connection stayed open after the
    // previous reply.
    for (const char* target : { "/api/vms", "/api/host", "/docs", "/splash.html" }) {
        auto reply = exchange(socket, host.port, { "GET", target });
        EXPECT_EQ(reply.status, 200) << target;
    }
    auto head = exchange(socket, host.port, { "HEAD", "/api/hostname" });
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    // rfind with position 0 is a prefix test: the query string must not change the served file's
    // type.
    EXPECT_EQ(exchange(socket, host.port, { "GET", "/splash.html?x=1" }).header("Content-Type").rfind("text/html", 0), 0u);
}

TEST(Loopback, ConsoleSocketShowsBannerPromptAndEchoes)
{
    LiveHost host;
    ConsoleClient console(host.port, "/api/vms/web-frontend/console");
    ASSERT_TRUE(console.read_until("web-frontend login: ")) << console.seen();
    EXPECT_EQ(console.seen().rfind("Connected to domain 'web-frontend'\r\nEscape character is ^] (Ctrl + ])\r\n", 0), 0u);

    console.send(R"({"type":"resize","cols":120,"rows":40})");
    // Ctrl-C, Enter and form feed make the guest clear the screen and show the login prompt again.
    console.send("\x03\r\f");
    ASSERT_TRUE(console.read_until("\x1b[2Jweb-frontend login: "));
    EXPECT_EQ(console.seen().find("resize"), std::string::npos);
    // forget clears what has been seen so far, so the next read_until matches only new output.
    console.forget();
    console.send("ops\r");
    ASSERT_TRUE(console.read_until("Password: "));
    console.send("pw\r");
    ASSERT_TRUE(console.read_until("ops@web-frontend:~$ "));
    console.forget();
    // The bracketed-paste markers are stripped: the output holds the typed echo and then the
    // command's output, with no escape sequences.
    console.send("\x1b[200~echo hi\x1b[201~\r");
    ASSERT_TRUE(console.read_until("echo hi\r\necho hi\r\nops@web-frontend:~$ ")) << console.seen();
}

TEST(Loopback, ConsoleClosesNormallyWhenItsGuestStops)
{
    LiveHost host;
    const std::pair<std::string, std::string> cases[] = {
        { "web-frontend", "destroy" },
        { "api-gateway", "shutdown" },
    };
    // Both destroy and shutdown must end the console with a normal close whose reason names the
    // VM.
    for (auto& [vm, action] : cases) {
        ConsoleClient console(host.port, "/api/vms/" + vm + "/console");
        ASSERT_TRUE(console.read_until(vm + " login: ")) << console.seen();
        ASSERT_EQ(post_json(host.port, "/api/vms/" + vm + "/" + action).status, 200);
        auto reason = console.wait_closed();
        EXPECT_EQ(reason.code, websocket::close_code::normal) << action << ": " << console.error().message();
        EXPECT_EQ(std::string(reason.reason.begin(), reason.reason.end()), vm + " stopped");
    }
}

TEST(Loopback, ConsoleDropsAResizeItCannotApply)
{
    LiveHost host;
    ConsoleClient console(host.port, "/api/vms/db-primary/console");
    ASSERT_TRUE(console.read_until("db-primary login: "));
    console.forget();
    // The three messages are cols of 0, cols far too large, and cols given as a string. Each must
    // be dropped rather than passed to the guest as keystrokes.
    for (const char* bad : { R"({"type":"resize","cols":0,"rows":40})", R"({"type":"resize","cols":99999,"rows":40})", R"({"type":"resize","cols":"80"})" })
        console.send(bad);
    console.send("ops");
    ASSERT_TRUE(console.read_until("ops")) << console.seen();
    EXPECT_EQ(console.seen(), "ops") << "a resize message was typed into the guest";
}

TEST(Loopback, ConsoleSocketClosesWithAReasonWhenItCannotAttach)
{
    LiveHost host;
    ConsoleClient stopped(host.port, "/api/vms/analytics-worker/console");
    auto reason = stopped.wait_closed();
    EXPECT_EQ(std::string(reason.reason.begin(), reason.reason.end()), "analytics-worker is shut-off; start it to attach a console");

    ConsoleClient unknown(host.port, "/api/vms/nope/console");
    auto unknown_reason = unknown.wait_closed().reason;
    EXPECT_EQ(std::string(unknown_reason.begin(), unknown_reason.end()), "no VM named nope");

    // A foreign Origin is refused during the WebSocket handshake itself, which the client reports
    // as an exception.
    EXPECT_THROW(ConsoleClient(host.port, "/api/vms/web-frontend/console", std::string("https://evil.example")), beast::system_error);
}

TEST(Loopback, StopsGracefully)
{
    auto host = std::make_unique<LiveHost>();
    unsigned short port = host->port;
    net::io_context io;
    auto idle = connect(io, port);
    ASSERT_EQ(exchange(idle, port, { "GET", "/api/hostname" }).status, 200);
    ConsoleClient console(port, "/api/vms/web-frontend/console");
    ASSERT_TRUE(console.read_until("login: "));

    // The browser answers a close at once; so does this reader.
    auto closed = std::async(std::launch::async, [&console] { return console.wait_closed(); });
    host.reset();

    // The idle keep-alive connection was closed, the console told why.
    char byte;
    beast::error_code ec;
    idle.read_some(net::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, net::error::eof);
    auto reason = closed.get();
    EXPECT_EQ(reason.code, websocket::close_code::going_away) << console.error().message();
    net::ip::tcp::socket late(io);
    late.connect({ net::ip::make_address("127.0.0.1"), port }, ec);
    // Connecting after shutdown must fail, since the listening socket is closed.
    EXPECT_TRUE(ec);
}
