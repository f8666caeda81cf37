/*
 * Tests the telemetry series and health routes and the alert routes through TestHost, moving its
 * clock now forward by hand. It then tests the log store and alerts agent clients, whose calls go
 * through a ControlServerTransport that FakeService answers from a table of URL prefixes.
 * SandboxAlertsAgent is run over a SandboxStore file in a TempDir, which is reopened to show that
 * subscriptions are kept. The last test writes host-api.json and checks which URLs and collectors
 * read_host_config keeps.
 */
#include "alerts/alerts_agent_client.h"
#include "app/host_config.h"
#include "sandbox/sandbox_alerts_agent.h"
#include "sandbox/sandbox_store.h"
#include "sandbox/utc_time.h"
#include "telemetry/log_store_client.h"
#include "telemetry/series_window.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;
using vellmoor::host_api::testing::TestHost;
using json = nlohmann::json;

namespace {

// Both values go in as decimal text with no checks, so any refusal comes from the route itself.
std::string series_path(long long window, long long step)
{
    return "/api/telemetry/series?window_sec=" + std::to_string(window) + "&step_sec=" + std::to_string(step);
}

// Checks the status, then parses the body without throwing, so a body that is not JSON gives a
// discarded json value instead of aborting the test.
json subscribe(TestHost& host, const std::string& device, const json& ids, int expected = 200)
{
    Response r = host.call("POST", "/api/alerts/subscribe", json { { "device_id", device }, { "alert_ids", ids } }.dump());
    EXPECT_EQ(r.status, expected) << r.body;
    return json::parse(r.body, nullptr, false);
}

// Returns the first entry with that device_id, or a null json when no entry has it.
json device(const json& devices, const std::string& id)
{
    for (auto& d : devices["devices"])
        if (d["device_id"] == id)
            return d;
    return nullptr;
}

// A transport that answers from a table of URLs and records what was asked.
struct FakeService {
    // Keyed by URL prefix. The longest prefix that starts the called URL wins, so the hits URL
    // with a start parameter is chosen over the bare hits entry.
    std::map<std::string, ControlServerReply> replies;
    // Every call in the order it was made, including calls that failed, so tests can check the
    // timeouts and the body of the last call.
    std::vector<ControlServerCall> calls;
    ControlServerTransport transport()
    {
        // The returned function holds a pointer to this FakeService, so the FakeService must
        // outlive every client given this transport.
        return [this](const ControlServerCall& call) -> std::expected<ControlServerReply, std::string> {
            calls.push_back(call);
            const ControlServerReply* best = nullptr;
            std::size_t longest = 0;
            for (auto& [prefix, reply] : replies)
                if (call.url.starts_with(prefix) && prefix.size() >= longest) {
                    best = &reply;
                    longest = prefix.size();
                }
            // A URL with no matching prefix comes back as a transport failure, which the clients
            // report as down, offline or unavailable.
            if (!best)
                return std::unexpected(std::string("Connection refused"));
            return *best;
        };
    }
};

}

TEST(TelemetrySeries, EveryWindowOfThePageAnswersAtMost500PointsPerKind)
{
    TestHost host;
    struct Case {
        long long window, step;
    };
    // The page's windows, and steps far finer than any window needs.
    for (Case c : { Case { 3600, 60 }, Case { 21600, 300 }, Case { 86400, 900 }, Case { 604800, 3600 }, Case { 2592000, 21600 },
             Case { 7776000, 86400 }, Case { 15552000, 172800 }, Case { 31536000, 345600 }, Case { 31536000, 1 }, Case { 86400, 1 },
             Case { 3600, 1 } }) {
        std::string row = std::to_string(c.window) + "/" + std::to_string(c.step);
        json answer = host.get_json(series_path(c.window, c.step));
        ASSERT_TRUE(answer["series"].is_object()) << row;
        // For each kind, the points follow one another at exactly the answered step. That step may
        // be coarser than the one asked for; for example, 31536000/1 must widen so the window fits
        // in 500 points.
        for (const char* kind : kSeriesKinds) {
            const json& points = answer["series"][kind];
            ASSERT_TRUE(points.is_array()) << row << " " << kind;
            EXPECT_LE(points.size(), 500u) << row << " " << kind;
            EXPECT_FALSE(points.empty()) << row << " " << kind;
            // The step is read from the answer, not the request, because a step too fine for the
            // window is widened.
            long long step = answer["step_sec"];
            EXPECT_GE(step, c.step) << row;
            for (std::size_t i = 0; i < points.size(); ++i) {
                long long t = points[i][0];
                // Every point's time lies in the window that ends at the host's clock, and every
                // count is zero or more.
                EXPECT_GE(t, host.now - c.window) << row;
                EXPECT_LE(t, host.now) << row;
                EXPECT_GE(points[i][1].get<long long>(), 0) << row;
                if (i > 0) {
                    EXPECT_EQ(t - points[i - 1][0].get<long long>(), step) << row;
                }
            }
        }
    }
}

