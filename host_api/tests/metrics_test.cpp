/*
 * Exercises the metrics store and the CPU-share calculation. Evenly spaced sample series go into
 * an in-memory or on-disk SQLite store and are read back through range, fit, count, purge and
 * remove, and the JSON answers are checked. Range reads should keep every sample over short spans.
 * Over long spans they should bucket to at most 500 points, with usage nulled in any bucket that
 * holds an offline sample. Fit should answer learning until seven days of running data exist, then
 * judge by nearest-rank p95, and a CPU share with no valid earlier reading should stay unknown.
 */
#include "metrics/libvirt_usage.h"
#include "metrics/metrics_store.h"
#include "test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vellmoor::host_api;

namespace {

// Opens a fresh store in SQLite's in-memory database, so each test starts empty and nothing is
// written to disk; if opening fails, the error text is printed with the failure.
std::unique_ptr<MetricsStore> memory_store()
{
    auto store = MetricsStore::open(":memory:");
    EXPECT_TRUE(store) << store.error();
    return std::move(*store);
}

// `count` samples of one VM, `step` seconds apart, ending at `end`.
std::vector<Sample> series(const std::string& vm, long long end, int count, int step, const std::function<std::string(int)>& state, double cpu = 50, double mem = 50)
{
    std::vector<Sample> out;
    for (int i = 0; i < count; ++i)
        out.push_back({ vm, end - static_cast<long long>(count - 1 - i) * step, cpu, mem, 40, state(i), step });
    return out;
}

// Builds a state function for series that ignores the index and gives the same state to every
// sample.
auto always(const char* s)
{
    return [s](int) { return std::string(s); };
}

}

// Only the console's fixed range names are accepted; an unlisted span such as 2h, or an empty
// string, yields no value.
TEST(MetricsStore, KnowsTheConsolesRanges)
{
    EXPECT_EQ(metrics_range_seconds("1h"), 3600);
    EXPECT_EQ(metrics_range_seconds("7d"), 7 * 86400);
    EXPECT_EQ(metrics_range_seconds("90d"), 90 * 86400);
    EXPECT_FALSE(metrics_range_seconds("2h").has_value());
    EXPECT_FALSE(metrics_range_seconds("").has_value());
}

TEST(MetricsStore, DownsamplesLongRangesToAtMost500Points)
{
    auto store = memory_store();
    const long long now = 1'800'000'000;
    // A week of one-minute samples is 7 × 1440 = 10080 rows, far more than the 500-point limit.
    ASSERT_TRUE(store->insert(series("web", now, 7 * 1440, 60, always("running"))));
    auto week = store->range("web", now - 7 * 86400, now);
    auto& samples = week["samples"];
    EXPECT_LE(samples.size(), 500u);
    // The lower bound checks that the week is cut into nearly 500 buckets rather than far fewer,
    // and the loop checks that bucket times rise strictly.
    EXPECT_GE(samples.size(), 490u);
    for (std::size_t i = 1; i < samples.size(); ++i)
        ASSERT_LT(samples[i - 1]["t"].get<long long>(), samples[i]["t"].get<long long>());

    // The hour from now-3600 to now covers minutes 0 to 60 with both ends included, which is 61
    // samples.
    auto hour = store->range("web", now - 3600, now);
    EXPECT_EQ(hour["samples"].size(), 61u); // short ranges keep every sample
    EXPECT_EQ(hour["samples"][0]["cpu"], 50.0);
    // A VM with no rows yields an empty sample list rather than an error.
    EXPECT_TRUE(store->range("other", now - 3600, now)["samples"].empty());
}

TEST(MetricsStore, MarksBucketsWithAnOfflineSampleAndLeavesTheirUsageEmpty)
{
    auto store = memory_store();
    const long long now = 1'800'000'000;
    // Offline for a stretch in the middle.
    ASSERT_TRUE(store->insert(series("db", now, 4, 60, [](int i) { return i == 1 || i == 2 ? std::string("shut-off") : std::string("running"); })));
    // Four samples spanning three minutes form a short range, so each comes back on its own and
    // only the two shut-off ones lose their usage.
    auto samples = store->range("db", now - 3600, now)["samples"];
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[1]["state"], "shut-off");
    EXPECT_TRUE(samples[1]["cpu"].is_null());
    EXPECT_EQ(samples[3]["state"], "running");

    // In a coarse range one offline sample marks its whole bucket.
    ASSERT_TRUE(store->insert(series("db2", now, 2000, 60, [](int i) { return i == 1000 ? std::string("crashed") : std::string("running"); })));
    // 2000 minutes of data fall inside a 90-day window, and only the sample at index 1000 is not
    // running, so exactly one bucket may be marked.
    auto coarse = store->range("db2", now - 90 * 86400, now)["samples"];
    int offline = 0;
    for (auto& s : coarse) {
        if (s["state"] == "running")
            continue;
        ++offline;
        // Its running samples do not lend it usage: the chart breaks there.
        EXPECT_TRUE(s["cpu"].is_null() && s["mem"].is_null() && s["disk"].is_null()) << s;
    }
    EXPECT_EQ(offline, 1);
}

