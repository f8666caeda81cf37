/*
 * Tests the tray's refresh logic and its pieces. TrayRefreshMachine turns each host API response
 * into an optional menu to install and an optional image to show, while counting failed requests.
 * Each image has its own tooltip and icon, decode_icon panics on broken bytes, and Notify
 * coalesces wake-ups. The machine tests feed on_wake and then step once per fetch, as the loop
 * does. The loop test runs run_tray_refresh_loop against a simulated app, taking responses from a
 * scripted queue that advances once per trigger notification.
 */
#include "vellmoor/desktop/tray_refresh.h"

#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

using namespace vellmoor::desktop;
using Outcome = HostApiResponse::Outcome;
using Wake = Notify::Wake;

namespace {

// kFleetReordered is kFleet in another order. kBetaStarted changes beta's state. kBetaTemplate
// differs from kFleet only in beta's is_template, and from kBetaStarted in both state and flag.
const std::string kFleet = R"([{"name":"alpha","state":"running","is_template":false},{"name":"beta","state":"shutoff","is_template":false}])";
const std::string kFleetReordered = R"([{"name":"beta","state":"shutoff","is_template":false},{"name":"alpha","state":"running","is_template":false}])";
const std::string kBetaStarted = R"([{"name":"alpha","state":"running","is_template":false},{"name":"beta","state":"running","is_template":false}])";
const std::string kBetaTemplate = R"([{"name":"alpha","state":"running","is_template":false},{"name":"beta","state":"shutoff","is_template":true}])";

HostApiResponse body(std::string text)
{
    return { Outcome::Body, std::move(text) };
}

const HostApiResponse kFailed { Outcome::RequestFailed, {} };
const HostApiResponse kUnreadable { Outcome::BodyUnreadable, {} };

// The decode result is dereferenced unchecked, so only text that decodes may be passed here.
webshell::Menu menu_of(const std::string& text)
{
    return build_menu(*decode_vm_list(text));
}

}

TEST(TrayRefreshMachine, HealthLightAndMenuFollowTheResponses)
{
    struct Step {
        const char* what;
        Wake woke_by; // how the wait before this fetch ended
        HostApiResponse response;
        std::optional<webshell::Menu> menu;
        std::optional<TrayImage> image;
        std::uint32_t misses;
    };
    // Misses count consecutive RequestFailed responses. The first shows Checking, the second
    // Unreachable, and later ones show nothing because that image is already up. Undecodable or
    // unreadable bodies leave the count and the menu alone. A decoded list resets the count and
    // shows Normal. It installs a menu only when the fleet differs, where order does not count, or
    // when a Notified wake forced the rebuild. The "null" body after a recovery leaves misses at
    // 0, so the next failure shows Checking again.
    const Step steps[] = {
        { "the first list builds the menu", Wake::TimedOut, body(kFleet), menu_of(kFleet), TrayImage::Normal, 0 },
        { "an unchanged fleet costs nothing", Wake::TimedOut, body(kFleet), std::nullopt, std::nullopt, 0 },
        { "the same fleet in another order is unchanged", Wake::TimedOut, body(kFleetReordered), std::nullopt, std::nullopt, 0 },
        { "a failure: checking", Wake::TimedOut, kFailed, std::nullopt, TrayImage::Checking, 1 },
        { "a second failure: unreachable", Wake::TimedOut, kFailed, std::nullopt, TrayImage::Unreachable, 2 },
        { "further failures change nothing", Wake::TimedOut, kFailed, std::nullopt, std::nullopt, 3 },
        { "an error page is ignored", Wake::TimedOut, body("<html>502</html>"), std::nullopt, std::nullopt, 3 },
        { "an entry without is_template is ignored", Wake::TimedOut, body(R"([{"name":"a","state":"running"}])"), std::nullopt, std::nullopt, 3 },
        { "an unreadable body is ignored", Wake::TimedOut, kUnreadable, std::nullopt, std::nullopt, 3 },
        { "a decoded list: normal again, menu kept", Wake::TimedOut, body(kFleet), std::nullopt, TrayImage::Normal, 0 },
        { "a click forces the rebuild", Wake::Notified, body(kFleet), menu_of(kFleet), std::nullopt, 0 },
        { "a state change rebuilds", Wake::TimedOut, body(kBetaStarted), menu_of(kBetaStarted), std::nullopt, 0 },
        { "a failure right after a list: checking", Wake::TimedOut, kFailed, std::nullopt, TrayImage::Checking, 1 },
        { "recovery after one failure", Wake::TimedOut, body(kBetaStarted), std::nullopt, TrayImage::Normal, 0 },
        { "a failure after an ignored body still counts from zero", Wake::TimedOut, body("null"), std::nullopt, std::nullopt, 0 },
        { "...and shows checking", Wake::TimedOut, kFailed, std::nullopt, TrayImage::Checking, 1 },
        { "back", Wake::TimedOut, body(kBetaStarted), std::nullopt, TrayImage::Normal, 0 },
        { "a state change with a flag change rebuilds", Wake::TimedOut, body(kBetaTemplate), menu_of(kBetaTemplate), std::nullopt, 0 },
    };
    TrayRefreshMachine machine;
    // A fresh machine waits zero before the first fetch, starts with a forced rebuild so the first
    // list installs a menu, and has no current image, so Normal is shown then.
    EXPECT_EQ(machine.first_wait(), std::chrono::milliseconds(0)) << "the first request goes out at once";
    EXPECT_TRUE(machine.force_rebuild());
    EXPECT_FALSE(machine.current_image());
    for (const auto& step : steps) {
        machine.on_wake(step.woke_by);
        auto decision = machine.step(step.response);
        // Every step waits kPeriod, whatever the response was.
        EXPECT_EQ(decision.next_wait, TrayRefreshMachine::kPeriod) << step.what;
        const auto& actions = decision.actions;
        EXPECT_EQ(actions.install_menu, step.menu) << step.what;
        EXPECT_EQ(actions.show_image, step.image) << step.what;
        EXPECT_EQ(machine.misses(), step.misses) << step.what;
    }
}

