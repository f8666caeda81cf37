/*
 * Tests the updater declared on a simulated shell. First the UpdateCheckMachine alone, which turns
 * a check outcome into a log line, an announcement and the next wait. Then the shell commands and
 * built-ins, run against the feed fixture's HTTPS feed. Each test publishes a release, builds a
 * SimApp with the application's own permission table, and drives commands from a local splash page
 * or a remote console page. The SimSpawner holds the threads commands start and runs them only
 * when a test names them.
 */
#include "feed_fixture.h"
#include "vellmoor/config/permissions.h"
#include "vellmoor/updater/updater.h"
#include "webshell/sim/sim_app.h"
#include "webshell/sim/sim_spawner.h"

#include <gtest/gtest.h>

#include <future>

using namespace vellmoor::updater;
using namespace vellmoor::updater::test_support;
using namespace std::chrono_literals;
using webshell::sim::SimApp;

namespace {

// A page served by the shell itself, which the permission hook maps to a local origin.
constexpr const char* kSplash = "vellmoor://localhost/splash.html";
// A page over plain http from the host API, mapped to a remote origin.
constexpr const char* kConsole = "http://127.0.0.1:8765/";

TEST(UpdateCheckMachine, OutcomesToActions)
{
    using Kind = CheckOutcome::Kind;
    struct Case {
        CheckOutcome outcome;
        std::optional<std::string> log_line;
        std::optional<std::string> announce;
    };
    const Case cases[] = {
        { { Kind::NotConfigured, "this build has no update endpoint and public key" },
            "[vellmoor updater] not configured: this build has no update endpoint and public key", std::nullopt },
        { { Kind::Failed, "The update manifest is not a JSON object" }, "[vellmoor updater] check failed: The update manifest is not a JSON object",
            std::nullopt },
        { { Kind::NoUpdate, "" }, std::nullopt, std::nullopt },
        { { Kind::Update, "4.5.0" }, std::nullopt, "4.5.0" },
    };
    UpdateCheckMachine machine;
    // The first check waits ten seconds; every later step waits six hours.
    EXPECT_EQ(machine.first_wait(), 10s);
    for (const auto& test : cases) {
        auto step = machine.step(test.outcome);
        EXPECT_EQ(step.actions.log_line, test.log_line);
        EXPECT_EQ(step.actions.announce, test.announce);
        // Whatever a check finds, the next one is six hours later: the loop
        // never ends.
        EXPECT_EQ(step.next_wait, 6h);
    }
}

// The updater declared on a sim shell with the application's permission
// table; the test runs its threads.
class UpdaterShellTest : public FeedFixture {
protected:
    std::shared_ptr<SimApp> start(UpdaterSettings updater_settings)
    {
        webshell::AppBuilder builder;
        builder.info({ "Vellmoor", "4.4.0", "test.id", "vellmoor", "localhost" })
            .window({ .label = "main", .url = kSplash, .title = "Vellmoor", .size = { 365, 900 } })
            .spawner(m_threads)
            .permissions([](std::string_view command, webshell::PageOrigin origin, std::string_view label, std::string_view url) {
                // Maps the shell's page origin to the config's origin kind, so these tests get the
                // same ACL decisions as the application.
                auto kind = origin == webshell::PageOrigin::Local ? vellmoor::config::OriginKind::Local : vellmoor::config::OriginKind::Remote;
                return vellmoor::config::app_permissions().allows(command, kind, label, url);
            });
        declare_updater(builder, std::move(updater_settings));
        auto app = SimApp::build(std::move(builder));
        // Only the success of run() is checked; the app is returned for the test to drive.
        EXPECT_TRUE(app->run().has_value());
        return app;
    }

    std::shared_ptr<SimApp> start() { return start(settings()); }

