// The demo's saved fleet: what libvirt refuses to load again, and what is
// kept of it.

#include "test_host.h"

#include "vm/demo_node_salvage.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;

TEST(DemoNodeSalvage, KeepsWhatLibvirtTakesDomainByDomain)
{
    const std::string node = "<node xmlns:test='http://libvirt.org/schemas/domain/test/1.0'><network><name>n</name></network>"
                             "<domain type='test'><name>fine</name></domain>"
                             "<domain type='test'><name>with-bad-snapshot</name><test:domainsnapshot><name>broken-snap</name></test:domainsnapshot></domain>"
                             "<domain type='test'><name>broken-vm</name></domain>"
                             "</node>";
    auto libvirt = [](const std::string& text) { return text.find("broken-") == std::string::npos; };
    auto salvaged = salvage_demo_node(node, libvirt);
    ASSERT_TRUE(salvaged);
    EXPECT_EQ(salvaged->domains_kept, 2);
    EXPECT_EQ(salvaged->domains_total, 3);
    EXPECT_EQ(salvaged->left_out, (std::vector<std::string> { "with-bad-snapshot's snapshots", "broken-vm" }));
    EXPECT_NE(salvaged->text.find("<name>fine</name>"), std::string::npos);
    EXPECT_NE(salvaged->text.find("<name>with-bad-snapshot</name>"), std::string::npos);
    EXPECT_NE(salvaged->text.find("<network>"), std::string::npos);

    EXPECT_FALSE(salvage_demo_node(node, [](const std::string&) { return false; }));
    EXPECT_FALSE(salvage_demo_node("not xml", libvirt));
}

TEST(DemoPersistence, SavesASnapshotOfANoStateVmSoThatItLoadsAgain)
{
    TestHost host;
    ASSERT_EQ(host.vm("scratch-vm")["state"], "no-state");
    ASSERT_EQ(host.call("POST", "/api/vms/scratch-vm/snapshots", R"({"name":"kept"})").status, 201);

    auto node = prepare_demo_node(host.dir.path(), host.now + 1000);
    ASSERT_TRUE(node);
    std::string error;
    auto hv = Hypervisor::connect(node->uri, &error);
    ASSERT_EQ(error, "");
    auto snaps = hv->snapshots("scratch-vm");
    ASSERT_TRUE(snaps);
    ASSERT_EQ(snaps->size(), 1u);
    EXPECT_EQ(snaps->front().name, "kept");
    EXPECT_FALSE(std::filesystem::exists(host.node.file.string() + ".refused"));
}