// Going from kFleet to kBetaTemplate changes only beta's template flag, and step treats that as no
// change. The new menu appears only once a Notified wake forces the rebuild, and that rebuild
// clears the force flag.
TEST(TrayRefreshMachine, AFlagChangeAloneShowsAtTheNextClick)
{
    TrayRefreshMachine machine;
    (void)machine.step(body(kFleet));
    EXPECT_FALSE(machine.step(body(kBetaTemplate)).actions.install_menu);
    machine.on_wake(Wake::Notified);
    EXPECT_EQ(machine.step(body(kBetaTemplate)).actions.install_menu, menu_of(kBetaTemplate));
    EXPECT_FALSE(machine.force_rebuild());
}

TEST(TrayTooltips, OnePerImage)
{
    EXPECT_EQ(tray_tooltip(TrayImage::Normal), "Vellmoor");
    EXPECT_EQ(tray_tooltip(TrayImage::Checking), "Vellmoor — checking API");
    EXPECT_EQ(tray_tooltip(TrayImage::Unreachable), "Vellmoor — API unreachable");
    // Each image decodes to 512 by 512 RGBA pixels at 4 bytes per pixel, 1,048,576 bytes.
    for (auto image : { TrayImage::Normal, TrayImage::Checking, TrayImage::Unreachable }) {
        const auto& decoded = tray_image(image);
        EXPECT_EQ(decoded.width, 512u);
        EXPECT_EQ(decoded.height, 512u);
        EXPECT_EQ(decoded.rgba.size(), 512u * 512u * 4u);
    }
    EXPECT_NE(tray_image(TrayImage::Normal), tray_image(TrayImage::Checking));
    EXPECT_NE(tray_image(TrayImage::Checking), tray_image(TrayImage::Unreachable));
}

TEST(DecodeIcon, ABrokenImageIsAnUnrecoverableError)
{
    // Half of a real PNG is one of the three inputs, alongside no bytes and three non-image bytes.
    auto png = tray_png(TrayImage::Normal);
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    for (const auto& bytes : { std::vector<std::uint8_t> {}, std::vector<std::uint8_t> { 'n', 'o', 't' }, truncated }) {
        ::testing::internal::CaptureStderr();
        try {
            (void)decode_icon(bytes);
            // Reached only when decode_icon returned instead of throwing.
            ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
        } catch (const webshell::Panic& panic) {
            EXPECT_NE(std::string(panic.what()).find("the built-in icon could not be decoded"), std::string::npos) << panic.what();
        }
        (void)::testing::internal::GetCapturedStderr();
    }
}

