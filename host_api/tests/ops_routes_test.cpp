/*
 * Drives the host's HTTP routes through an in-process TestHost and checks its answers. The routes
 * covered are cloud accounts, mobile Wi-Fi share requests, the per-client rate limiter, the device
 * inventory collector and the health endpoints, plus the UTC text helpers. Requests go through
 * host.call or host.get_json, and state written by the routes is read back through host.sandbox.
 * Several checks move host.now by hand across a boundary, such as the collector's 300-second
 * period or the limiter's three-second refill.
 */
#include "mobile/rate_limiter.h"
#include "sandbox/utc_time.h"
#include "test_host.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;
using json = nlohmann::json;

namespace {

// A token of the accepted shape, a fixed prefix followed by 64 characters; the test later checks
// that no answer or saved state contains it.
const std::string kToken = "dop_v1_" + std::string(64, 'c');

// Collects the names of fleet VMs whose provider_account equals account; an entry without that
// field counts as the empty account.
json names_of(const json& vms, const std::string& account)
{
    json out = json::array();
    for (auto& v : vms)
        if (v.value("provider_account", "") == account)
            out.push_back(v["name"]);
    return out;
}

// Builds a valid share request for role. A scanner request names a provider device and carries a
// note, while a provider request sets provider_device to null, which validation requires.
json share(const std::string& role, const std::string& device, const std::string& ssid)
{
    json body {
        { "device_name", device },
        { "ssid", ssid },
        { "source_host", role == "scanner" ? "iPhone" : "Armor 27T Pro" },
        { "target_host", "GL-XE3000" },
        { "mesh_node", "VELLMOOR-NETWORKING-001" },
        { "request_role", role },
        { "provider_device", role == "scanner" ? json("Android Thermal") : json(nullptr) },
        { "connection_state", "wifi, 12 Mbps" },
        { "signal_label", "online" },
    };
    if (role == "scanner")
        body["note"] = "iPhone scan request; Android Thermal remains the internet provider.";
    return body;
}

}