TEST(MetricsStore, FitLearnsFirstThenJudgesP95)
{
    const long long now = 1'800'000'000;
    struct Case {
        int days;
        double cpu;
        double mem;
        std::string verdict;
    };
    // Eight days pass the seven-day minimum. A p95 of 95 in either cpu or mem gives
    // under-provisioned, cpu 10 with mem 20 gives over-provisioned, and 50 with 60 gives fit.
    // Three days stay learning whatever the usage.
    const Case cases[] = {
        { 3, 50, 50, "learning" },
        { 8, 95, 50, "under-provisioned" },
        { 8, 50, 95, "under-provisioned" },
        { 8, 10, 20, "over-provisioned" },
        { 8, 50, 60, "fit" },
    };
    for (const Case& c : cases) {
        auto store = memory_store();
        // Fifteen-minute samples make 96 per day, so days × 96 running rows end at now.
        ASSERT_TRUE(store->insert(series("vm", now, c.days * 24 * 4, 900, always("running"), c.cpu, c.mem)));
        // Offline samples count for neither the days nor the percentiles.
        ASSERT_TRUE(store->insert(series("vm", now - 1, 100, 60, always("shut-off"), 0, 0)));
        auto fit = store->fit("vm", now);
        EXPECT_EQ(fit["verdict"], c.verdict) << c.days << " days, cpu " << c.cpu;
        // The running span is (8×96−1)×900 s ≈ 7.99 days, and the 0.02 tolerance accepts it
        // whether or not the last sample's own 900 s is counted.
        EXPECT_NEAR(fit["days_of_data"].get<double>(), c.days, 0.02);
        EXPECT_EQ(fit["min_days_required"], 7.0);
        EXPECT_EQ(fit["samples_running"], c.days * 24 * 4);
        EXPECT_EQ(fit["cpu_p95"], c.cpu);
    }
    auto empty = memory_store();
    // With no rows the verdict is still learning and the percentiles are null, not zero.
    auto none = empty->fit("vm", now);
    EXPECT_EQ(none["verdict"], "learning");
    EXPECT_TRUE(none["cpu_p50"].is_null());
}

TEST(MetricsStore, PercentilesAreNearestRank)
{
    auto store = memory_store();
    const long long now = 1'800'000'000;
    std::vector<Sample> samples;
    for (int i = 1; i <= 100; ++i)
        samples.push_back({ "vm", now - i * 60, static_cast<double>(i), static_cast<double>(101 - i), 0, "running", 60 });
    ASSERT_TRUE(store->insert(samples));
    auto fit = store->fit("vm", now);
    // Nearest rank over 100 values: p50 is rank ceil(0.50×100) = 50, so the value is 50, and p95
    // is rank 95, value 95. Mem gives the same results because its values are the same set.
    EXPECT_EQ(fit["cpu_p50"], 50.0);
    EXPECT_EQ(fit["cpu_p95"], 95.0);
    EXPECT_EQ(fit["mem_p95"], 95.0);
}

TEST(MetricsStore, KeepsNinetyDaysAndForgetsDeletedVms)
{
    vellmoor::host_api::testing::TempDir dir;
    const long long now = 1'800'000'000;
    {
        auto store = MetricsStore::open(dir / "m.sqlite");
        ASSERT_TRUE(store);
        // Sample a at now − retention − 10 lies before the cutoff, so purge drops it and keeps a's
        // current sample; b is then removed entirely.
        ASSERT_TRUE((*store)->insert({ { "a", now - kMetricsRetentionS - 10, 1, 1, 1, "running", 60 }, { "a", now, 1, 1, 1, "running", 60 }, { "b", now, 1, 1, 1, "running", 60 } }));
        (*store)->purge_before(now - kMetricsRetentionS);
        (*store)->remove_vm("b");
    }
    // Reopening the file after the first store has gone out of scope checks that the purge and the
    // removal reached disk.
    auto reopened = MetricsStore::open(dir / "m.sqlite");
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened)->count("a"), 1);
    EXPECT_EQ((*reopened)->count("b"), 0);
    // Either the write-ahead log or the main database file must be present on disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "m.sqlite-wal") || std::filesystem::exists(dir / "m.sqlite"));
}