TEST(TelemetrySeries, PointsKeepTheirCountsWhileTheNewestBucketFillsAndTheStoreKeeps120Days)
{
    TestHost host;
    json before = host.get_json(series_path(3600, 60))["series"]["telemetry"];
    // Thirty seconds later the same 60 buckets come back, and only the newest one is still
    // filling.
    host.now += 30;
    json after = host.get_json(series_path(3600, 60))["series"]["telemetry"];
    ASSERT_EQ(before.size(), 60u);
    ASSERT_EQ(after.size(), 60u);
    // Whole buckets do not change between reads; the one still filling grows.
    for (std::size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]);
    // The newest bucket keeps its start time and can only gain counts.
    EXPECT_EQ(before.back()[0], after.back()[0]);
    EXPECT_LE(before.back()[1].get<long long>(), after.back()[1].get<long long>());
    // A year's window starts before the store's retention: its oldest
    // point is no older than 120 days.
    json year = host.get_json(series_path(31536000, 345600))["series"]["network"];
    ASSERT_FALSE(year.empty());
    // 120 * 86400 seconds is the store's 120 days, so no point of the year window can come before
    // it.
    EXPECT_GE(year[0][0].get<long long>(), host.now - 120 * 86400);
}

TEST(TelemetrySeries, BadParametersAreRefusedNamingTheField)
{
    TestHost host;
    struct Case {
        const char* query;
        const char* field;
    };
    // Missing, non-integer, non-positive, too short (59 s), too large, decimal, exponent,
    // overflowing, and a step larger than the window are all refused with 400. The message names
    // the wrong field; when both fields are missing, it names window_sec.
    for (Case c : { Case { "", "window_sec" }, Case { "window_sec=3600", "step_sec" }, Case { "window_sec=abc&step_sec=60", "window_sec" },
             Case { "window_sec=3600&step_sec=-5", "step_sec" }, Case { "window_sec=3600&step_sec=0", "step_sec" },
             Case { "window_sec=59&step_sec=1", "window_sec" }, Case { "window_sec=99999999999&step_sec=60", "window_sec" },
             Case { "window_sec=3600&step_sec=7200", "step_sec" }, Case { "window_sec=3600.5&step_sec=60", "window_sec" },
             Case { "window_sec=1e4&step_sec=60", "window_sec" }, Case { "window_sec=99999999999999999999999&step_sec=60", "window_sec" } }) {
        Response r = host.call("GET", std::string("/api/telemetry/series?") + c.query);
        EXPECT_EQ(r.status, 400) << c.query;
        EXPECT_NE(r.body.find(c.field), std::string::npos) << c.query << ": " << r.body;
    }
}