TEST(CloudRoutes, AddAndRemoveAnAccountWithItsInstancesInTheFleet)
{
    TestHost host;
    json accounts = host.get_json("/api/clouds/accounts");
    // The fixture seeds two accounts: the first holds one instance and the second is marked
    // unmanaged.
    EXPECT_EQ(accounts["providers"], json::array({ "digitalocean", "aws" }));
    ASSERT_EQ(accounts["accounts"].size(), 2u);
    EXPECT_EQ(accounts["accounts"][0]["instances"], 1);
    EXPECT_EQ(accounts["accounts"][1]["managed"], false);
    EXPECT_EQ(names_of(host.get_json("/api/vms"), "fennaworks-do"), json::array({ "do-edge-ams3" }));

    EXPECT_EQ(host.get_json("/api/clouds/health")["instances"], 2);
    // A token of the wrong shape is answered with ok false in a normal body, while a body with no
    // token at all gets 400.
    json rejected = json::parse(host.call("POST", "/api/clouds/validate", R"({"token": "not-a-do-token"})").body);
    EXPECT_EQ(rejected, (json { { "ok", false }, { "error", "unauthorized" } }));
    json valid = json::parse(host.call("POST", "/api/clouds/validate", json { { "token", kToken } }.dump()).body);
    EXPECT_EQ(valid["ok"], true);
    EXPECT_GE(valid["droplets"].get<int>(), 1);
    EXPECT_EQ(host.call("POST", "/api/clouds/validate", "{}").status, 400);

    struct Bad {
        json body;
        int status;
    };
    // Each body is refused: no token, a malformed token, a non-string label or a relative ssh_key
    // path gives 400. A label that matches an existing one apart from letter case gives 409.
    const Bad bad[] = {
        { { { "label", "staging" } }, 400 },
        { { { "label", "staging" }, { "token", "wrong" } }, 400 },
        { { { "label", 7 }, { "token", kToken } }, 400 },
        { { { "label", "FennaWorks-DO" }, { "token", kToken } }, 409 },
        { { { "label", "staging" }, { "token", kToken }, { "ssh_key", "relative/key" } }, 400 },
    };
    for (const Bad& b : bad)
        EXPECT_EQ(host.call("POST", "/api/clouds/accounts", b.body.dump()).status, b.status) << b.body.dump();

    // An empty ssh_user is accepted and read back as root, and a key path under ~ is accepted
    // where the relative one above was not.
    Response added = host.call("POST", "/api/clouds/accounts",
        json { { "label", "staging" }, { "token", kToken }, { "ssh_user", "" }, { "ssh_key", "~/.ssh/id_ed25519" } }.dump());
    ASSERT_EQ(added.status, 201) << added.body;
    json answer = json::parse(added.body);
    EXPECT_EQ(answer["label"], "staging");
    const int droplets = answer["droplets"];

    // The new droplets are in the fleet at once, under their account.
    json vms = host.get_json("/api/vms");
    EXPECT_EQ(names_of(vms, "staging").size(), static_cast<std::size_t>(droplets));
    // The new account is appended after the two seeded ones, so it sits at index 2.
    json staging = host.get_json("/api/clouds/accounts")["accounts"][2];
    EXPECT_EQ(staging["label"], "staging");
    EXPECT_EQ(staging["ssh_user"], "root");
    EXPECT_EQ(staging["ssh_key_present"], true);
    EXPECT_EQ(staging["instances"], droplets);
    // Its resource logs start once the account has been there a minute.
    auto logs = [&] {
        json states = json::array();
        const json cyber = host.get_json("/api/clouds/cyber");
        for (auto& a : cyber["assets"])
            if (a["account"] == "staging" && a.contains("public_ip"))
                states.push_back(a["resource_logs"]);
        return states;
    };
    EXPECT_EQ(logs()[0], "pending");
    // Moving the clock 61 seconds puts the account just past one minute, and refresh recomputes
    // the asset states that logs reads.
    host.now += 61;
    host.clouds.refresh();
    EXPECT_EQ(logs()[0], "streaming");

    // No answer ever carries the token or the key path.
    for (const char* path : { "/api/clouds/accounts", "/api/clouds/cyber", "/api/clouds/health", "/api/vms" }) {
        std::string body = host.call("GET", path).body;
        EXPECT_EQ(body.find(kToken), std::string::npos) << path;
        EXPECT_EQ(body.find("id_ed25519"), std::string::npos) << path;
    }
    // The saved sandbox state must be free of the token too, not only the HTTP answers.
    EXPECT_EQ(host.sandbox.get("clouds").dump().find(kToken), std::string::npos);

    // An existing account that may not be deleted gives 409 and an unknown label gives 404. The
    // added account gives 204, after which its droplets leave the fleet and the list is back to
    // two.
    EXPECT_EQ(host.call("DELETE", "/api/clouds/accounts/fennaworks-aws").status, 409);
    EXPECT_EQ(host.call("DELETE", "/api/clouds/accounts/nobody").status, 404);
    EXPECT_EQ(host.call("DELETE", "/api/clouds/accounts/staging").status, 204);
    EXPECT_TRUE(names_of(host.get_json("/api/vms"), "staging").empty());
    EXPECT_EQ(host.get_json("/api/clouds/accounts")["accounts"].size(), 2u);
}

