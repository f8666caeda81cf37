// Reads of the fleet: answered from the last inventory without waiting for
// writes, and refused once libvirt has been away for longer than a grace.

#include "test_host.h"

#include "vm/libvirt_outage.h"

#include <gtest/gtest.h>

#include <future>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;
using nlohmann::json;

TEST(VmReads, AnswerOneRecordWhileAWriteHoldsTheLock)
{
    TestHost host;
    ASSERT_EQ(host.call("GET", "/api/vms").status, 200);
    // The inventory's write lock is held while another thread asks for one VM; a read that waited
    // on the lock would miss the 10-second limit.
    auto write = host.vms->inventory.lock_writes();
    auto answer = std::async(std::launch::async, [&] { return host.call("GET", "/api/vms/web-frontend"); });
    bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A std::async future waits in its destructor, so the lock is released before any assertion
    // can leave the test.
    write.unlock();
    EXPECT_TRUE(answered) << "GET /api/vms/{name} waited for the write lock";
    Response r = answer.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.body)["state"], "running");
}

TEST(VmReads, FindADomainDefinedSinceTheLastRead)
{
    TestHost host;
    ASSERT_EQ(host.call("GET", "/api/vms").status, 200);
    // Defined directly on the hypervisor after the listing, so the lookup must find a domain the
    // last inventory lacks.
    ASSERT_TRUE(host.hv->define("<domain type='test'><name>fresh-vm</name><memory unit='MiB'>256</memory><vcpu>1</vcpu><os><type>hvm</type></os></domain>"));
    EXPECT_EQ(host.vm("fresh-vm")["state"], "shut-off");
    EXPECT_EQ(host.call("GET", "/api/vms/never-was").status, 404);
}

TEST(LibvirtOutageRule, ServesTheLastReadOnlyForAShortGrace)
{
    struct Step {
        long long t;
        enum { Answered, Unreachable, Ask } event;
        bool refused; // only for Ask
    };
    // After the outage at 103, reads are still answered at 103 and 104, refused from 105, and one
    // answer at 201 ends the refusal.
    const Step steps[] = {
        { 0, Step::Ask, false },
        { 100, Step::Answered, false },
        { 103, Step::Unreachable, false },
        { 103, Step::Ask, false }, // a daemon restart is over within seconds
        { 104, Step::Ask, false },
        { 105, Step::Ask, true },
        { 200, Step::Ask, true },
        { 201, Step::Answered, false },
        { 201, Step::Ask, false },
    };
    LibvirtOutage outage;
    for (const Step& s : steps) {
        if (s.event == Step::Answered)
            outage.answered(s.t);
        else if (s.event == Step::Unreachable)
            outage.unreachable(s.t, "libvirt is not reachable: the socket is gone");
        else
            EXPECT_EQ(outage.refusal(s.t).has_value(), s.refused) << "at " << s.t;
    }
    LibvirtOutage never_reached;
    never_reached.unreachable(5, "libvirt is not reachable: no daemon");
    // With no earlier answer there is no grace, and the refusal carries the unreachable message.
    EXPECT_EQ(never_reached.refusal(5), "libvirt is not reachable: no daemon");
}