TEST(TelemetrySeries, BucketsAreAlignedToTheStepAndNeverMoreThanTheCap)
{
    // A window exactly 500 steps long gives 500 buckets, whether or not
    // now falls on a step.
    for (long long now : { 1'800'000'000LL, 1'800'000'030LL }) {
        // With a 30000 s window and a 60 s step there are 30000 / 60 = 500 buckets. The last
        // starts at now rounded down to the step, so 1'800'000'030 becomes 1'800'000'000, and the
        // first starts strictly after now - 30000.
        auto starts = bucket_starts({ 30000, 60 }, now);
        ASSERT_EQ(starts.size(), 500u) << now;
        EXPECT_EQ(starts.back(), 1'800'000'000);
        EXPECT_GT(starts.front(), now - 30000);
    }
    // A one-second step over 31536000 seconds is widened to 31536000 / 500 = 63072, which divides
    // exactly.
    auto widened = read_series_window("31536000", "1");
    ASSERT_TRUE(widened);
    EXPECT_EQ(widened->step_sec, 63072);
}

TEST(TelemetryHealth, ACollectorGoesQuietForAWhileAndTheDiskFillsUntilRetentionFreesIt)
{
    TestHost host;
    host.now = 1'800'000'000 - 1'800'000'000 % 7200 + 3600; // mid-cycle: every collector sends
    json h = host.get_json("/api/telemetry/health");
    EXPECT_EQ(h["status"], "green");
    EXPECT_EQ(h["endpoints_expected"], 6);
    EXPECT_EQ(h["endpoints_streaming"].size(), 6u);
    EXPECT_EQ(h["endpoints_offline"], json::array());
    EXPECT_EQ(h["disk_free_pct"], 62);

    host.now += 3600 + 60; // the start of the next cycle: db-primary is quiet
    h = host.get_json("/api/telemetry/health");
    EXPECT_EQ(h["status"], "yellow");
    EXPECT_EQ(h["endpoints_offline"], json::array({ "db-primary" }));

    host.now += 24 * 3600; // four drift steps
    EXPECT_EQ(host.get_json("/api/telemetry/health")["disk_free_pct"], 58);
    // After this long jump only the floor of 20 is checked, not an exact figure.
    host.now += 60LL * 6 * 3600; // far enough to fall below 20 and be freed again
    double pct = host.get_json("/api/telemetry/health")["disk_free_pct"];
    EXPECT_GE(pct, 20);
}

TEST(AlertsRoutes, SubscribeAndUnsubscribeAreKeptAcrossARestart)
{
    TempDir dir;
    long long now = 1'800'000'000;
    {
        SandboxStore store(dir / "sandbox.json", sandbox_seed());
        SandboxAlertsAgent agent(store, [&] { return now; });
        auto changed = agent.subscribe({ "ipad-office", { "disk-low", "vm-crashed" } });
        ASSERT_TRUE(changed) << changed.error().message;
        auto emptied = agent.subscribe({ "iphone-ada", {} });
        ASSERT_TRUE(emptied);
    }
    SandboxStore reopened(dir / "sandbox.json", sandbox_seed());
    SandboxAlertsAgent agent(reopened, [&] { return now; });
    json devices = agent.devices();
    EXPECT_EQ(device(devices, "ipad-office")["subscriptions"], json::array({ "disk-low", "vm-crashed" }));
    EXPECT_EQ(device(devices, "iphone-ada")["subscriptions"], json::array());
    // ipad-office gains subscriptions while the other device loses all of its own, so two devices
    // are still subscribed.
    EXPECT_EQ(agent.health()["status"], "2 devices subscribed");
}

TEST(AlertsRoutes, TheWholeListReplacesTheDevicesSubscriptionsInCatalogOrder)
{
    TestHost host;
    json catalog = host.get_json("/api/alerts/catalog");
    EXPECT_EQ(catalog["agent"], "sandbox");
    ASSERT_GE(catalog["catalog"].size(), 3u);
    for (auto& a : catalog["catalog"])
        for (const char* key : { "id", "category", "title", "desc", "default_ntfy_topic" })
            EXPECT_TRUE(a[key].is_string()) << key;

    // Duplicates are dropped, and the list comes back in catalog order rather than posted order:
    // vm-crashed before security-motion.
    json answer = subscribe(host, "ipad-office", json::array({ "security-motion", "vm-crashed", "vm-crashed" }));
    EXPECT_EQ(answer["subscriptions"], json::array({ "vm-crashed", "security-motion" }));
    EXPECT_EQ(device(host.get_json("/api/alerts/devices"), "ipad-office")["subscriptions"], answer["subscriptions"]);

    // Unsubscribing the only alert posts an empty list.
    subscribe(host, "pixel-workshop", json::array());
    // An empty list is accepted and clears every subscription of that device.
    EXPECT_EQ(device(host.get_json("/api/alerts/devices"), "pixel-workshop")["subscriptions"], json::array());
}

TEST(AlertsRoutes, BadSubscriptionChangesAreRefusedAndChangeNothing)
{
    TestHost host;
    json before = host.get_json("/api/alerts/devices");
    struct Case {
        std::string body;
        int status;
        const char* names;
    };
    // Each bad body names the wrong field or value in its error; for the [1] body the empty text
    // always matches, so only its status is checked. An unknown device gets 404 and the rest get
    // 400, and the comparison after the loop shows that none of them changed the stored devices.
    for (const Case& c : { Case { R"({"alert_ids": []})", 400, "device_id" }, Case { R"({"device_id": 7, "alert_ids": []})", 400, "device_id" },
             Case { R"({"device_id": "iphone-ada"})", 400, "alert_ids" }, Case { R"({"device_id": "iphone-ada", "alert_ids": "vm-crashed"})", 400, "alert_ids" },
             Case { R"({"device_id": "iphone-ada", "alert_ids": [1]})", 400, "alert_ids" },
             Case { R"({"device_id": "iphone-ada", "alert_ids": ["no-such-alert"]})", 400, "no-such-alert" },
             Case { R"({"device_id": "no-such-phone", "alert_ids": []})", 404, "no-such-phone" }, Case { "[1]", 400, "" },
             Case { R"({"device_id": "a\u0000b", "alert_ids": []})", 400, "device_id" } }) {
        Response r = host.call("POST", "/api/alerts/subscribe", c.body);
        EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
        EXPECT_NE(r.body.find(c.names), std::string::npos) << c.body << ": " << r.body;
    }
    EXPECT_EQ(host.get_json("/api/alerts/devices"), before);
}

TEST(AlertsRoutes, PhonesCheckInWithTheClockAndTheHealthFollowsTheSubscriptions)
{
    TestHost host;
    // A device that has checked in shows a last_seen within the last 900 seconds, and it moves
    // with the host clock by exactly the same 900. ipad-office has no last_seen.
    json first = device(host.get_json("/api/alerts/devices"), "iphone-ada");
    EXPECT_LE(first["last_seen"].get<long long>(), host.now);
    EXPECT_GT(first["last_seen"].get<long long>(), host.now - 900);
    EXPECT_FALSE(device(host.get_json("/api/alerts/devices"), "ipad-office").contains("last_seen"));
    host.now += 900;
    EXPECT_EQ(device(host.get_json("/api/alerts/devices"), "iphone-ada")["last_seen"].get<long long>(), first["last_seen"].get<long long>() + 900);

    // Health is green while devices are subscribed. It turns amber with the text no devices
    // subscribed once both subscribed devices have emptied their lists.
    EXPECT_EQ(host.get_json("/api/alerts/health"), (json { { "dot", "green" }, { "status", "2 devices subscribed" } }));
    subscribe(host, "iphone-ada", json::array());
    subscribe(host, "pixel-workshop", json::array());
    EXPECT_EQ(host.get_json("/api/alerts/health"), (json { { "dot", "amber" }, { "status", "no devices subscribed" } }));
}

TEST(LogStoreClient, MapsTheStoresHitsIntoBoundedSeriesAndItsHostsIntoTheHealth)
{
    FakeService store;
    long long now = 1'800'000'000;
    // The series reply mixes a text stamp, a fractional-second stamp built from the first 19
    // characters of t0, a number and junk. The total of 3 + 4 + 5 shows that the three readable
    // stamps are counted and the 6 on the junk stamp is dropped.
    std::string t0 = utc_text(now - 3000);
    store.replies["http://logs:9428/health"] = { 200, "OK" };
    // The health check asks for the last 300 seconds of hits by host. web-frontend has a hit;
    // stray is not a configured collector; db-primary has no entry, so it is offline.
    store.replies["http://logs:9428/select/logsql/hits?query=*&start=" + std::to_string(now - 300)] = { 200,
        R"({"hits": [{"fields": {"host": "web-frontend"}, "timestamps": [")" + utc_text(now - 100) + R"("], "values": [12]},
                     {"fields": {"host": "stray"}, "timestamps": [], "values": []}]})" };
    store.replies["http://logs:9428/select/logsql/hits"] = { 200,
        R"({"hits": [{"fields": {"kind": "app_errors"}, "timestamps": [")" + t0 + R"(", ")" + t0.substr(0, 19) + R"(.250Z", 1799999000, "junk"],
                      "values": [3, 4, 5, 6]},
                     {"fields": {"kind": "unknown_kind"}, "timestamps": [1799999000], "values": [9]},
                     {"fields": {}, "timestamps": [1799999000], "values": [1]}]})" };
    auto client = make_log_store_client({ "http://logs:9428/", { "web-frontend", "db-primary" }, 10 }, [&] { return now; }, store.transport());

    json h = client->health();
    EXPECT_EQ(h["victorialogs_up"], true);
    EXPECT_EQ(h["endpoints_streaming"], json::array({ "web-frontend" }));
    EXPECT_EQ(h["endpoints_offline"], json::array({ "db-primary" }));
    // The log store gives no disk figure, so disk_free_pct is null, and one offline collector
    // makes the status yellow.
    EXPECT_EQ(h["disk_free_pct"], nullptr);
    EXPECT_EQ(h["status"], "yellow");

    auto answer = client->series({ 3600, 60 });
    ASSERT_TRUE(answer) << answer.error().message;
    const json& errors = (*answer)["series"]["app_errors"];
    ASSERT_EQ(errors.size(), 60u);
    long long total = 0;
    for (auto& p : errors)
        total += p[1].get<long long>();
    EXPECT_EQ(total, 3 + 4 + 5);
    // A known kind with no hits answers an empty array rather than 60 zero points, and kinds the
    // client does not know are left out.
    EXPECT_EQ((*answer)["series"]["telemetry"], json::array());
    EXPECT_FALSE((*answer)["series"].contains("unknown_kind"));
    // Every transport call carries a 3000 ms timeout.
    for (auto& call : store.calls)
        EXPECT_EQ(call.timeout, std::chrono::milliseconds(3000));

    // A store that does not answer: down, every collector offline, series 502.
    FakeService silent;
    // A store that never answers makes health red with every collector offline, and makes the
    // series fail with 502.
    auto down = make_log_store_client({ "http://logs:9428", { "web-frontend" }, 10 }, [&] { return now; }, silent.transport());
    EXPECT_EQ(down->health()["status"], "red");
    EXPECT_EQ(down->health()["endpoints_offline"], json::array({ "web-frontend" }));
    EXPECT_EQ(down->series({ 3600, 60 }).error().status, 502);
}

