// Two libvirt connections at once (the system's and the user's session),
// stood in for by two of the test driver's in-process nodes.

#include "test_host.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;
using nlohmann::json;

namespace {

// Each domain gets the same memory, vCPU, OS type and run state, so the nodes differ only in
// domain names and titles.
std::string node_with(const std::vector<std::pair<std::string, std::string>>& domains)
{
    std::string xml = "<node xmlns:test='http://libvirt.org/schemas/domain/test/1.0'>";
    for (auto& [name, title] : domains)
        xml += "<domain type='test'><name>" + name + "</name><title>" + title
            + "</title><memory unit='MiB'>256</memory><vcpu>1</vcpu><os><type>hvm</type></os><test:runstate>5</test:runstate></domain>";
    return xml + "</node>";
}

class TwoConnections : public ::testing::Test {
protected:
    // Each std::ofstream is a temporary, so it is flushed and closed at the end of its statement,
    // before the URIs are built. Both nodes define shared-name with different titles, to show
    // which connection wins the clash.
    TwoConnections()
    {
        std::ofstream(dir / "system.xml") << node_with({ { "shared-name", "on the system" }, { "only-system", "" } });
        std::ofstream(dir / "session.xml") << node_with({ { "shared-name", "in the session" }, { "tpl-session", "[template] Session base" } });
        system_uri = "test://" + (dir / "system.xml").string();
        session_uri = "test://" + (dir / "session.xml").string();
    }

    TempDir dir;
    std::string system_uri;
    std::string session_uri;
};

}

TEST_F(TwoConnections, ListsBothAndTheFirstWinsANameClash)
{
    std::string error;
    // The system URI comes first in the list, and the test expects its shared-name to be the one
    // listed.
    auto hv = Hypervisor::connect({ system_uri, session_uri }, &error);
    ASSERT_EQ(error, "");
    auto all = hv->list_domains();
    ASSERT_TRUE(all);
    std::map<std::string, DomainFacts> by_name;
    for (auto& f : *all)
        EXPECT_TRUE(by_name.emplace(f.name, f).second) << f.name << " listed twice";
    // Three names from four domains: shared-name is listed once.
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name["shared-name"].title, "on the system");
    EXPECT_EQ(by_name["shared-name"].connection, system_uri);
    EXPECT_EQ(by_name["tpl-session"].connection, session_uri);
    EXPECT_EQ(*hv->connection_of("shared-name"), system_uri);

    // Acting on a session domain acts in the session.
    ASSERT_TRUE(hv->start("tpl-session"));
    EXPECT_EQ(hv->domain("tpl-session")->state, VmState::Running);
    // A definition lands where it is asked to.
    ASSERT_TRUE(hv->define("<domain type='test'><name>beside</name><memory unit='MiB'>256</memory><vcpu>1</vcpu><os><type>hvm</type></os></domain>", session_uri));
    EXPECT_EQ(*hv->connection_of("beside"), session_uri);
    EXPECT_TRUE(*hv->exists("beside"));
}

TEST_F(TwoConnections, ShowsTheSessionsRecordsWithTheirOwnUri)
{
    std::string error;
    auto hv = Hypervisor::connect({ system_uri, session_uri }, &error);
    UsageBoard usage;
    VmService vms(*hv, usage, {});
    auto record = vms.inventory.get("tpl-session");
    ASSERT_TRUE(record);
    // The record is compared with canonical_uri of the session URI, not with the string that was
    // passed to connect.
    EXPECT_EQ((*record)["uri"], hv->canonical_uri(session_uri));
    EXPECT_EQ((*record)["is_template"], true);
    auto templates = vms.provisioning.templates();
    ASSERT_TRUE(templates);
    ASSERT_EQ(templates->size(), 1u);
    EXPECT_EQ((*templates)[0]["source_vm"], "tpl-session");
    // A new VM may not take a name either connection uses.
    std::ofstream(dir / "image.qcow2") << "QFI\xfb";
    // The import is named like the session's template, so it is refused with 409 even though only
    // the session holds that name.
    auto clash = vms.provisioning.import_image({ "tpl-session", (dir / "image.qcow2").string(), 1024, 1, "generic", "", "" });
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().status, 409) << clash.error().message;
}

TEST_F(TwoConnections, OnlyTheMainOneIsNeeded)
{
    std::string error;
    // A missing session node gives no error, and the listing holds just the system node's two
    // domains.
    auto without_session = Hypervisor::connect({ system_uri, "test:///nonexistent/session.xml" }, &error);
    EXPECT_EQ(error, "") << "a session that is not there is no error";
    auto listed = without_session->list_domains();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2u);

    // A missing main connection sets an error, yet a Hypervisor is still returned and it answers
    // with Unavailable.
    auto without_system = Hypervisor::connect({ "test:///nonexistent/system.xml", session_uri }, &error);
    EXPECT_NE(error, "");
    auto refused = without_system->list_domains();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HypervisorError::Kind::Unavailable);
    // A domain it cannot rule out is not "not found" but unreachable.
    auto unknown = without_system->domain("only-system");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, HypervisorError::Kind::Unavailable);
    // A name that the session node holds is still found.
    EXPECT_TRUE(without_system->domain("tpl-session"));
}
