/*
 * Tests the command bridge of a simulated shell: page origin rules, the permission check in front
 * of built-ins, event delivery, script escaping, managed state and the table of built-ins.
 * make_shell builds one window on a local page with one application command, one async command
 * that answers from a background thread, and a permission table; most tests then invoke commands
 * as if from a given page URL and compare the answers or error texts.
 */
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

using namespace webshell;
using webshell::sim::SimApp;

namespace {

// A local page, on the asset scheme and host passed to info, and a remote page served over HTTP.
constexpr const char* kSplash = "vellmoor://localhost/splash.html";
constexpr const char* kConsole = "http://127.0.0.1:8765/";

// Where the async command answers from; joined when the tests end.
webshell::BackgroundLoops& threads()
{
    // Shared by every shell make_shell builds, so the loops outlive each test's app.
    static webshell::BackgroundLoops loops;
    return loops;
}

// A shell with one window, one application command, an async command and a
// permission table that grants two built-ins to local pages of "main".
std::shared_ptr<SimApp> make_shell()
{
    AppBuilder builder;
    builder.info({ "Vellmoor", "4.4.0", "test.id", "vellmoor", "localhost" })
        .window({ .label = "main", .url = kSplash, .title = "Vellmoor", .size = { 365, 900 } })
        .command("window_hide", [](App&, const Invocation& call) -> CommandResult {
            if (auto status = call.window->hide(); !status)
                return std::unexpected(status.error());
            return Json(nullptr);
        })
        .async_command("slow_answer", [](App& app, Invocation, Reply reply) {
            // The reply is moved into the spawned thread and called there, so the answer comes
            // from that thread rather than from the handler.
            app.spawner().spawn("slow-answer", [reply = std::move(reply)](std::stop_token) { reply(Json("done")); });
        })
        .spawner(threads())
        .permissions([](std::string_view command, PageOrigin origin, std::string_view label, std::string_view) {
            // Grants by command, origin and window label only; the fourth argument is ignored.
            // Application commands such as window_hide don't go through this table, as the next
            // test shows.
            return origin == PageOrigin::Local && label == "main"
                && (command == "plugin:window|is_maximized" || command == "plugin:event|listen" || command == "plugin:window|set_max_size");
        });
    auto app = SimApp::build(std::move(builder));
    // Gives the simulation a single monitor before the app runs.
    app->set_monitors({ Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
    // run must succeed before any invocation; EXPECT is used because gtest's ASSERT can't be used
    // in a function that returns a value.
    EXPECT_TRUE(app->run().has_value());
    return app;
}

}

TEST(PageOrigin, OnlyTheExactAssetSchemeAndHostAreLocal)
{
    struct Case {
        std::string_view url;
        PageOrigin origin;
    };
    // Local only for the exact scheme and host, compared without case, with nothing between them
    // and the path: a port, user info, a longer host or a missing "//" make the page remote, while
    // a query or fragment right after the host keeps it local.
    const Case cases[] = {
        { "vellmoor://localhost/splash.html", PageOrigin::Local },
        { "vellmoor://localhost", PageOrigin::Local },
        { "VELLMOOR://LocalHost/x", PageOrigin::Local },
        { "vellmoor://localhost?q=1", PageOrigin::Local },
        { "vellmoor://localhost#frag", PageOrigin::Local },
        { "vellmoor://localhost:80/", PageOrigin::Remote },
        { "vellmoor://user@localhost/", PageOrigin::Remote },
        { "vellmoor://localhost.evil.example/", PageOrigin::Remote },
        { "vellmoor://evil.example/localhost", PageOrigin::Remote },
        { "vellmoor:localhost/splash.html", PageOrigin::Remote },
        { "http://localhost/splash.html", PageOrigin::Remote },
        { "http://127.0.0.1:8765/", PageOrigin::Remote },
        { "about:blank", PageOrigin::Remote },
        { "", PageOrigin::Remote },
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_page_origin(c.url, "vellmoor", "localhost"), c.origin) << c.url;
}

TEST(Bridge, BuiltInsPassThePermissionCheckAndAppCommandsDoNot)
{
    auto app = make_shell();
    struct Case {
        const char* url;
        const char* command;
        std::optional<std::string> error; // nullopt: the call succeeds
    };
    // Built-ins are judged by the permission table, so the remote page and the ungranted set_size
    // are refused; application commands run from either origin; an unregistered name is not found;
    // a look-alike host counts as remote.
    const Case cases[] = {
        { kSplash, "plugin:window|is_maximized", std::nullopt },
        { kConsole, "plugin:window|is_maximized", "Command plugin:window|is_maximized not allowed by ACL" },
        { kSplash, "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL" },
        { kConsole, "window_hide", std::nullopt },
        { kSplash, "window_hide", std::nullopt },
        { kConsole, "window_toggle_center_top_snap", "Command window_toggle_center_top_snap not found" },
        { "vellmoor://localhost.evil.example/", "plugin:window|is_maximized", "Command plugin:window|is_maximized not allowed by ACL" },
    };
    for (const auto& c : cases) {
        // invoke_from makes the call appear to come from the page at url in the window labelled
        // main.
        auto result = app->invoke_from("main", c.url, c.command);
        if (c.error) {
            ASSERT_FALSE(result.has_value()) << c.url << " " << c.command;
            EXPECT_EQ(result.error().text, *c.error);
        } else {
            EXPECT_TRUE(result.has_value()) << c.url << " " << c.command << ": " << (result ? "" : result.error().text);
        }
    }
}

TEST(Bridge, RefusedBuiltInDoesNotRun)
{
    auto app = make_shell();
    // Clears the recorded window operations so the refused call below can be shown to have reached
    // none of them.
    app->clear_operations();
    (void)app->invoke_from("main", kConsole, "plugin:window|set_max_size", { { "width", 10 }, { "height", 10 } });
    EXPECT_TRUE(app->operations().empty());
    // The same command from the local page does run, and the new maximum shows in the simulated
    // window's state.
    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:window|set_max_size", { { "width", 1416 }, { "height", 800 } }));
    EXPECT_EQ(app->sim_window("main")->snapshot().max_size, (LogicalSize { 1416, 800 }));
}

TEST(Bridge, WindowErrorsReachThePageAsTheirText)
{
    auto app = make_shell();
    // Makes the simulated is_maximized fail; the built-in passes the error text to the page
    // unchanged.
    app->fail_operation("is_maximized", "window is gone");
    auto result = app->invoke_from("main", kSplash, "plugin:window|is_maximized");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "window is gone");
}

TEST(Bridge, AsyncCommandsAnswerFromAnotherThread)
{
    auto app = make_shell();
    // The answer here is the one the spawned thread sent through reply.
    auto result = app->invoke("main", "slow_answer");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Json("done"));
}

