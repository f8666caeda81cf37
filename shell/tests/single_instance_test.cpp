/*
 * Tests the single-instance claim: the first claim_instance on a folder becomes Primary and gets a
 * listener, later starts hand their arguments and working directory over to it, and failures fall
 * back to Standalone with a reason. Helper spawns the separate helper program with its stdout
 * redirected to a file, so tests can check the exit codes and printed lines of another process.
 * Listener runs a claimed listener's serve loop on a jthread and records each SecondLaunch under a
 * mutex. Each test gets a fresh temporary root built from the pid and a counter, which is removed
 * on teardown.
 */
#include "vellmoor/desktop/single_instance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vellmoor::desktop;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Polls up to 1000 times at 10 ms, about 10 s, then checks once more after the loop, so a
// condition that turns true during the last sleep still counts.
bool wait_until(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

// A start of the helper program in another process.
class Helper {
public:
    Helper(const fs::path& folder, int awaited, std::vector<std::string> args, const fs::path& output)
        : m_output(output)
    {
        // Prepends the helper path, the folder and the awaited count, so with folder f, awaited 0
        // and args --page x the child runs INSTANCE_HELPER f 0 --page x; the tests expect the
        // handed-over args to keep argv[0] but not the folder or count.
        args.insert(args.begin(), { INSTANCE_HELPER, folder.string(), std::to_string(awaited) });
        // argv points into the strings held by args, so args must stay alive until posix_spawn
        // returns; the trailing nullptr ends the list as exec requires.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes to the output file, truncated first, so output() sees only this
        // run's lines.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed spawn leaves m_pid at -1, so wait() returns nullopt at once and the destructor
        // skips the kill.
        if (posix_spawn(&m_pid, INSTANCE_HELPER, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Helper()
    {
        // Kills and reaps a child that is still running so no process or zombie outlives the test;
        // a child already reaped by wait() or kill_hard() has m_pid -1 and is skipped.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit code, or nothing when it did not end within 30 s.
    std::optional<int> wait()
    {
        // 3000 checks at 10 ms give the 30 s bound; WNOHANG keeps each check from blocking.
        for (int i = 0; i < 3000 && m_pid > 0; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137,
                // which never equals the 0 or 10 the tests accept.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // SIGKILL gives the child no chance to clean up, which is how the crash test leaves its socket
    // file behind.
    void kill_hard()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    std::string output() const
    {
        std::ostringstream text;
        // Rereads the file on each call, so polling sees lines as the child writes them.
        text << std::ifstream(m_output).rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    fs::path m_output;
};

// A listening instance in this process, recording what it is handed.
class Listener {
public:
    // m_listener is declared before m_thread, so it is set before the thread starts serving;
    // m_thread is declared last, so it is destroyed first, and the jthread requests stop and joins
    // before the listener and the recorded launches go away.
    explicit Listener(std::unique_ptr<InstanceListener> listener)
        : m_listener(std::move(listener))
        , m_thread([this](std::stop_token stop) {
            // Launches arrive on the serving thread and are appended under the mutex, so the test
            // thread may call launches() at any time.
            m_listener->serve(stop, [this](SecondLaunch launch) {
                std::lock_guard lock(m_mutex);
                m_launches.push_back(std::move(launch));
            });
        })
    {
    }

    std::vector<SecondLaunch> launches() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so callers inspect it without holding the lock while more launches
        // arrive.
        return m_launches;
    }

private:
    std::unique_ptr<InstanceListener> m_listener;
    mutable std::mutex m_mutex; // guards m_launches
    std::vector<SecondLaunch> m_launches;
    std::jthread m_thread;
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps roots of test binaries running at the same time apart and the counter
        // keeps tests in one process apart; the remove clears a leftover from an earlier run that
        // had the same pid.
        m_root = fs::temp_directory_path() / ("vmi-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // The run folder is not created here; the tests expect claim_instance to create it with
        // owner-only permissions.
        m_folder = m_root / "run";
    }

    void TearDown() override { fs::remove_all(m_root); }

    InstanceChannelOptions options(const fs::path& folder) const
    {
        InstanceChannelOptions options;
        options.folder = folder;
        options.name = "vellmoor-test";
        options.io_limit = std::chrono::milliseconds(2000);
        return options;
    }

    InstanceChannelOptions options() const { return options(m_folder); }

    // The working directory is a fixed string, so comparing two launches also compares this value.
    static SecondLaunch launch(std::vector<std::string> args) { return { std::move(args), "/somewhere" }; }

    static inline int s_counter = 0;
    fs::path m_root;
    fs::path m_folder;
};

}

TEST_F(SingleInstance, ASecondProcessHandsOverItsArgumentsAndEndsWithZero)
{
    auto first = claim_instance(options(), launch({ "first" }));
    ASSERT_EQ(first.role, InstanceRole::Primary) << first.reason;
    // The folder created by the first claim must carry exactly owner read, write and execute, with
    // no group or other bits.
    EXPECT_EQ(fs::status(m_folder).permissions() & fs::perms::all, fs::perms::owner_all);
    Listener listener(std::move(first.listener));

    // The query string with ? and & checks that arguments arrive unchanged through the other
    // process.
    Helper second(m_folder, 0, { "--page", "/vm/?name=a&b" }, m_root / "second.out");
    EXPECT_EQ(second.wait(), 0) << second.output();
    EXPECT_EQ(second.output(), "handed-over\n");
    ASSERT_TRUE(wait_until([&] { return listener.launches().size() == 1; }));
    auto handed = listener.launches().front();
    EXPECT_EQ(handed.args, (std::vector<std::string> { INSTANCE_HELPER, "--page", "/vm/?name=a&b" }));
    // posix_spawn leaves the child in this process's working directory, so the handed-over cwd
    // must equal ours.
    EXPECT_EQ(handed.cwd, fs::current_path().string());

    // In-process starts hand over the same way, as often as they come.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(claim_instance(options(), launch({ "again", std::to_string(i) })).role, InstanceRole::HandedOver);
    // One handover from the helper plus three in-process ones make four, and the last recorded
    // must be the last sent.
    ASSERT_TRUE(wait_until([&] { return listener.launches().size() == 4; }));
    EXPECT_EQ(listener.launches().back(), launch({ "again", "2" }));
}

TEST_F(SingleInstance, ASocketLeftByACrashIsReplaced)
{
    Helper crashed(m_folder, 5, {}, m_root / "crashed.out");
    // Waiting for the helper to report primary before the kill makes sure the socket exists when
    // it dies.
    ASSERT_TRUE(wait_until([&] { return crashed.output() == "primary\n"; })) << crashed.output();
    crashed.kill_hard();
    ASSERT_TRUE(fs::is_socket(m_folder / "vellmoor-test.sock")) << "the crash leaves the socket behind";

    // Nothing answers on the leftover socket file, and the claim must still succeed as Primary in
    // its place.
    auto claim = claim_instance(options(), launch({ "first" }));
    ASSERT_EQ(claim.role, InstanceRole::Primary) << claim.reason;
    {
        Listener listener(std::move(claim.listener));
        EXPECT_EQ(claim_instance(options(), launch({ "second" })).role, InstanceRole::HandedOver);
        ASSERT_TRUE(wait_until([&] { return listener.launches().size() == 1; }));
    }
    // Leaving the block destroyed the Listener, stopping the serving thread and the listener,
    // after which the socket file must be gone and a new claim wins again.
    EXPECT_FALSE(fs::exists(m_folder / "vellmoor-test.sock")) << "a clean end removes the socket";
    EXPECT_EQ(claim_instance(options(), launch({ "later" })).role, InstanceRole::Primary);
}

TEST_F(SingleInstance, StartsAtTheSameMomentEndWithExactlyOneListener)
{
    // Six helpers start together, each told to await the other five; the test expects exactly one
    // to exit 10 after printing that it received 5, and the other five to hand over and exit 0.
    constexpr int kStarts = 6;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < kStarts; ++i)
        helpers.push_back(std::make_unique<Helper>(m_folder, kStarts - 1, std::vector<std::string> { "start-" + std::to_string(i) },
            m_root / ("start-" + std::to_string(i) + ".out")));
    int listeners = 0;
    int handed_over = 0;
    std::string primary_output;
    for (auto& helper : helpers) {
        auto code = helper->wait();
        // A nullopt means the helper did not end within 30 s; the message shows what it printed.
        ASSERT_TRUE(code) << helper->output();
        if (*code == 10) {
            ++listeners;
            primary_output = helper->output();
        } else if (*code == 0) {
            ++handed_over;
        } else {
            ADD_FAILURE() << "exit code " << *code << ": " << helper->output();
        }
    }
    EXPECT_EQ(listeners, 1);
    EXPECT_EQ(handed_over, kStarts - 1);
    EXPECT_NE(primary_output.find("received 5\n"), std::string::npos) << primary_output;
}

TEST_F(SingleInstance, PeersOfAnotherUserAreRefusedOnEitherEnd)
{
    // Rejects every uid, so even a peer of the same user counts as foreign.
    auto nobody = [](uid_t) { return false; };
    struct Case {
        const char* what;
        bool listener_refuses;
        std::string reason_start;
        std::string listener_log;
    };
    const Case cases[] = {
        // Whether the refusal comes before or after the arguments are sent
        // is up to the scheduler.
        { "the listener refuses the start", true, "the hand-over to the running instance failed: ",
            "[vellmoor] single-instance: refused a start handed over by user " + std::to_string(::geteuid()) + "\n" },
        { "the start refuses the listener", false, "the hand-over to the running instance failed: its socket belongs to user " + std::to_string(::geteuid()),
            "" },
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, a or b, so the two cases never share a socket.
        auto listening_options = options(m_root / (c.listener_refuses ? "a" : "b"));
        auto starting_options = listening_options;
        (c.listener_refuses ? listening_options : starting_options).peer_allowed = nobody;
        auto first = claim_instance(listening_options, launch({ "first" }));
        ASSERT_EQ(first.role, InstanceRole::Primary) << first.reason;
        Listener listener(std::move(first.listener));

        ::testing::internal::CaptureStderr();
        auto refused = claim_instance(starting_options, launch({ "other user", "--page", "/" }));
        // The listener runs in this process, so its refusal, logged to stderr from the serving
        // thread, lands in the captured text.
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused.role, InstanceRole::Standalone) << c.what;
        EXPECT_TRUE(refused.reason.starts_with(c.reason_start)) << c.what << ": " << refused.reason;
        EXPECT_FALSE(refused.listener) << c.what << ": an ordinary instance does not listen";
        // An empty expected log skips the check, since in the second case the start refuses the
        // listener before it sends anything.
        if (!c.listener_log.empty()) {
            EXPECT_NE(log.find(c.listener_log), std::string::npos) << c.what << ": " << log;
        }

        if (!c.listener_refuses) {
            // The listener goes on serving starts it may take.
            EXPECT_EQ(claim_instance(options(m_root / "b"), launch({ "same user" })).role, InstanceRole::HandedOver);
            // Waiting here also proves the listener survived the refused start.
            ASSERT_TRUE(wait_until([&] { return !listener.launches().empty(); }));
        }
        // No launch of the refused start may be recorded, whichever side refused.
        for (const auto& handed : listener.launches())
            EXPECT_NE(handed.args.front(), "other user") << c.what;
    }
}

TEST_F(SingleInstance, TheSocketLivesInAPrivateFolder)
{
    auto open_folder = m_root / "open";
    fs::create_directories(open_folder);
    // Gives group and others read and enter rights, which the claim must take away again.
    fs::permissions(open_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto target = m_root / "target";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::owner_all);
    // The link points at an owner-only folder, yet the claim must refuse it rather than follow it.
    fs::create_directory_symlink(target, m_root / "link");
    // Longer than a socket address can hold.
    auto deep = m_root / std::string(60, 'd') / std::string(60, 'e');
    // Only the parent is created; the claim must create the last part itself.
    fs::create_directories(deep.parent_path());

    struct Case {
        const char* what;
        fs::path folder;
        InstanceRole role;
    };
    const Case cases[] = {
        { "a new folder is created for us alone", m_folder, InstanceRole::Primary },
        { "a folder of ours that others may enter is closed to them", open_folder, InstanceRole::Primary },
        { "a folder whose socket path is too long for an address", deep, InstanceRole::Primary },
        { "a symbolic link is not followed", m_root / "link", InstanceRole::Standalone },
        { "a folder that cannot be made", m_root / "missing" / "run", InstanceRole::Standalone },
    };
    for (const auto& c : cases) {
        auto claim = claim_instance(options(c.folder), launch({ "first" }));
        EXPECT_EQ(claim.role, c.role) << c.what << ": " << claim.reason;
        // Standalone cases have no listener, so the permission and handover checks are skipped.
        if (claim.role != InstanceRole::Primary)
            continue;
        EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
        Listener listener(std::move(claim.listener));
        EXPECT_EQ(claim_instance(options(c.folder), launch({ "second" })).role, InstanceRole::HandedOver) << c.what;
        EXPECT_TRUE(wait_until([&] { return listener.launches().size() == 1; })) << c.what;
    }

    if (::geteuid() == 0) {
        // Only root can hand a folder to someone else.
        auto foreign = m_root / "foreign";
        fs::create_directories(foreign);
        // The claim must refuse a folder owned by another uid and say so in its reason.
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        auto claim = claim_instance(options(foreign), launch({ "first" }));
        EXPECT_EQ(claim.role, InstanceRole::Standalone);
        EXPECT_NE(claim.reason.find("belongs to another user"), std::string::npos) << claim.reason;
    }
}

TEST(DefaultInstanceFolders, RuntimeFolderFirstThenAPerUserFolderUnderTmp)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The original value is saved and restored or unset after the cases, and EXPECT failures do
    // not return early, so later tests see the original environment.
    std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    fs::path tmp = "/tmp/vellmoor-" + std::to_string(::geteuid());
    struct Case {
        std::optional<std::string> runtime;
        std::vector<fs::path> folders;
    };
    // Only an absolute, non-empty runtime dir adds its vellmoor subfolder ahead of the per-user
    // /tmp folder; unset, empty or relative values give the /tmp folder alone.
    const Case cases[] = {
        { "/run/user/1000", { "/run/user/1000/vellmoor", tmp } },
        { std::nullopt, { tmp } },
        { "", { tmp } },
        { "relative/dir", { tmp } },
    };
    for (const auto& c : cases) {
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(default_instance_folders(), c.folders) << c.runtime.value_or("(unset)");
    }
    if (restore)
        ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}
