/*
 * Tests the check that makes sure the window-calls extension is enabled, and the program runner
 * beneath it. The check is given a fake runner that records every argument list and a logger that
 * collects lines. It always queries the extension's info first. It asks for enable only when info
 * succeeded but did not report the extension as enabled. Separate cases cover reading the enabled
 * line from lossily decoded output, the names of the states, and running real programs without a
 * shell.
 */
#include "ambrel_window_rail/extension.h"

#include <gtest/gtest.h>

using namespace ambrel_window_rail;

namespace {

using Argv = std::vector<std::string>;
using Answer = std::optional<ProgramOutput>;

// The two exact command lines the check may issue, compared in full against the recorded calls.
const std::string kUuid(kWindowCallsExtensionUuid);
const Argv kInfoCall = { "gnome-extensions", "info", kUuid };
const Argv kEnableCall = { "gnome-extensions", "enable", kUuid };

// An empty answer means the program could not be started at all.
Answer cannot_start()
{
    return std::nullopt;
}
// A program that ran, with its success flag and its standard output; standard error is not part of
// the answer.
Answer exits(bool success, std::string output = {})
{
    return ProgramOutput { success, std::move(output) };
}

}

TEST(ExtensionCheck, EveryOutcome)
{
    const std::string enabled_line = "[ambrel_window_rail] enabled extension " + kUuid;
    const std::string failed_line
        = "[ambrel_window_rail] extension " + kUuid + " is INITIALIZED but could not be enabled (gnome-extensions enable failed)";
    struct Case {
        const char* name;
        Answer info;
        // The outer optional says whether enable may run at all. The inner one is that call's
        // answer, where empty means it could not start.
        std::optional<Answer> enable; // none: enable must not run
        ExtensionState state;
        std::vector<std::string> lines;
    };
    // Expected outcomes. The tool cannot start gives GnomeExtensionsMissing. Info exits with
    // failure gives Missing. An enabled line gives Active. Otherwise enable is tried, which gives
    // Recovered when it works and DisabledUnrecoverable when it fails or cannot start. Only the
    // last two log a line.
    const Case cases[] = {
        { "tool absent", cannot_start(), std::nullopt, ExtensionState::GnomeExtensionsMissing, {} },
        { "extension not installed", exits(false, "Extension does not exist\n"), std::nullopt, ExtensionState::Missing, {} },
        { "indented Enabled: Yes", exits(true, "window-calls@x\n  Name: Window Calls\n  Enabled: Yes\n  State: ACTIVE\n"), std::nullopt,
            ExtensionState::Active, {} },
        { "Enabled: No, enable works", exits(true, "  Enabled: No\n  State: INITIALIZED\n"), exits(true), ExtensionState::Recovered,
            { enabled_line } },
        { "Enabled: No, enable fails", exits(true, "  Enabled: No\n"), exits(false), ExtensionState::DisabledUnrecoverable, { failed_line } },
        { "no Enabled line, enable cannot start", exits(true, "  State: INITIALIZED\n"), cannot_start(),
            ExtensionState::DisabledUnrecoverable, { failed_line } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Argv> calls;
        std::vector<std::string> lines;
        auto state = ensure_window_calls_extension(
            [&](const Argv& argv) -> Answer {
                calls.push_back(argv);
                // Any call other than info gets the enable answer, or cannot-start in cases where
                // enable is not expected. The recorded calls then catch an enable that should not
                // have run.
                return argv == kInfoCall ? c.info : c.enable.value_or(cannot_start());
            },
            [&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(lines, c.lines);
        std::vector<Argv> expected_calls = { kInfoCall };
        if (c.enable)
            expected_calls.push_back(kEnableCall);
        EXPECT_EQ(calls, expected_calls);
    }
}

// The line must read "Enabled: Yes" after leading whitespace, and a no-break space counts as
// whitespace. Invalid bytes elsewhere are decoded lossily and do not hide the line. A replacement
// character before the words is not whitespace, so that line is not read as enabled.
TEST(ExtensionCheck, ReadsTheEnabledLineFromLossilyDecodedOutput)
{
    struct Case {
        const char* name;
        std::string output;
        bool enabled;
    };
    const Case cases[] = {
        { "plain", "Enabled: Yes", true },
        { "tab-indented, CRLF", "\tEnabled: Yes\r\n", true },
        { "no-break space counts as leading whitespace", "\xC2\xA0 Enabled: Yes\n", true },
        { "an invalid byte elsewhere does not hide the line", "Name: Wind\xFFow \xE2\x82 Calls\n  Enabled: Yes\n", true },
        { "a truncated sequence keeps the ASCII after it", "\xE2\x82\n  Enabled: Yes", true },
        { "No", "  Enabled: No\n", false },
        { "not at the start of the line", "  State: Enabled: Yes\n", false },
        { "an invalid byte before Enabled is not whitespace", "\xFF Enabled: Yes\n", false },
        { "Yes on another line", "  Enabled: No\nYes\n", false },
        { "empty", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(info_reports_enabled(c.output), c.enabled);
    }
}

TEST(ExtensionCheck, StateNamesAreTheBareVariantNames)
{
    EXPECT_EQ(to_string(ExtensionState::Active), "Active");
    EXPECT_EQ(to_string(ExtensionState::Recovered), "Recovered");
    EXPECT_EQ(to_string(ExtensionState::DisabledUnrecoverable), "DisabledUnrecoverable");
    EXPECT_EQ(to_string(ExtensionState::Missing), "Missing");
    EXPECT_EQ(to_string(ExtensionState::GnomeExtensionsMissing), "GnomeExtensionsMissing");
}

// run_program passes each argument to the program exactly as given. It reports success only on a
// successful exit, keeps standard output even from a failing run, and answers nothing when the
// program cannot start or the argument list is empty.
TEST(ExtensionRunner, RunsTheProgramDirectlyWithoutAShell)
{
    // Shell syntax in an argument reaches the program untouched.
    auto printed = run_program({ "printf", "%s|", "a b", "$HOME;echo x", "`id`" });
    ASSERT_TRUE(printed);
    EXPECT_TRUE(printed->success);
    EXPECT_EQ(printed->standard_output, "a b|$HOME;echo x|`id`|");

    auto failing = run_program({ "sh", "-c", "echo partial; echo noise >&2; exit 3" });
    ASSERT_TRUE(failing);
    EXPECT_FALSE(failing->success);
    EXPECT_EQ(failing->standard_output, "partial\n") << "standard error is not collected";

    EXPECT_FALSE(run_program({ "vellmoor-no-such-program-on-path" })) << "a program that cannot start answers nothing";
    EXPECT_FALSE(run_program({}));
}