TEST(LibvirtUsage, ComputesSharesFromTwoReadings)
{
    DomainStats s;
    s.vcpus = 2;
    s.cpu_time_ns = 61'000'000'000ULL;
    s.balloon_available_kib = 4'000'000;
    s.balloon_unused_kib = 1'000'000;
    s.disk_allocation = 25;
    s.disk_capacity = 100;
    // Memory share is (available − unused)/available, which is (4,000,000 − 1,000,000)/4,000,000 =
    // 75%. Disk is allocation over capacity, 25 of 100 = 25%. Neither needs an earlier reading.
    VmUsage first = usage_from_stats(s, std::nullopt, 1000);
    EXPECT_FALSE(first.cpu_pct.has_value()) << "no earlier reading yet: unknown, not idle";
    EXPECT_DOUBLE_EQ(first.mem_pct, 75.0);
    // 60 s of wall time on 2 vCPUs, 30 s of CPU time: a quarter busy.
    VmUsage u = usage_from_stats(s, std::pair<long long, unsigned long long>(940, 31'000'000'000ULL), 1000);
    ASSERT_TRUE(u.cpu_pct.has_value());
    EXPECT_DOUBLE_EQ(*u.cpu_pct, 25.0);
    // A counter below the last reading: the guest started again between.
    EXPECT_FALSE(usage_from_stats(s, std::pair<long long, unsigned long long>(940, 90'000'000'000ULL), 1000).cpu_pct.has_value());
    EXPECT_DOUBLE_EQ(u.mem_pct, 75.0);
    EXPECT_DOUBLE_EQ(u.disk_pct, 25.0);
}

TEST(CpuShare, IsUnknownUntilTwoReadingsOfARunningGuest)
{
    std::string error;
    auto hv = Hypervisor::connect("test:///default", &error);
    LibvirtUsage usage(*hv);
    auto stats = [](VmState state, unsigned long long cpu_s) {
        DomainStats s;
        s.name = "web1";
        s.state = state;
        s.vcpus = 1;
        s.cpu_time_ns = cpu_s * 1'000'000'000ULL;
        return std::vector<DomainStats> { s };
    };
    struct Step {
        long long t;
        VmState state;
        unsigned long long cpu_s;
        std::optional<double> share;
    };
    // Share is the CPU-seconds delta over elapsed seconds × vCPUs, so 30 s over 60 s on one vCPU
    // gives 50%. A shut-off reading gives no share, and the next running reading has no earlier
    // reading to compare against.
    const Step steps[] = {
        { 0, VmState::Running, 100, std::nullopt }, // the first reading
        { 60, VmState::Running, 130, 50.0 },
        { 120, VmState::ShutOff, 0, std::nullopt },
        { 180, VmState::Running, 6, std::nullopt }, // started again: the first reading again
        { 240, VmState::Running, 36, 50.0 },
        // Started again between two readings: the counter went back.
        { 300, VmState::Running, 3, std::nullopt },
    };
    for (const Step& s : steps) {
        // The same LibvirtUsage object carries the previous reading from one call to the next, so
        // the steps only give these shares when run in this order.
        auto readings = usage.readings(stats(s.state, s.cpu_s), s.t);
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings[0].usage.cpu_pct, s.share) << "at " << s.t;
    }
}

TEST(CpuShare, IsStoredAsUnknownAndLeftOutOfTheFit)
{
    vellmoor::host_api::testing::TempDir dir;
    auto path = dir / "metrics.sqlite";
    {
        // A store from before unknown shares could be kept.
        sqlite3* db = nullptr;
        // Builds a samples table whose cpu column is NOT NULL and adds one row. MetricsStore::open
        // must accept this table and still store the null share inserted below.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                      "CREATE TABLE samples (vm TEXT NOT NULL, t INTEGER NOT NULL, cpu REAL NOT NULL, mem REAL NOT NULL, disk REAL NOT NULL,"
                      " state TEXT NOT NULL, dt INTEGER NOT NULL, PRIMARY KEY (vm, t)) WITHOUT ROWID;"
                      "INSERT INTO samples VALUES ('web1', 1000, 40, 50, 10, 'running', 60);",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = MetricsStore::open(path);
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE((*store)->insert({ { "web1", 1060, std::nullopt, 60, 10, "running", 60 } }));
    EXPECT_EQ((*store)->count("web1"), 2);
    // The last argument caps the answer at 500 points; two samples are far below that, so both
    // come back as stored.
    nlohmann::json samples = (*store)->range("web1", 1000, 1060, 500)["samples"];
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]["cpu"], 40.0);
    EXPECT_TRUE(samples[1]["cpu"].is_null());
    EXPECT_EQ(samples[1]["mem"], 60.0);
    // Only the sample with a known share enters the cpu percentiles, so p50 is 40. Mem uses both
    // rows: nearest rank ceil(0.5×2) = 1 over {50, 60} gives 50.
    nlohmann::json fit = (*store)->fit("web1", 2000);
    EXPECT_EQ(fit["cpu_p50"], 40.0) << "an unknown share is not an idle one";
    EXPECT_EQ(fit["mem_p50"], 50.0);
}