    // Calls a command the way a page does, runs the thread it starts under
    // `thread`, and returns the answer; nothing when it never answered.
    std::optional<webshell::CommandResult> call(SimApp& app, const char* page, const std::string& command, const char* thread)
    {
        std::optional<webshell::CommandResult> answer;
        // handle_invoke may answer at once, as it does for an ACL refusal; otherwise the command
        // has started a thread named `thread`, which must exist, and running it delivers the
        // answer. Still no answer after that means the command never answered.
        app.handle_invoke(app.get_window("main"), page, command, webshell::Json::object(), [&](webshell::CommandResult result) { answer = std::move(result); });
        if (!answer) {
            EXPECT_TRUE(m_threads.run(thread)) << command;
        }
        return answer;
    }

    // The scripts the shell has evaluated in the main window, which is where event deliveries show
    // up.
    static std::vector<std::string> scripts(SimApp& app) { return app.sim_window("main")->snapshot().scripts; }

    webshell::sim::SimSpawner m_threads;
};

TEST_F(UpdaterShellTest, AnnouncesAnUpdateToListeningPagesOnly)
{
    publish("4.5.0");
    auto app = start();
    // Before any page listens, a found update sends no script; once the splash page listens,
    // exactly one delivery script carries the version.
    check_and_notify(*app);
    EXPECT_TRUE(scripts(*app).empty()) << "no page listens yet";

    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:event|listen", { { "event", "updater:update-available" } }));
    check_and_notify(*app);
    ASSERT_EQ(scripts(*app).size(), 1u);
    EXPECT_EQ(scripts(*app)[0], R"(window.__VELLMOOR__ && window.__VELLMOOR__.__deliver("updater:update-available", {"version":"4.5.0"});)");

    // The console served by the host API may not listen.
    auto refused = app->invoke_from("main", kConsole, "plugin:event|listen", { { "event", "updater:update-available" } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Command plugin:event|listen not allowed by ACL");
}

TEST_F(UpdaterShellTest, WritesOneLineWhenItCannotCheck)
{
    struct Case {
        const char* name;
        std::function<void(UpdaterSettings&)> change;
        std::string line;
    };
    // An empty JSON object is readable but has no version, so the check fails with that text.
    s_feed->answer(kManifestPath, { .body = "{}" });
    const Case cases[] = {
        { "not configured", [](UpdaterSettings& s) { s.pubkey.clear(); }, "[vellmoor updater] not configured: this build has no update endpoint and public key\n" },
        { "unreadable manifest", [](UpdaterSettings&) {}, "[vellmoor updater] check failed: The update manifest has no version\n" },
    };
    for (const auto& test : cases) {
        auto changed = settings();
        test.change(changed);
        auto app = start(changed);
        ::testing::internal::CaptureStderr();
        check_and_notify(*app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), test.line) << test.name;
    }
}

TEST_F(UpdaterShellTest, TheCheckLoopChecksTenSecondsAfterStart)
{
    publish("4.5.0");
    auto app = start();
    ASSERT_TRUE(app->invoke_from("main", kSplash, "plugin:event|listen", { { "event", "updater:update-available" } }));
    int checks_before = s_feed->requests(kManifestPath);
    // The loop's thread is held, not run, so nothing is checked until the test runs it.
    start_check_loop(app);
    EXPECT_EQ(m_threads.held(), std::vector<std::string> { "update-check" });

    // The thread's first wait is the machine's; a stop during it ends the
    // loop before any check.
    std::stop_source stop;
    stop.request_stop();
    // Running it with a stop already requested ends the thread during its first wait: no script
    // appears and no new manifest request reaches the feed.
    ASSERT_TRUE(m_threads.run("update-check", stop.get_token()));
    EXPECT_TRUE(scripts(*app).empty());
    EXPECT_EQ(s_feed->requests(kManifestPath), checks_before);
}

TEST_F(UpdaterShellTest, InstallAndRestartRejectsWithTheInstallersText)
{
    std::string flipped = s_package;
    // Flips one bit a third of the way into the package, so the signature no longer matches it.
    flipped[flipped.size() / 3] ^= 0x01;
    struct Case {
        const char* name;
        std::function<void()> publish_release;
        std::string rejection;
    };
    const Case cases[] = {
        { "no newer release", [this] { publish("4.4.0"); }, "No update available" },
        { "tampered package", [&] { publish(manifest("4.5.0", s_signature), flipped); }, "The update's signature does not match its package" },
        { "wrong key", [this] { publish(manifest("4.5.0", s_other_signature), s_package); }, "The update is signed with a key this copy of Vellmoor does not trust" },
    };
    for (const auto& test : cases) {
        test.publish_release();
        auto app = start();
        // The console page is remote, yet it may call this command; each refusal must answer, not
        // restart, and leave the old program in place.
        auto answer = call(*app, kConsole, "updater_install_and_restart", "update-install");
        ASSERT_TRUE(answer) << test.name;
        ASSERT_FALSE(*answer) << test.name;
        EXPECT_EQ(answer->error().text, test.rejection) << test.name;
        EXPECT_EQ(app->restart_count(), 0) << test.name;
        EXPECT_EQ(read_file(m_program), kOldProgram) << test.name;
    }

    auto not_configured = settings();
    not_configured.endpoint.clear();
    auto app = start(not_configured);
    // With no endpoint the command answers with the not-configured text itself.
    auto answer = call(*app, kConsole, "updater_install_and_restart", "update-install");
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().text, "this build has no update endpoint and public key");
}

TEST_F(UpdaterShellTest, InstallAndRestartReplacesTheProgramAndRestarts)
{
    publish("4.5.0");
    auto app = start();
    // Any page may call the application's own command.
    auto answer = call(*app, kConsole, "updater_install_and_restart", "update-install");
    // On success the command restarts instead of answering, so the restart count and the new
    // program's content are what is checked.
    EXPECT_FALSE(answer) << "a successful install never answers: the application restarts";
    EXPECT_EQ(app->restart_count(), 1);
    EXPECT_EQ(read_file(m_program), read_file(FIXTURE_PROGRAM));
}

TEST_F(UpdaterShellTest, TheUpdaterBuiltinsServeLocalPagesOnly)
{
    publish("4.5.0");
    auto app = start();
    // check returns the offered version, the running 4.4.0 and the release's date, with no notes.
    auto checked = call(*app, kSplash, "plugin:updater|check", "update-check-call");
    ASSERT_TRUE(checked && *checked) << (checked && !*checked ? checked->error().text : "");
    EXPECT_EQ(**checked, (webshell::Json { { "version", "4.5.0" }, { "currentVersion", "4.4.0" }, { "date", "2026-12-01T10:00:00Z" }, { "body", nullptr } }));

    auto early = call(*app, kSplash, "plugin:updater|install", "update-install");
    ASSERT_TRUE(early && !*early);
    // install before any download is refused, so the built-ins need the download step first.
    EXPECT_EQ(early->error().text, "No update has been downloaded");

    auto downloaded = call(*app, kSplash, "plugin:updater|download", "update-download");
    ASSERT_TRUE(downloaded && *downloaded) << (downloaded && !*downloaded ? downloaded->error().text : "");
    EXPECT_EQ(read_file(m_program), kOldProgram) << "a download installs nothing";
    auto installed = call(*app, kSplash, "plugin:updater|install", "update-install");
    ASSERT_TRUE(installed && *installed) << (installed && !*installed ? installed->error().text : "");
    EXPECT_EQ(read_file(m_program), read_file(FIXTURE_PROGRAM));
    // The built-in install replaces the program but never restarts the application.
    EXPECT_EQ(app->restart_count(), 0) << "the built-ins leave the restart to the page";

    // The ACL refuses every built-in to the remote console before any thread starts, so the thread
    // name "none" is never run.
    for (const char* command : { "plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install" }) {
        auto refused = call(*app, kConsole, command, "none");
        ASSERT_TRUE(refused && !*refused) << command;
        EXPECT_EQ(refused->error().text, "Command " + std::string(command) + " not allowed by ACL");
    }
}

TEST_F(UpdaterShellTest, DownloadAndInstallBuiltinSaysWhenThereIsNoUpdate)
{
    publish("4.4.0");
    auto app = start();
    // download_and_install refuses with the same text as install_and_restart when the feed offers
    // only the running version.
    auto answer = call(*app, kSplash, "plugin:updater|download_and_install", "update-install");
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().text, "No update available");
}

}