TEST(AlertsAgentClient, KeepsThePagesFieldsAndReadsAnUnreachableAgentAsUnavailable)
{
    FakeService agent;
    // The catalog keeps only entries with all five of the page's fields and strips others such as
    // secret. Entries without an id, and entries that are not objects, are dropped.
    agent.replies["http://alerts:8080/catalog"] = { 200,
        R"([{"id": "a", "category": "c", "title": "T", "desc": "D", "default_ntfy_topic": "t", "secret": "x"}, {"title": "no id"}, 5])" };
    // Devices keep the page's fields; push_token and any subscription that is not a string are
    // dropped.
    agent.replies["http://alerts:8080/devices"] = { 200,
        R"({"devices": [{"device_id": "p", "name": "Phone", "platform": "ios", "subscriptions": ["a", 3], "last_seen": 1799999000, "push_token": "x"}]})" };
    agent.replies["http://alerts:8080/subscriptions"] = { 200, R"({"device_id": "p", "subscriptions": ["a"]})" };
    auto client = make_alerts_agent_client("http://alerts:8080", agent.transport());
    EXPECT_EQ(client->catalog(),
        (json { { "catalog", json::array({ { { "id", "a" }, { "category", "c" }, { "title", "T" }, { "desc", "D" }, { "default_ntfy_topic", "t" } } }) },
            { "agent", "ok" } }));
    json devices = client->devices();
    EXPECT_EQ(devices["devices"][0],
        (json { { "device_id", "p" }, { "name", "Phone" }, { "platform", "ios" }, { "subscriptions", json::array({ "a" }) }, { "last_seen", 1799999000 } }));
    auto changed = client->subscribe({ "p", { "a" } });
    ASSERT_TRUE(changed);
    // subscribe posts device_id and alert_ids to the agent as a JSON body.
    EXPECT_EQ(json::parse(agent.calls.back().body), (json { { "device_id", "p" }, { "alert_ids", json::array({ "a" }) } }));

    FakeService nobody;
    auto unreachable = make_alerts_agent_client("http://alerts:8080", nobody.transport());
    // An unreachable agent gives answers marked unavailable and a red health dot, and subscribe
    // fails with 502.
    EXPECT_EQ(unreachable->catalog()["agent"], "unavailable");
    EXPECT_EQ(unreachable->devices()["agent"], "unavailable");
    EXPECT_EQ(unreachable->health()["dot"], "red");
    EXPECT_EQ(unreachable->subscribe({ "p", {} }).error().status, 502);
}

