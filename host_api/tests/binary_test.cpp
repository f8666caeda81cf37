#include "http_client.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <vector>

extern char** environ;

using namespace vellmoor::host_api::testing;

namespace {

// The built program as the console's browser tests start it.
class Process {
public:
    explicit Process(std::vector<std::string> args)
    {
        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), HOST_API_BINARY);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Process()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The first line on standard output, within a generous deadline.
    std::string first_line()
    {
        std::string line;
        char c;
        while (line.empty() || line.back() != '\n') {
            pollfd pfd { m_out, POLLIN, 0 };
            if (::poll(&pfd, 1, 20000) <= 0 || ::read(m_out, &c, 1) != 1)
                break;
            line += c;
        }
        return line;
    }

    std::string all_stderr()
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_err, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int sig) { ::kill(m_pid, sig); }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

}

TEST(Binary, StartsWithOneLineServesAndStopsOnSigterm)
{
    TempDir state;
    Process api({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() });
    std::string line = api.first_line();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+) \\(libvirt (\\S+), state (.+)\\)"))) << line;
    unsigned short port = static_cast<unsigned short>(std::stoi(m[1]));
    EXPECT_EQ(m[2].str().rfind("test:///", 0), 0u);
    EXPECT_EQ(m[3].str(), state.path().string());

    EXPECT_EQ(get(port, "/api/vms").status, 200);
    api.signal(SIGTERM);
    EXPECT_EQ(api.wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(state / "metrics.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(state / "demo-node.xml"));
}

TEST(Binary, ExplainsItselfAndRefusesBadArguments)
{
    Process help({ "--help" });
    EXPECT_NE(help.first_line().find("Usage: ambrel-onprem-host-api"), std::string::npos);
    EXPECT_EQ(help.wait(), 0);

    Process bad({ "--listen", "0.0.0.0:8765" });
    EXPECT_EQ(bad.wait(), 2);
    EXPECT_NE(bad.all_stderr().find("--allow-remote"), std::string::npos);

    TempDir state;
    Process busy_port_holder({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() });
    std::string line = busy_port_holder.first_line();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(":(\\d+) ")));
    TempDir other;
    Process second({ "--demo", "--listen", "127.0.0.1:" + m[1].str(), "--state-dir", other.path().string() });
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.all_stderr().find("cannot listen"), std::string::npos);
}
