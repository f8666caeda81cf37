/*
 * Checks that guard_event survives a failure in a native event callback, whether it is a webshell
 * panic, a thrown standard exception or a thrown int. The failure must be reported on standard
 * error, and the next call must run normally. HOME points at a temporary folder so that the hook
 * from install_panic_hook writes its STARTUP-FAILURE logs under that folder's Desktop, where the
 * test reads them. The earlier HOME and panic hook are restored at the end.
 */
#include "vellmoor/desktop/guard.h"

#include "ambrel_window_rail/tray_watch.h"
#include "webshell/panic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using vellmoor::desktop::guard_event;

TEST(GuardEvent, ContainsAPanicAfterTheHookReportedIt)
{
    // The process id in the name keeps concurrent runs apart.
    auto home = fs::temp_directory_path() / ("vellmoor-guard-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Desktop");
    const char* old_home = std::getenv("HOME");
    std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    // set_panic_hook returns the hook it replaces, which is kept so it can be put back.
    auto original = webshell::set_panic_hook({});
    ambrel_window_rail::install_panic_hook("vellmoor");

    struct Case {
        const char* label;
        std::function<void()> action;
        const char* reported;
    };
    // Each case pairs an event label with a failing action and the text its report must contain; a
    // thrown int is reported as "unknown type".
    const Case cases[] = {
        { "tray-menu", [] { webshell::panic("menu went wrong"); }, "menu went wrong" },
        { "tray-icon", [] { throw std::runtime_error("icon went wrong"); }, "icon went wrong" },
        { "single-instance", [] { throw 42; }, "unknown type" },
    };
    int clicks = 0;
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        guard_event(c.label, c.action);
        std::string err = ::testing::internal::GetCapturedStderr();
        // The output must start with the hook's PANIC prefix and end with the guard's own line
        // naming the label.
        EXPECT_EQ(err.rfind("[vellmoor] PANIC: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reported), std::string::npos) << err;
        std::string guard_line = std::string("[vellmoor] recovered panic in native event callback: ") + c.label + "\n";
        ASSERT_GE(err.size(), guard_line.size());
        EXPECT_EQ(err.substr(err.size() - guard_line.size()), guard_line) << "the guard line comes last";
        // The next event is handled normally.
        guard_event(c.label, [&] { ++clicks; });
    }
    // One increment per case, which shows that a failure does not block the next event.
    EXPECT_EQ(clicks, 3);

    std::string log;
    // Every file in Desktop must carry the startup-failure name; only the two message texts are
    // searched for in the logs.
    for (const auto& entry : fs::directory_iterator(home / "Desktop")) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("STARTUP-FAILURE-"));
        EXPECT_TRUE(entry.path().filename().string().ends_with("-vellmoor.log"));
        std::ostringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        log += text.str();
    }
    EXPECT_NE(log.find("menu went wrong"), std::string::npos);
    EXPECT_NE(log.find("icon went wrong"), std::string::npos);

    webshell::set_panic_hook(original);
    ::setenv("HOME", saved_home.c_str(), 1);
    fs::remove_all(home);
}
