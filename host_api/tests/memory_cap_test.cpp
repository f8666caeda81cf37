// The memory policy's cap on every path that makes a VM run.

#include "test_host.h"

#include "vm/memory_cap.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;
using nlohmann::json;

TEST(MemoryCapRule, CountsWhatAnActionAddsToWhatIsHeld)
{
    using Outcome = MemoryCapVerdict::Outcome;
    struct Case {
        std::string what;
        std::string enforcement;
        long long others;
        long long held;
        long long after;
        Outcome outcome;
    };
    const Case cases[] = {
        { "fits", "block", 1000, 0, 1000, Outcome::Fits },
        { "exactly the cap", "block", 3072, 0, 1024, Outcome::Fits },
        { "over, blocked", "block", 3072, 0, 2048, Outcome::Block },
        { "over, warned", "warn", 3072, 0, 2048, Outcome::Warn },
        { "over, no policy", "off", 3072, 0, 2048, Outcome::Fits },
        // Resuming a paused guest adds nothing, even over a lowered cap.
        { "holds it already", "block", 8000, 2048, 2048, Outcome::Fits },
        // A revert to a snapshot with more memory adds the difference.
        { "grows while running", "block", 3072, 1024, 2048, Outcome::Block },
    };
    for (const Case& c : cases) {
        MemoryPolicy policy { 4096, kDefaultHostReserveMb, c.enforcement };
        auto verdict = judge_memory_cap(policy, c.others, c.held, c.after, "starting web1");
        EXPECT_EQ(verdict.outcome, c.outcome) << c.what;
        EXPECT_EQ(verdict.message.empty(), c.outcome == Outcome::Fits) << c.what;
    }
    EXPECT_EQ(judge_memory_cap({ 4096, 0, "block" }, 3072, 0, 2048, "starting web1").message,
        "starting web1 would commit 5120 MiB of VM memory, above the cap of 4096 MiB (memory policy)");
}

TEST(MemoryCapRule, AppliesToARevertThatBringsAGuestBackRunning)
{
    TestHost host;
    ASSERT_EQ(host.call("POST", "/api/vms/web-frontend/destroy").status, 200);
    long long running = host.get_json("/api/host/memory-policy")["running_mb"];
    // web-frontend's "release-4.12" was taken running and holds 2 GiB.
    ASSERT_EQ(host.call("POST", "/api/host/memory-policy", json { { "total_vm_cap_mb", running + 1024 }, { "enforcement", "block" } }.dump()).status, 200);
    Response blocked = host.call("POST", "/api/vms/web-frontend/snapshots/release-4.12/revert");
    EXPECT_EQ(blocked.status, 409) << blocked.body;
    EXPECT_NE(blocked.body.find("reverting web-frontend to snapshot release-4.12 would commit"), std::string::npos) << blocked.body;
    EXPECT_EQ(host.vm("web-frontend")["state"], "shut-off");

    ASSERT_EQ(host.call("POST", "/api/host/memory-policy", R"({"enforcement":"warn"})").status, 200);
    EXPECT_EQ(host.call("POST", "/api/vms/web-frontend/snapshots/release-4.12/revert").status, 204);
    EXPECT_EQ(host.vm("web-frontend")["state"], "running");
}
