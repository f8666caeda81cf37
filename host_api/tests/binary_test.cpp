#include "http_client.h"
#include "test_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <vector>

using namespace vellmoor::host_api::testing;

namespace {

// The built program as the console's browser tests start it.
Process host_api(std::vector<std::string> args)
{
    args.insert(args.begin(), HOST_API_BINARY);
    return Process(std::move(args));
}

}

TEST(Binary, StartsWithOneLineServesAndStopsOnSigterm)
{
    TempDir state;
    Process api = host_api({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() });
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
    Process help = host_api({ "--help" });
    EXPECT_NE(help.first_line().find("Usage: ambrel-onprem-host-api"), std::string::npos);
    EXPECT_EQ(help.wait(), 0);

    Process bad = host_api({ "--listen", "0.0.0.0:8765" });
    EXPECT_EQ(bad.wait(), 2);
    EXPECT_NE(bad.all_stderr().find("--allow-remote"), std::string::npos);

    TempDir state;
    Process busy_port_holder = host_api({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() });
    std::string line = busy_port_holder.first_line();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(":(\\d+) ")));
    TempDir other;
    Process second = host_api({ "--demo", "--listen", "127.0.0.1:" + m[1].str(), "--state-dir", other.path().string() });
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.all_stderr().find("cannot listen"), std::string::npos);
}