TEST(HostConfig, TheLogStoreAndAlertsAgentAddressesMustBePlainHttpUrls)
{
    struct Case {
        const char* url;
        bool kept;
    };
    // Only http and https URLs that have a host and no user information are kept. Any other value
    // leaves both URLs empty.
    for (Case c : { Case { "http://10.42.0.20:9428", true }, Case { "https://logs.vellmoor.internal/", true }, Case { "http://user:pw@10.42.0.20:9428", false },
             Case { "file:///etc/passwd", false }, Case { "ftp://logs", false }, Case { "logs:9428", false }, Case { "http://", false } }) {
        TempDir dir;
        // Collectors keep only string entries, so the 3 between a and b is dropped in every case.
        json settings { { "telemetry", { { "log_store_url", c.url }, { "collectors", { "a", 3, "b" } } } }, { "alerts", { { "agent_url", c.url } } } };
        std::ofstream(dir / "host-api.json") << settings.dump();
        HostConfig config = read_host_config(dir / "host-api.json");
        EXPECT_EQ(config.log_store.url, c.kept ? c.url : "") << c.url;
        EXPECT_EQ(config.alerts_agent_url, c.kept ? c.url : "") << c.url;
        EXPECT_EQ(config.log_store.collectors, (std::vector<std::string> { "a", "b" }));
    }
}