TEST(MobileRoutes, ShareRequestsAreCheckedDecidedAndKept)
{
    TestHost host;
    struct Bad {
        std::string field;
        json value;
    };
    // Each entry breaks one field of an otherwise valid provider request, and the 400 answer must
    // name that field. The limits shown are device_name of 1 to 64 non-blank characters, ssid of
    // at most 32 characters with no line break, and note of at most 200.
    const Bad bad[] = {
        { "device_name", "" },
        { "device_name", "   " },
        { "device_name", std::string(65, 'x') },
        { "ssid", std::string(33, 's') },
        { "ssid", "line\nbreak" },
        { "request_role", "admin" },
        { "source_host", "Pixel" },
        { "target_host", "another-router" },
        { "mesh_node", "VELLMOOR-NETWORKING-002" },
        { "signal_label", "great" },
        { "provider_device", "Android Thermal" }, // the provider role names no provider
        { "connection_state", 5 },
        { "note", std::string(201, 'n') },
    };
    for (const Bad& b : bad) {
        json body = share("provider", "Android Thermal", "Vellmoor-Field");
        body[b.field] = b.value;
        Response r = host.call("POST", "/api/mobile/wifi-share-requests", body.dump());
        EXPECT_EQ(r.status, 400) << b.field << " " << b.value.dump();
        EXPECT_NE(r.body.find(b.field), std::string::npos) << r.body;
    }
    json scanner_without_provider = share("scanner", "Operator iPhone", "Vellmoor-Field");
    // A scanner request must name a provider device and must come from the scanner's source host.
    scanner_without_provider.erase("provider_device");
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", scanner_without_provider.dump()).status, 400);
    json scanner_as_android = share("scanner", "Operator iPhone", "Vellmoor-Field");
    scanner_as_android["source_host"] = "Armor 27T Pro";
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", scanner_as_android.dump()).status, 400);

    struct Case {
        std::string role;
        std::string device;
        std::string ssid;
        std::string status;
    };
    // The same provider device is approved on one SSID and denied on another. A different scanner
    // device on an approving SSID stays pending, and a device name padded with blanks is still
    // approved.
    const Case cases[] = {
        { "provider", "Android Thermal", "Vellmoor-Field", "approved" },
        { "scanner", " Operator iPhone ", "Vellmoor-Ops", "approved" },
        { "provider", "Android Thermal", "CoffeeShop", "denied" },
        { "scanner", "Visitor iPhone", "Vellmoor-Field", "pending" },
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        Response r = host.call("POST", "/api/mobile/wifi-share-requests", share(c.role, c.device, c.ssid).dump(), "10.0.0.9");
        ASSERT_EQ(r.status, 200) << r.body;
        json decision = json::parse(r.body);
        EXPECT_EQ(decision["status"], c.status) << c.device << " " << c.ssid;
        EXPECT_FALSE(decision["detail"].get<std::string>().empty());
        EXPECT_EQ(decision["audit_timestamp"], utc_text(host.now));
        ids.push_back(decision["id"]);
    }
    // Ids are sequential with six zero-padded digits, one per accepted request, in arrival order.
    EXPECT_EQ(ids, (std::vector<std::string> { "wsr-000001", "wsr-000002", "wsr-000003", "wsr-000004" }));

    // Kept for the operator, newest first, with who asked.
    json kept = host.get_json("/api/mobile/wifi-share-requests")["requests"];
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0]["id"], "wsr-000004");
    EXPECT_EQ(kept[0]["client"], "10.0.0.9");
    EXPECT_EQ(kept[0]["request"]["device_name"], "Visitor iPhone");
    EXPECT_EQ(kept[2]["request"]["device_name"], "Operator iPhone"); // blanks at the ends dropped
    EXPECT_EQ(kept[3]["request"]["provider_device"], nullptr);
}

