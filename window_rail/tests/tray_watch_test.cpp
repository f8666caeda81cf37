/*
 * Tests startup-failure reporting: the message format, the per-stamp log files written to the
 * desktop folder, the timestamp that names them, and the panic hook and terminate handler that
 * feed both. The fixture gives each test its own HOME and controls PATH, so the `date` program the
 * stamp comes from can be faked or removed. It restores both variables afterwards.
 */
#include "ambrel_window_rail/tray_watch.h"

#include "webshell/panic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace ambrel_window_rail;

namespace {

// A scratch HOME and PATH for one test, restored afterwards.
class FailureLogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep runs apart, and remove_all clears anything left from
        // an earlier run.
        m_root = fs::temp_directory_path() / ("tray-watch-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "bin");
        // Both values are saved before being changed, so TearDown can put them back, or unset
        // them, exactly as found.
        m_old_home = getenv_or("HOME");
        m_old_path = getenv_or("PATH");
        ::setenv("HOME", (m_root / "home").c_str(), 1);
    }

    void TearDown() override
    {
        restore("HOME", m_old_home);
        restore("PATH", m_old_path);
        fs::remove_all(m_root);
    }

    // Puts a `date` on PATH that prints `output` and exits with `status`.
    void fake_date(const std::string& output, int status = 0)
    {
        fs::path script = m_root / "bin" / "date";
        // The script prints output with printf '%s', which adds no newline, and exits with the
        // given status.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' '" << output << "'\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("PATH", (m_root / "bin").c_str(), 1);
    }

    // PATH then holds only the scratch bin with no script in it, so no date command can be found.
    void no_date() { ::setenv("PATH", (m_root / "bin").c_str(), 1); }

    fs::path desktop() const { return m_root / "home" / "Desktop"; }

    std::vector<fs::path> logs() const
    {
        std::vector<fs::path> found;
        // A missing Desktop yields an empty list instead of an iterator error. Sorting makes the
        // order follow the stamps in the file names.
        if (fs::exists(desktop()))
            for (const auto& entry : fs::directory_iterator(desktop()))
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    static std::string read(const fs::path& path)
    {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

private:
    static std::optional<std::string> getenv_or(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    fs::path m_root;
    std::optional<std::string> m_old_home;
    std::optional<std::string> m_old_path;
};

}

TEST(FailureMessage, WrapsTheDescription)
{
    EXPECT_EQ(failure_message("vellmoor", "panicked at a.cpp:1:2:\nboom"),
        "[vellmoor] PANIC: panicked at a.cpp:1:2:\nboom\n(backtrace in journal: journalctl --user -u <unit> -b)");
}

TEST_F(FailureLogFixture, EntriesOfOneSecondShareAFileAndOtherSecondsGetTheirOwn)
{
    fs::create_directories(desktop());
    // The surrounding spaces and trailing newline must be trimmed before the stamp goes into the
    // file name. Entries under the same stamp append to one file.
    fake_date("  20261216-101500\n");
    desktop_failure_log("vellmoor", "first");
    desktop_failure_log("vellmoor", "second");
    fake_date("20261216-101501");
    desktop_failure_log("vellmoor", "third");

    auto files = logs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "STARTUP-FAILURE-20261216-101500-vellmoor.log");
    EXPECT_EQ(read(files[0]), "first\nsecond\n");
    EXPECT_EQ(read(files[1]), "third\n");

    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and restored at once. The file
    // should get 0666 minus the process umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FailureLogFixture, StampFallsBackToEpochSecondsWithoutAWorkingDate)
{
    fs::create_directories(desktop());
    // A missing date and one that exits 1 with garbage must both fall back to a digits-only count
    // of epoch seconds, no earlier than the time taken just before.
    for (bool present : { false, true }) {
        if (present)
            fake_date("garbage", 1);
        else
            no_date();
        auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        auto stamp = failure_log_stamp();
        ASSERT_FALSE(stamp.empty());
        EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), ::isdigit)) << stamp;
        EXPECT_GE(std::stoll(stamp), before);
    }
}

TEST_F(FailureLogFixture, NoDesktopFolderMeansNoFileAndNoFolder)
{
    fake_date("20261216-101500");
    desktop_failure_log("vellmoor", "lost");
    // Logging must not create the Desktop folder when it is absent.
    EXPECT_FALSE(fs::exists(desktop()));
}

TEST_F(FailureLogFixture, HookReportsToStandardErrorTheLogAndThePreviousHook)
{
    fs::create_directories(desktop());
    fake_date("20261216-101500");
    int previous_calls = 0;
    // set_panic_hook returns the hook it replaced, which the test puts back at the end. The
    // installed hook must still call this counted one exactly once.
    auto original = webshell::set_panic_hook([&](const webshell::PanicInfo&) { ++previous_calls; });

    ::testing::internal::CaptureStderr();
    install_panic_hook("vellmoor");
    EXPECT_THROW(webshell::panic("built-in icon could not be decoded"), webshell::Panic);
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.rfind("[vellmoor] PANIC: ", 0), 0u) << err;
    EXPECT_NE(err.find("built-in icon could not be decoded\n(backtrace in journal: journalctl --user -u <unit> -b)\n"), std::string::npos);
    EXPECT_EQ(previous_calls, 1);
    auto files = logs();
    ASSERT_EQ(files.size(), 1u);
    // The log file receives the same text that went to standard error.
    EXPECT_EQ(read(files[0]), err);
    webshell::set_panic_hook(original);
}

TEST(TerminateHandler, AnExceptionEscapingAThreadIsReportedBeforeTheProcessEnds)
{
    // The threadsafe style runs the death statement in a freshly started child process. HOME
    // points at a missing directory, and the regex expects the prefixed report of the exception
    // that escaped the thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ::setenv("HOME", "/nonexistent-home", 1);
            install_panic_hook("vellmoor");
            std::thread([] { throw std::runtime_error("disk on fire"); }).join();
        },
        "\\[vellmoor\\] PANIC: .*uncaught exception: disk on fire");
}
