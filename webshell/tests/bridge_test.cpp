#include "builtins.h"
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace webshell;
using webshell::sim::SimApp;

namespace {

constexpr const char* kSplash = "vellmoor://localhost/splash.html";
constexpr const char* kConsole = "http://127.0.0.1:8765/";

// Where the async command answers from; joined when the tests end.
webshell::BackgroundLoops& threads()
{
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
            app.spawner().spawn("slow-answer", [reply = std::move(reply)](std::stop_token) { reply(Json("done")); });
        })
        .spawner(threads())
        .permissions([](std::string_view command, PageOrigin origin, std::string_view label, std::string_view) {
            return origin == PageOrigin::Local && label == "main"
                && (command == "plugin:window|is_maximized" || command == "plugin:event|listen" || command == "plugin:window|set_max_size");
        });
    auto app = SimApp::build(std::move(builder));
    app->set_monitors({ Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
    EXPECT_TRUE(app->run().has_value());
    return app;
}

// A shell whose permission table grants every built-in, with application
// commands that throw in each way a command can.
std::shared_ptr<SimApp> make_open_shell()
{
    AppBuilder builder;
    builder.info({ "Vellmoor", "4.4.0", "test.id", "vellmoor", "localhost" })
        .window({ .label = "main", .url = kSplash, .title = "Vellmoor", .size = { 365, 900 } })
        .command("throws_error", [](App&, const Invocation&) -> CommandResult { throw std::runtime_error("boom\nsecond line"); })
        .command("throws_panic", [](App&, const Invocation&) -> CommandResult { panic("broken invariant"); })
        .command("throws_other", [](App&, const Invocation&) -> CommandResult { throw 42; })
        .command("throws_long", [](App&, const Invocation&) -> CommandResult { throw std::runtime_error(std::string(400, 'x')); })
        .async_command("answers_then_throws", [](App&, Invocation, Reply reply) {
            reply(Json("answered"));
            throw std::runtime_error("after the answer");
        })
        .spawner(threads())
        .permissions([](std::string_view, PageOrigin, std::string_view, std::string_view) { return true; });
    auto app = SimApp::build(std::move(builder));
    app->set_monitors({ Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
    EXPECT_TRUE(app->run().has_value());
    return app;
}

// Puts the process in a working folder that no longer exists, and back.
class DeletedWorkingFolder {
public:
    DeletedWorkingFolder()
        : m_previous(std::filesystem::current_path())
    {
        auto doomed = std::filesystem::temp_directory_path() / ("webshell-cwd-" + std::to_string(::getpid()));
        std::filesystem::create_directories(doomed);
        std::filesystem::current_path(doomed);
        std::filesystem::remove(doomed);
    }
    ~DeletedWorkingFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

}

TEST(PageOrigin, OnlyTheExactAssetSchemeAndHostAreLocal)
{
    struct Case {
        std::string_view url;
        PageOrigin origin;
    };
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
    app->clear_operations();
    (void)app->invoke_from("main", kConsole, "plugin:window|set_max_size", { { "width", 10 }, { "height", 10 } });
    EXPECT_TRUE(app->operations().empty());
    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:window|set_max_size", { { "width", 1416 }, { "height", 800 } }));
    EXPECT_EQ(app->sim_window("main")->snapshot().max_size, (LogicalSize { 1416, 800 }));
}

TEST(Bridge, WindowErrorsReachThePageAsTheirText)
{
    auto app = make_shell();
    app->fail_operation("is_maximized", "window is gone");
    auto result = app->invoke_from("main", kSplash, "plugin:window|is_maximized");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "window is gone");
}

TEST(Bridge, AsyncCommandsAnswerFromAnotherThread)
{
    auto app = make_shell();
    auto result = app->invoke("main", "slow_answer");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Json("done"));
}

TEST(Events, DeliveredOnlyToListeningPagesUntilTheyNavigate)
{
    auto app = make_shell();
    auto window = app->sim_window("main");
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    EXPECT_TRUE(window->snapshot().scripts.empty());

    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:event|listen", { { "event", "updater:update-available" } }));
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    ASSERT_EQ(window->snapshot().scripts.size(), 1u);
    EXPECT_EQ(window->snapshot().scripts[0],
        R"(window.__VELLMOOR__ && window.__VELLMOOR__.__deliver("updater:update-available", {"version":"4.5.0"});)");

    ASSERT_TRUE(window->load_url(kConsole));
    app->emit("updater:update-available", { { "version", "4.5.0" } });
    EXPECT_EQ(window->snapshot().scripts.size(), 1u);
}

TEST(Events, RemotePagesCannotListen)
{
    auto app = make_shell();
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
    auto previous = set_panic_hook([](const PanicInfo&) {});
    AppBuilder builder;
    builder.manage(RailLike { 365 });
    EXPECT_THROW(builder.manage(RailLike { 1 }), Panic);
    auto app = SimApp::build(std::move(builder));
    EXPECT_EQ(app->state<RailLike>().width, 365);
    EXPECT_EQ(app->try_state<int>(), nullptr);
    EXPECT_THROW(app->state<int>(), Panic);
    set_panic_hook(previous);
}

TEST(Builtins, AnswerByNameFromOneTable)
{
    AppBuilder builder;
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
    const Case cases[] = {
        { "plugin:app|name", Json::object(), Json("Vellmoor") },
        { "plugin:window|is_closable", Json::object(), Json(true) },
        { "plugin:window|title", { { "label", "main" } }, Json("Vellmoor") },
        { "plugin:window|title", { { "label", "other" } }, fail("window not found") },
        { "plugin:path|join", { { "paths", { "/a", "b/../c" } } }, Json("/a/c") },
        { "plugin:event|emit", Json::object(), fail("missing argument \"event\"") },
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

TEST(Bridge, ACallThatThrowsIsAnsweredAsARejection)
{
    auto app = make_open_shell();
    auto quiet = set_panic_hook([](const PanicInfo&) {});
    struct Case {
        const char* command;
        Json args;
        Result<Json> answer;
    };
    const Case cases[] = {
        { "throws_error", Json::object(), fail("throws_error failed: boom second line") },
        { "throws_panic", Json::object(), fail("throws_panic failed") },
        { "throws_other", Json::object(), fail("throws_other failed") },
        { "throws_long", Json::object(), fail("throws_long failed: " + std::string(157 - std::string("throws_long failed: ").size(), 'x') + "...") },
        // The page's promise settles once, with the answer given first.
        { "answers_then_throws", Json::object(), Json("answered") },
        { "plugin:window|monitor_from_point", { { "x", "a" } }, fail("invalid argument \"x\": expected a finite number") },
    };
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        CommandResult answer = fail("no answer");
        EXPECT_NO_THROW(answer = app->invoke_from("main", kSplash, c.command, c.args)) << c.command;
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.command;
        if (answer)
            EXPECT_EQ(*answer, *c.answer) << c.command;
        else
            EXPECT_EQ(answer.error().text, c.answer.error().text) << c.command;
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[vellmoor] bridge call throws_error threw: boom"), std::string::npos) << log;
    set_panic_hook(quiet);
}

TEST(Bridge, ResolvingAPathWithoutAWorkingFolderIsRefused)
{
    auto app = make_open_shell();
    DeletedWorkingFolder gone;
    CommandResult answer = Json(nullptr);
    ASSERT_NO_THROW(answer = app->invoke_from("main", kSplash, "plugin:path|resolve", { { "paths", { "a" } } }));
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().text.starts_with("cannot read the working folder: ")) << answer.error().text;
    // Joining needs no working folder.
    EXPECT_EQ(app->invoke_from("main", kSplash, "plugin:path|join", { { "paths", { "/a", "b" } } }), Json("/a/b"));
}

TEST(Builtins, EveryBuiltInRefusesArgumentsThatAreNotAnObject)
{
    auto app = make_open_shell();
    for (const auto& builtin : builtin_table()) {
        for (const Json& args : { Json("text"), Json::array({ 1 }), Json(3) }) {
            auto answer = app->invoke_from("main", kSplash, builtin.name, args);
            ASSERT_FALSE(answer.has_value()) << builtin.name << " " << args.dump();
            EXPECT_EQ(answer.error().text, "invalid arguments: expected an object") << builtin.name;
        }
    }
}

TEST(Builtins, WrongArgumentShapesAreRefusedBeforeTheyRun)
{
    auto app = make_open_shell();
    const std::string size_text = "invalid argument \"size\": expected a size with width and height from 0 to 1000000";
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    const Case cases[] = {
        { "plugin:window|monitor_from_point", { { "x", "a" }, { "y", 0 } }, "invalid argument \"x\": expected a finite number" },
        { "plugin:window|monitor_from_point", { { "y", 0 } }, "missing argument \"x\"" },
        { "plugin:window|monitor_from_point", { { "x", 0 } }, "missing argument \"y\"" },
        { "plugin:window|monitor_from_point", { { "x", 0 }, { "y", nullptr } }, "invalid argument \"y\": expected a finite number" },
        { "plugin:window|monitor_from_point", { { "x", 1e300 }, { "y", 0 } }, "invalid argument \"x\": expected a finite number" },
        { "plugin:window|monitor_from_point", { { "x", 0 }, { "y", 0 }, { "label", 5 } }, "invalid argument \"label\": expected a string" },
        { "plugin:window|is_maximized", { { "label", Json::array() } }, "invalid argument \"label\": expected a string" },
        { "plugin:window|set_max_size", Json::object(), size_text },
        { "plugin:window|set_max_size", { { "size", Json::object() } }, size_text },
        { "plugin:window|set_max_size", { { "width", 10 } }, size_text },
        { "plugin:window|set_max_size", { { "width", "10" }, { "height", 10 } }, size_text },
        { "plugin:window|set_max_size", { { "size", { { "width", -1 }, { "height", 5 } } } }, size_text },
        { "plugin:window|set_max_size", { { "size", { { "Logical", { { "width", 1 } } } } } }, size_text },
        { "plugin:window|set_max_size", { { "value", "big" } }, size_text },
        { "plugin:window|set_max_size", { { "width", 2e6 }, { "height", 1 } }, size_text },
        { "plugin:window|set_max_size", nullptr, size_text },
        { "plugin:event|listen", Json::object(), "missing argument \"event\"" },
        { "plugin:event|unlisten", { { "event", "" } }, "invalid argument \"event\": expected a non-empty string" },
        { "plugin:event|emit", { { "event", 5 } }, "invalid argument \"event\": expected a non-empty string" },
        { "plugin:event|emit_to", { { "event", "e" } }, "missing argument \"target\"" },
        { "plugin:event|emit_to", { { "event", "e" }, { "target", 3 } }, "invalid argument \"target\": expected a string" },
        { "plugin:path|join", Json::object(), "missing argument \"paths\"" },
        { "plugin:path|resolve", { { "paths", "a" } }, "invalid argument \"paths\": expected an array of strings" },
        { "plugin:path|join", { { "paths", { "a", 1 } } }, "invalid argument \"paths\": expected an array of strings" },
        { "plugin:path|normalize", { { "path", 1 } }, "invalid argument \"path\": expected a string" },
        { "plugin:path|dirname", Json::object(), "missing argument \"path\"" },
        { "plugin:path|basename", { { "path", "a.txt" }, { "ext", 3 } }, "invalid argument \"ext\": expected a string" },
    };
    app->clear_operations();
    for (const auto& c : cases) {
        auto answer = app->invoke_from("main", kSplash, c.command, c.args);
        ASSERT_FALSE(answer.has_value()) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer.error().text, c.error) << c.command << " " << c.args.dump();
    }
    EXPECT_TRUE(app->operations().empty()) << "no refused call reaches the window";
}

TEST(Builtins, EveryAcceptedSizeShapeSetsTheLimit)
{
    auto app = make_open_shell();
    struct Case {
        Json args;
        std::optional<LogicalSize> limit;
    };
    const Case cases[] = {
        { { { "width", 1416 }, { "height", 800 } }, LogicalSize { 1416, 800 } },
        { { { "size", { { "width", 1000 }, { "height", 700 } } } }, LogicalSize { 1000, 700 } },
        { { { "size", { { "Logical", { { "width", 900 }, { "height", 600 } } } } } }, LogicalSize { 900, 600 } },
        { { { "value", { { "width", 800.7 }, { "height", 500 } } } }, LogicalSize { 800, 500 } },
        { { { "size", nullptr } }, std::nullopt },
    };
    for (const auto& c : cases) {
        auto answer = app->invoke_from("main", kSplash, "plugin:window|set_max_size", c.args);
        ASSERT_TRUE(answer.has_value()) << c.args.dump() << ": " << answer.error().text;
        EXPECT_EQ(app->sim_window("main")->snapshot().max_size, c.limit) << c.args.dump();
    }
}