TEST(MobileRoutes, ShareRequestsAreLimitedPerClient)
{
    TestHost host;
    std::string body = share("provider", "Android Thermal", "Vellmoor-Field").dump();
    // Twenty requests from one client use up its burst, and the next one is refused with
    // Retry-After 3.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", body, "10.0.0.1").status, 200) << i;
    Response refused = host.call("POST", "/api/mobile/wifi-share-requests", body, "10.0.0.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(*refused.header("Retry-After"), "3");
    // Malformed requests count too, so a client cannot probe without limit.
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", "{}", "10.0.0.1").status, 429);
    // Another client has its own bucket, so the first client's limit does not touch it.
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", body, "10.0.0.2").status, 200);
    // After three seconds exactly one token has come back, so one request passes and the next is
    // refused.
    host.now += 3;
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", body, "10.0.0.1").status, 200);
    EXPECT_EQ(host.call("POST", "/api/mobile/wifi-share-requests", body, "10.0.0.1").status, 429);
    // 22 requests are kept: 20 from the first client, one from the other client and one after the
    // wait. Refused and malformed requests are not stored.
    EXPECT_EQ(host.get_json("/api/mobile/wifi-share-requests")["requests"].size(), 22u);
}

TEST(RateLimiter, RefillsABurstOverItsPeriod)
{
    // At 20 per 60 seconds a token comes back every 3 seconds, hence retry_after 3 once the bucket
    // is empty.
    RateLimiter limiter(20, 60, 3);
    struct Step {
        std::string client;
        double at;
        bool allowed;
        long long retry_after;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 20; ++i)
        steps.push_back({ "a", 0, true, 0 });
    steps.push_back({ "a", 0, false, 3 });
    // At 1.5 s half a token has come back, and the remaining 1.5 s wait is rounded up to 2.
    steps.push_back({ "a", 1.5, false, 2 });
    // At 3 s a whole token has refilled, which allows one request.
    steps.push_back({ "a", 3, true, 0 });
    steps.push_back({ "a", 2, false, 3 }); // a clock that steps back refills nothing
    steps.push_back({ "b", 3, true, 0 });
    for (const Step& s : steps) {
        auto v = limiter.take(s.client, s.at);
        EXPECT_EQ(v.allowed, s.allowed) << s.client << " at " << s.at;
        EXPECT_EQ(v.retry_after_s, s.retry_after) << s.client << " at " << s.at;
    }
    // Past its size the table makes room instead of refusing new clients.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(limiter.take("flood-" + std::to_string(i), 4).allowed) << i;
}

TEST(SignalsRoutes, TheInventoryMovesOnWithTheCollectorsRuns)
{
    TestHost host;
    json first = host.get_json("/api/cyber/device-inventory");
    EXPECT_EQ(first["available"], true);
    for (const char* f : { "summary", "namespaces", "runs", "devices", "observations" })
        EXPECT_TRUE(first.contains(f)) << f;
    EXPECT_EQ(first["summary"]["devices"], first["devices"].size());
    // The seeded runs are old: reading the inventory ran the collector once.
    EXPECT_EQ(first["runs"][0]["started_utc"], utc_text(host.now));
    EXPECT_EQ(first["summary"]["runs"], 4);
    // Namespaces with the most devices first; devices last seen first.
    EXPECT_EQ(first["namespaces"][0], (json { { "namespace", "lan" }, { "devices", 5 } }));
    for (std::size_t i = 1; i < first["devices"].size(); ++i)
        EXPECT_GE(first["devices"][i - 1]["last_seen_utc"].get<std::string>(), first["devices"][i]["last_seen_utc"].get<std::string>());
    EXPECT_EQ(first["observations"][0]["observed_utc"], utc_text(host.now));

    // 299 seconds later the summary is unchanged. One more second reaches the 300-second period,
    // and a fifth run is recorded with the next id and more observations.
    host.now += 299;
    EXPECT_EQ(host.get_json("/api/cyber/device-inventory")["summary"], first["summary"]);
    host.now += 1;
    json next = host.get_json("/api/cyber/device-inventory");
    EXPECT_EQ(next["summary"]["runs"], 5);
    EXPECT_GT(next["summary"]["observations"].get<int>(), first["summary"]["observations"].get<int>());
    EXPECT_EQ(next["runs"][0]["id"], first["runs"][0]["id"].get<int>() + 1);
    // The collector's state is the sandbox's, so it survives a restart.
    EXPECT_EQ(host.sandbox.get("device_inventory")["runs"][0]["started_utc"], utc_text(host.now));
}

TEST(HealthRoutes, TheModelsCacheFillsUpAndThePowerSeedStays)
{
    TestHost host;
    // Free disk on the models status drops by one point after 900 seconds of test clock.
    double free = host.get_json("/api/models/status")["disk_free_pct"];
    host.now += 900;
    EXPECT_EQ(host.get_json("/api/models/status")["disk_free_pct"], free - 1);
    EXPECT_FALSE(host.get_json("/api/models/status").contains("drift_at"));

    // The power health answer is exactly the sandbox's power seed.
    EXPECT_EQ(host.get_json("/api/power/health"), host.sandbox.get("power"));
}

TEST(UtcTime, WritesAndReadsTheSameShape)
{
    // The text form is YYYY-MM-DDTHH:MM:SSZ. Parsing returns the seconds it was printed from and
    // refuses a space separator, a missing Z, unpadded fields and non-digits.
    EXPECT_EQ(utc_text(1735787045), "2025-01-02T03:04:05Z");
    EXPECT_EQ(parse_utc_text("2025-01-02T03:04:05Z"), 1735787045);
    for (const char* bad : { "", "2025-01-02 03:04:05Z", "2025-01-02T03:04:05", "2025-1-02T03:04:05Z", "2025-01-02T03:04:0xZ" })
        EXPECT_FALSE(parse_utc_text(bad)) << bad;
}
