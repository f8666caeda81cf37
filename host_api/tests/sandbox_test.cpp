#include "app/file_util.h"
#include "sandbox/sandbox_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;

TEST(SandboxStore, StartsFromTheSeedAndKeepsWrites)
{
    TempDir dir;
    auto file = dir / "sandbox.json";
    {
        SandboxStore store(file, R"({"alerts": {"dot": "green"}, "dns": {"state": "ok"}})");
        EXPECT_EQ(store.get("alerts")["dot"], "green");
        EXPECT_TRUE(store.get("missing").is_null());
        auto updated = store.update("alerts", [](nlohmann::json& v) { v["dot"] = "red"; });
        ASSERT_TRUE(updated);
        EXPECT_EQ((*updated)["dot"], "red");
    }
    // A later seed with a new key: saved values win, the new key appears.
    SandboxStore reopened(file, R"({"alerts": {"dot": "green"}, "dns": {"state": "ok"}, "derp": {"dot": "green"}})");
    EXPECT_EQ(reopened.get("alerts")["dot"], "red");
    EXPECT_EQ(reopened.get("derp")["dot"], "green");
}

TEST(SandboxStore, SetsADamagedFileAsideAndFailsWritesWithoutChangingState)
{
    TempDir dir;
    std::ofstream(dir / "sandbox.json") << "{ broken";
    SandboxStore store(dir / "sandbox.json", R"({"alerts": {"dot": "green"}})");
    EXPECT_EQ(store.get("alerts")["dot"], "green");
    EXPECT_TRUE(std::filesystem::exists(dir / "sandbox.json.damaged"));

    SandboxStore unwritable(dir / "no-such-dir" / "sandbox.json", R"({"alerts": {"dot": "green"}})");
    auto failed = unwritable.update("alerts", [](nlohmann::json& v) { v["dot"] = "red"; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(unwritable.get("alerts")["dot"], "green");
}

TEST(SandboxStore, BundledSeedCoversEveryHealthRead)
{
    SandboxStore store({}, sandbox_seed());
    for (const char* key : { "dns", "cyber", "mesh", "clouds", "derp", "telemetry", "models", "security", "alerts_agent", "sidecar", "fleet_extras" })
        EXPECT_FALSE(store.get(key).is_null()) << key;
}
