#include "app/file_util.h"
#include "http_client.h"
#include "test_process.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

using namespace vellmoor::host_api::testing;
using vellmoor::host_api::read_file;
using vellmoor::host_api::write_file_atomically;

namespace {

// The built program as the console's browser tests start it.
Process host_api(std::vector<std::string> args)
{
    args.insert(args.begin(), HOST_API_BINARY);
    return Process(std::move(args));
}

Process demo_on(const TempDir& state)
{
    return host_api({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() });
}

// The port from the start line; 0 when the program did not start.
unsigned short port_of(Process& api)
{
    std::string line = api.first_line();
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+) ")))
        return 0;
    return static_cast<unsigned short>(std::stoi(m[1]));
}

std::size_t lines_holding(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos;
    return count;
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

TEST(Binary, ComesBackAfterAKillWithWhatItSaved)
{
    TempDir state;
    {
        Process api = demo_on(state);
        unsigned short port = port_of(api);
        ASSERT_NE(port, 0);
        // scratch-vm is in libvirt's "no state"; libvirt could not load its
        // own record of such a snapshot again.
        ASSERT_EQ(post_json(port, "/api/vms/scratch-vm/snapshots", R"({"name":"kept"})").status, 201);
        api.signal(SIGKILL);
        api.wait();
    }
    // What a kill in the middle of a save leaves behind.
    std::ofstream(state / "demo-node.xml.tmp-123456") << "<node><domain";
    std::ofstream(state / "prefs.json.tmp-42") << "{";

    Process again = demo_on(state);
    unsigned short port = port_of(again);
    ASSERT_NE(port, 0) << again.all_stderr();
    EXPECT_NE(get(port, "/api/vms/scratch-vm/snapshots").body.find("\"kept\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(state / "demo-node.xml.tmp-123456"));
    EXPECT_FALSE(std::filesystem::exists(state / "prefs.json.tmp-42"));
    EXPECT_FALSE(std::filesystem::exists(state / "demo-node.xml.refused"));
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(), 0);
}

TEST(Binary, KeepsARefusedSavedFleetAsideAndServesWhatLoads)
{
    TempDir state;
    {
        Process first = demo_on(state);
        ASSERT_NE(port_of(first), 0);
        first.signal(SIGTERM);
        ASSERT_EQ(first.wait(), 0);
    }
    // A snapshot record libvirt refuses, inside one domain of the fleet.
    std::string saved = read_file(state / "demo-node.xml").value_or("");
    auto scratch = saved.find("<name>scratch-vm</name>");
    ASSERT_NE(scratch, std::string::npos);
    saved.insert(saved.find("</domain>", scratch),
        "<test:domainsnapshot><name>bad</name><state>nostate</state><creationTime>1</creationTime><memory snapshot='no'/>"
        "<domain type='test'><name>scratch-vm</name><memory unit='MiB'>1024</memory><vcpu>1</vcpu><os><type>hvm</type></os></domain>"
        "<active>0</active></test:domainsnapshot>");
    ASSERT_TRUE(write_file_atomically(state / "demo-node.xml", saved));

    Process api = demo_on(state);
    unsigned short port = port_of(api);
    ASSERT_NE(port, 0) << api.all_stderr();
    auto list = nlohmann::json::parse(get(port, "/api/vms").body, nullptr, false);
    ASSERT_TRUE(list.is_array());
    EXPECT_GE(list.size(), 20u);
    EXPECT_EQ(get(port, "/api/vms/scratch-vm").status, 200);
    EXPECT_EQ(read_file(state / "demo-node.xml.refused"), saved) << "kept as it was";
    api.signal(SIGTERM);
    EXPECT_EQ(api.wait(), 0);
    std::string log = api.all_stderr();
    EXPECT_EQ(lines_holding(log, "refused"), 1u) << log;
    EXPECT_NE(log.find("left out: scratch-vm's snapshots"), std::string::npos) << log;

    // What was loaded is what is saved now: the next start is a plain one.
    Process next = demo_on(state);
    ASSERT_NE(port_of(next), 0);
    next.signal(SIGTERM);
    EXPECT_EQ(next.wait(), 0);
    EXPECT_EQ(lines_holding(next.all_stderr(), "refused"), 0u);
}
