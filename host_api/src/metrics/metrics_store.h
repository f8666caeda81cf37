#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vellmoor::host_api {

struct Sample {
    std::string vm;
    long long t = 0;
    std::optional<double> cpu; // none: no rate yet (stored as NULL)
    double mem = 0;
    double disk = 0;
    std::string state;
    int dt = 60; // seconds this sample stands for
};

inline constexpr long long kMetricsRetentionS = 90LL * 86400;
inline constexpr int kMetricsMaxPoints = 500;
inline constexpr double kFitMinDays = 7;

// "1h" ... "90d" in seconds; nothing for an unknown range.
std::optional<long long> metrics_range_seconds(std::string_view range);

// Per-VM usage samples in SQLite (WAL, so readers never wait for the
// sampler's writes to reach the main file).
class MetricsStore {
public:
    // ":memory:" gives a private in-memory store.
    static std::expected<std::unique_ptr<MetricsStore>, std::string> open(const std::filesystem::path&);
    ~MetricsStore();

    ApiResult<void> insert(const std::vector<Sample>&);
    // {"samples": [{t, cpu, mem, disk, state}]}, oldest first, averaged into
    // at most `max_points` buckets. Offline buckets carry null usage.
    nlohmann::json range(std::string_view vm, long long from, long long to, int max_points = kMetricsMaxPoints) const;
    // p50 and p95 of the running samples of the last 30 days, and the
    // verdict ("learning" until `kFitMinDays` of running data exist).
    nlohmann::json fit(std::string_view vm, long long now) const;
    long long count(std::string_view vm) const;
    void purge_before(long long t);
    void remove_vm(std::string_view vm);

private:
    explicit MetricsStore(sqlite3*);
    sqlite3* m_db;
    mutable std::mutex m_mutex; // one statement at a time on m_db
};

}