TEST(Notify, SeveralNotificationsCountAsOne)
{
    Notify notify;
    std::stop_source stop;
    // With nothing pending, a zero wait times out.
    EXPECT_EQ(notify.wait_for(stop.get_token(), std::chrono::milliseconds(0)), Wake::TimedOut);
    notify.notify();
    notify.notify();
    // The two notify calls before this wait collapse into one Notified, so the following wait
    // times out again.
    EXPECT_EQ(notify.wait_for(stop.get_token(), std::chrono::milliseconds(0)), Wake::Notified);
    EXPECT_EQ(notify.wait_for(stop.get_token(), std::chrono::milliseconds(0)), Wake::TimedOut);

    // The stop may arrive before or during the hour-long wait; either way the wait must end with
    // Stopped. The jthread joins at the end of the test.
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_EQ(notify.wait_for(stop.get_token(), std::chrono::hours(1)), Wake::Stopped);
}

// The loop around the machine, on the in-memory backend: each wake-up of
// the trigger lets it make the next scripted request.
TEST(TrayRefreshLoop, CarriesTheDecisionsToTheTrayIcon)
{
    webshell::AppBuilder builder;
    builder.tray({ .id = "vellmoor-main", .icon = tray_image(TrayImage::Normal), .tooltip = "Vellmoor" });
    auto app = webshell::sim::SimApp::build(std::move(builder));
    ASSERT_TRUE(app->run());
    auto tray = app->sim_tray("vellmoor-main");

    std::mutex mutex;
    // The first fetch goes out immediately and takes kFleet. Each later response is queued by next
    // before trigger.notify, so the fetch after the wake finds it at the front.
    std::deque<HostApiResponse> script { body(kFleet) };
    int fetches = 0;
    auto fetch = [&](std::stop_token) {
        std::lock_guard lock(mutex);
        ++fetches;
        auto next = script.front();
        script.pop_front();
        return next;
    };
    auto next = [&](HostApiResponse response) {
        std::lock_guard lock(mutex);
        script.push_back(std::move(response));
    };
    // Polls up to 500 times at 10 ms, about 5 s, then reports the condition's final value.
    auto wait_until = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    auto fetched = [&] {
        std::lock_guard lock(mutex);
        return fetches;
    };
    // Counts the set_menu calls that the simulated app recorded, failed ones included.
    auto menus_set = [&] {
        auto ops = app->operations();
        return std::count(ops.begin(), ops.end(), "tray:vellmoor-main.set_menu()");
    };

    Notify trigger;
    // Declared after the mutex, script, lambdas and trigger, so it is destroyed first: the jthread
    // requests stop and joins before anything the loop references goes away.
    std::jthread loop([&](std::stop_token stop) { run_tray_refresh_loop(stop, app, fetch, trigger); });
    ASSERT_TRUE(wait_until([&] { return tray->snapshot().menu.has_value(); }));
    EXPECT_EQ(*tray->snapshot().menu, menu_of(kFleet));

    // The first failure shows Checking; the second, below, shows Unreachable.
    next(kFailed);
    trigger.notify();
    ASSERT_TRUE(wait_until([&] { return tray->snapshot().tooltip == "Vellmoor — checking API"; }));
    EXPECT_EQ(tray->snapshot().icon, tray_image(TrayImage::Checking));

    next(kFailed);
    trigger.notify();
    ASSERT_TRUE(wait_until([&] { return tray->snapshot().tooltip == "Vellmoor — API unreachable"; }));
    EXPECT_EQ(tray->snapshot().icon, tray_image(TrayImage::Unreachable));

    // A tray error is ignored, and the next change still arrives.
    app->fail_operation("tray.set_menu", "menu backend gone", 1);
    // kBetaStarted changes beta's state, so a menu install is attempted. The injected set_menu
    // failure keeps the old menu, while the Normal icon and tooltip still apply.
    next(body(kBetaStarted));
    trigger.notify();
    ASSERT_TRUE(wait_until([&] { return tray->snapshot().tooltip == "Vellmoor"; }));
    EXPECT_EQ(tray->snapshot().icon, tray_image(TrayImage::Normal));
    EXPECT_EQ(*tray->snapshot().menu, menu_of(kFleet)) << "the old menu stays";

    // The same list again: only the Notified wake forces this rebuild, and this time the install
    // succeeds.
    next(body(kBetaStarted));
    trigger.notify();
    ASSERT_TRUE(wait_until([&] { return tray->snapshot().menu == menu_of(kBetaStarted); })) << "a click rebuilds";
    // Three set_menu calls in all: the first install, the failed attempt and this rebuild. Five
    // fetches: the initial one plus one per notify.
    EXPECT_EQ(menus_set(), 3);
    EXPECT_EQ(fetched(), 5);
}
