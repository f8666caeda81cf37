// The updater end to end: a test build of version 4.4.0 on a real display
// reads a local TLS feed offering 4.5.0, the console shows the notice, the
// driver script presses "Restart to update", and the process that comes
// back is 4.5.0. A tampered package leaves the program as it was.
#include "fixtures.h"
#include "shell_process.h"
#include "tls_feed_server.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vellmoor::updater;
using namespace vellmoor::updater::test_support;
namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestPath = "/hypervisor/latest.json";
constexpr const char* kPackagePath = "/vellmoor-4.5.0-x86_64-linux.tar.gz";

// The feed's port is baked into the test builds; runs of this suite take
// turns.
class PortLock {
public:
    PortLock()
        : m_fd(::open("/tmp/vellmoor-update-e2e.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~PortLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    int m_fd;
};

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display (make test starts one)";
        m_authority = TestAuthority::make(UPDATE_E2E_FOLDER, "feed");
        m_feed = std::make_unique<TlsFeedServer>(m_authority.server_certificate, m_authority.server_key, UPDATE_E2E_PORT);
        fs::create_directories(m_scratch / "install");
        m_program = m_scratch / "install" / "vellmoor";
        fs::copy_file(UPDATE_E2E_OLD, m_program);
        fs::permissions(m_program, fs::perms(0755));
    }

    void publish(const std::string& package)
    {
        write_file(m_scratch / "package.tar.gz", package);
        KeyPair release { fs::path(UPDATE_E2E_FOLDER) / "release.pub", fs::path(UPDATE_E2E_FOLDER) / "release.key", {} };
        // The signature is over the package as built; a tampered download
        // is served in its place afterwards.
        write_file(m_scratch / "signed.tar.gz", m_package);
        std::string signature = release.sign(m_scratch / "signed.tar.gz", MinisignSignature::Form::Prehashed);
        nlohmann::json manifest = {
            { "version", "4.5.0" },
            { "packages", { { "x86_64-linux", { { "url", m_feed->url(kPackagePath) }, { "size", package.size() }, { "minisig", signature } } } } },
        };
        m_feed->answer(kManifestPath, { .body = manifest.dump() });
        m_feed->answer(kPackagePath, { .body = package });
    }

    // Waits for a line of the shell's standard error that starts with
    // `start`, for up to `limit`; the whole line, or nothing.
    std::optional<std::string> wait_for_line(vellmoor::e2e::ShellProcess& shell, const std::string& start, std::chrono::seconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::string text = shell.stderr_text();
            for (std::size_t at = 0; at < text.size();) {
                auto end = text.find('\n', at);
                if (end == std::string::npos)
                    break;
                if (text.compare(at, start.size(), start) == 0)
                    return text.substr(at, end - at);
                at = end + 1;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    PortLock m_lock;
    ScratchFolder m_scratch;
    TestAuthority m_authority;
    std::unique_ptr<TlsFeedServer> m_feed;
    fs::path m_program;
    std::string m_package = make_package(m_scratch.path(), UPDATE_E2E_NEW);
};

TEST_F(UpdateEndToEnd, TheNoticeInstallsTheNewBuildAndItComesBack)
{
    publish(m_package);
    vellmoor::e2e::ShellProcess shell(m_program.string(), {}, m_scratch.path());
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_for_line(shell, "[e2e] loaded 4.4.0", std::chrono::seconds(30))) << shell.stderr_text();
    // The first check is 10 s after start.
    auto notice = wait_for_line(shell, "[e2e] toast: Update ", std::chrono::seconds(40));
    ASSERT_TRUE(notice) << shell.stderr_text();
    EXPECT_EQ(*notice, "[e2e] toast: Update 4.5.0 available");
    ASSERT_TRUE(wait_for_line(shell, "[e2e] pressed", std::chrono::seconds(10))) << shell.stderr_text();

    // The restart keeps the process and its standard error.
    ASSERT_TRUE(wait_for_line(shell, "[e2e] loaded 4.5.0", std::chrono::seconds(60))) << shell.stderr_text();
    EXPECT_EQ(read_file(m_program), read_file(UPDATE_E2E_NEW));
    std::vector<std::string> installed;
    for (const auto& entry : fs::directory_iterator(m_scratch / "install"))
        installed.push_back(entry.path().filename().string());
    EXPECT_EQ(installed, std::vector<std::string> { "vellmoor" });
}

TEST_F(UpdateEndToEnd, ATamperedPackageLeavesTheProgramAsItWas)
{
    std::string tampered = m_package;
    tampered[tampered.size() / 2] ^= 0x01;
    publish(tampered);
    std::string before = read_file(m_program);
    vellmoor::e2e::ShellProcess shell(m_program.string(), {}, m_scratch.path());
    ASSERT_TRUE(shell.started());
    auto failed = wait_for_line(shell, "[e2e] toast: Update failed: ", std::chrono::seconds(60));
    ASSERT_TRUE(failed) << shell.stderr_text();
    EXPECT_EQ(*failed, "[e2e] toast: Update failed: The update's signature does not match its package");
    EXPECT_EQ(read_file(m_program), before);
    EXPECT_EQ(before, read_file(UPDATE_E2E_OLD));
}

}