TEST(Events, DeliveredOnlyToListeningPagesUntilTheyNavigate)
{
    auto app = make_shell();
    auto window = app->sim_window("main");
    // With no listener, emitting runs no script in the page.
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    EXPECT_TRUE(window->snapshot().scripts.empty());

    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:event|listen", { { "event", "updater:update-available" } }));
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    ASSERT_EQ(window->snapshot().scripts.size(), 1u);
    // Delivery evaluates a script that calls the page's __deliver only if that global object
    // exists, with the payload as JSON.
    EXPECT_EQ(window->snapshot().scripts[0],
        R"(window.__VELLMOOR__ && window.__VELLMOOR__.__deliver("updater:update-available", {"version":"4.5.0"});)");

    // Navigating drops the page's listeners, so the next emit adds no script.
    ASSERT_TRUE(window->load_url(kConsole));
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    EXPECT_EQ(window->snapshot().scripts.size(), 1u);
}

TEST(Events, RemotePagesCannotListen)
{
    auto app = make_shell();
    // The permission table grants listen only to local pages, so the remote page is refused.
    auto result = app->invoke_from("main", kConsole, "plugin:event|listen", { { "event", "updater:update-available" } });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "Command plugin:event|listen not allowed by ACL");
}

// One table of hostile inputs for both ways text enters a page's script:
// the JSON of an event payload, and the string literal of a navigation.
TEST(ScriptLiterals, HostileTextStaysInsideTheLiteral)
{
    struct Case {
        std::string in;
        std::string json;    // script_json
        std::string literal; // js_string_literal
    };
    // Both escapers agree on quotes, backslashes, control characters, U+2028 and U+2029; they
    // differ in that the JSON also escapes the slash in "</" and every non-ASCII byte, turning
    // invalid UTF-8 into U+FFFD, while the literal leaves those bytes alone.
    const Case cases[] = {
        { "plain", R"("plain")", R"("plain")" },
        { "http://127.0.0.1:8765/vm/?name=alpha", R"("http://127.0.0.1:8765/vm/?name=alpha")", R"("http://127.0.0.1:8765/vm/?name=alpha")" },
        { "quote\" and \\ backslash", R"("quote\" and \\ backslash")", R"("quote\" and \\ backslash")" },
        { R"(x");alert(1);(")", R"("x\");alert(1);(\"")", R"("x\");alert(1);(\"")" },
        { R"(back\slash\")", R"("back\\slash\\\"")", R"("back\\slash\\\"")" },
        // Only the JSON may end up in an inline <script> element.
        { "</script><script>alert(1)</script>", R"("<\/script><script>alert(1)<\/script>")", R"("</script><script>alert(1)</script>")" },
        { "line\nbreak\rand\ttab", R"("line\nbreak\rand\ttab")", R"("line\nbreak\rand\ttab")" },
        { std::string("nul\0bell\x07" "del\x7f", 13), R"("nul\u0000bell\u0007del\u007f")", R"("nul\u0000bell\u0007del\u007f")" },
        { "sep\xE2\x80\xA8para\xE2\x80\xA9", R"("sep\u2028para\u2029")", R"("sep\u2028para\u2029")" },
        // The JSON is ASCII; the literal keeps other bytes as they are.
        { "caf\xC3\xA9", R"("caf\u00e9")", "\"caf\xC3\xA9\"" },
        { "bad\xFFutf8", R"("bad\ufffdutf8")", "\"bad\xFFutf8\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(script_json(Json(c.in)), c.json) << c.in;
        EXPECT_EQ(js_string_literal(c.in), c.literal) << c.in;
    }
}

TEST(ManagedState, ASecondValueOfATypeIsUnrecoverable)
{
    struct RailLike {
        int width;
    };
    // A silent hook keeps the expected panics out of stderr; the previous hook is put back at the
    // end.
    auto previous = set_panic_hook([](const PanicInfo&) {});
    AppBuilder builder;
    builder.manage(RailLike { 365 });
    // Managing a second value of one type panics and keeps the first, as the later
    // state<RailLike>() shows.
    EXPECT_THROW(builder.manage(RailLike { 1 }), Panic);
    auto app = SimApp::build(std::move(builder));
    EXPECT_EQ(app->state<RailLike>().width, 365);
    // try_state answers null for an unmanaged type where state panics.
    EXPECT_EQ(app->try_state<int>(), nullptr);
    EXPECT_THROW(app->state<int>(), Panic);
    set_panic_hook(previous);
}

TEST(Builtins, AnswerByNameFromOneTable)
{
    AppBuilder builder;
    // A table that allows everything, so each case below shows the built-in's own answer rather
    // than a permission refusal.
    builder.info({ "Vellmoor", "4.4.0", "test.id", "vellmoor", "localhost" })
        .window({ .label = "main", .url = kSplash, .title = "Vellmoor", .size = { 365, 900 } })
        .permissions([](std::string_view, PageOrigin, std::string_view, std::string_view) { return true; });
    auto app = SimApp::build(std::move(builder));
    ASSERT_TRUE(app->run());

    struct Case {
        const char* command;
        Json args;
        Result<Json> answer;
    };
    // A known area with an unknown name answers as unavailable, while a name without the "|<name>"
    // part is not found at all; window commands fail when the label names no window.
    const Case cases[] = {
        { "plugin:app|name", Json::object(), Json("Vellmoor") },
        { "plugin:window|is_closable", Json::object(), Json(true) },
        { "plugin:window|title", { { "label", "main" } }, Json("Vellmoor") },
        { "plugin:window|title", { { "label", "other" } }, fail("window not found") },
        { "plugin:path|join", { { "paths", { "/a", "b/../c" } } }, Json("/a/c") },
        { "plugin:event|emit", Json::object(), fail("expected a non-empty event name") },
        { "plugin:menu|new", Json::object(), fail("plugin:menu|new is not available in this shell") },
        { "plugin:window", Json::object(), fail("Command plugin:window not found") },
    };
    for (const auto& c : cases) {
        auto answer = app->invoke_from("main", kSplash, c.command, c.args);
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.command << " " << c.args.dump();
        if (answer)
            EXPECT_EQ(*answer, *c.answer) << c.command;
        else
            EXPECT_EQ(answer.error().text, c.answer.error().text) << c.command;
    }
}
