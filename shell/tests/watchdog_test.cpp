/*
 * Tests the API watchdog. WatchdogMachine maps each probe result to the next wait and to whether
 * the window returns to the splash page. return_to_splash loads the splash URL only when the
 * window is elsewhere, and run_api_watchdog ends promptly when asked to stop.
 */
#include "vellmoor/desktop/watchdog.h"

#include "vellmoor/config/contract.h"
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

using namespace vellmoor::desktop;
using namespace std::chrono_literals;

// Misses climb by one per failed probe. The fourth miss shortens the wait to 2000 ms, and the
// probe after it confirms the outage and returns to the splash without adding to the count. Later
// misses alternate between a short wait and a confirmation, until a good probe resets the count to
// zero.
TEST(WatchdogMachine, ProbeOutcomesToDecisions)
{
    struct Step {
        bool reachable;
        std::chrono::milliseconds wait;
        bool to_splash;
        std::uint32_t misses;
    };
    // The API answers, goes away for good, then comes back.
    const Step steps[] = {
        { true, 3000ms, false, 0 },
        { false, 3000ms, false, 1 },
        { false, 3000ms, false, 2 },
        { false, 3000ms, false, 3 },
        { false, 2000ms, false, 4 }, // fourth miss: confirm sooner
        { false, 3000ms, true, 4 },  // confirmed: back to the splash
        { false, 2000ms, false, 5 }, // every later miss is confirmed again
        { false, 3000ms, true, 5 },
        { true, 3000ms, false, 0 },
        { false, 3000ms, false, 1 },
    };
    WatchdogMachine machine;
    EXPECT_EQ(machine.first_wait(), 3000ms);
    int index = 0;
    for (const auto& step : steps) {
        auto decision = machine.step(step.reachable);
        EXPECT_EQ(decision.next_wait, step.wait) << "step " << index;
        EXPECT_EQ(decision.actions.return_to_splash, step.to_splash) << "step " << index;
        EXPECT_EQ(machine.misses(), step.misses) << "step " << index;
        ++index;
    }
}

// A good probe at the confirming step cancels the return, and three fresh misses after it do not
// trigger one.
TEST(WatchdogMachine, AConfirmingProbeThatAnswersStartsAgain)
{
    WatchdogMachine machine;
    for (int i = 0; i < 4; ++i)
        (void)machine.step(false);
    auto decision = machine.step(true);
    EXPECT_FALSE(decision.actions.return_to_splash);
    EXPECT_EQ(machine.misses(), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(machine.step(false).actions.return_to_splash);
}

TEST(WatchdogMachine, TheWindowReturnsAboutFourteenSecondsAfterTheApiStops)
{
    // The API stops just after a good probe; probes themselves take no time.
    WatchdogMachine machine;
    auto elapsed = *machine.step(true).next_wait;
    for (;;) {
        auto decision = machine.step(false);
        if (decision.actions.return_to_splash)
            break;
        elapsed += *decision.next_wait;
    }
    // 3000 ms after the good probe, plus 3000 ms for each of the first three misses and 2000 ms
    // for the fourth, gives 14000 ms. The confirming probe breaks out before its wait is added.
    EXPECT_EQ(elapsed, 14000ms);
}

TEST(ReturnToSplash, LoadsTheSplashOnlyWhenAwayFromIt)
{
    struct Case {
        std::string url;
        bool loads;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8765/", true },
        { "vellmoor://localhost/splash.html", false },
    };
    for (const auto& c : cases) {
        webshell::AppBuilder builder;
        builder.window({ .label = "main", .url = c.url, .size = { 365, 900 } });
        auto app = webshell::sim::SimApp::build(std::move(builder));
        ASSERT_TRUE(app->run());
        return_to_splash(*app);
        // A window already on the splash URL is not reloaded; any other URL is replaced with
        // kSplashUrl.
        EXPECT_EQ(app->sim_window("main")->snapshot().url, c.loads ? std::string(vellmoor::config::kSplashUrl) : c.url);
        auto ops = app->operations();
        // Only URL reads and load_url calls may appear among the recorded operations.
        for (const auto& op : ops)
            EXPECT_TRUE(op.starts_with("main.url") || op.starts_with("main.load_url")) << "the watchdog never surfaces, hides or focuses: " << op;
    }
}

TEST(ApiWatchdogLoop, StopsPromptlyWhenAsked)
{
    webshell::AppBuilder builder;
    builder.window({ .label = "main", .size = { 365, 900 } });
    auto app = webshell::sim::SimApp::build(std::move(builder));
    ASSERT_TRUE(app->run());
    std::atomic<int> probes = 0;
    {
        std::jthread loop([&](std::stop_token stop) { run_api_watchdog(stop, app, [&] { return ++probes, true; }); });
    } // joining must not wait out the 3 s pause
    // Zero probes means the loop waits first_wait before probing, and the stop request cut that
    // wait short.
    EXPECT_EQ(probes.load(), 0);
}
