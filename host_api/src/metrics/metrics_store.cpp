#include "metrics/metrics_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vellmoor::host_api {

namespace {

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

void bind_text(sqlite3_stmt* s, int i, std::string_view text)
{
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

double round1(double v) { return std::round(v * 10) / 10; }

std::optional<double> percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // Nearest rank.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}

std::optional<long long> metrics_range_seconds(std::string_view range)
{
    static const std::map<std::string_view, long long> kRanges {
        { "1h", 3600 }, { "6h", 6 * 3600 }, { "24h", 86400 }, { "7d", 7 * 86400 }, { "30d", 30 * 86400 }, { "90d", 90 * 86400 },
    };
    auto it = kRanges.find(range);
    if (it == kRanges.end())
        return std::nullopt;
    return it->second;
}

MetricsStore::MetricsStore(sqlite3* db)
    : m_db(db)
{
}

MetricsStore::~MetricsStore()
{
    sqlite3_close(m_db);
}

namespace {

// Stores made before an unknown CPU share could be stored hold the column
// as NOT NULL; SQLite changes a column's constraint only by copying the
// table, once.
bool allow_unknown_cpu(sqlite3* db, char** error)
{
    bool not_null = false;
    {
        Statement st(db, "SELECT \"notnull\" FROM pragma_table_info('samples') WHERE name = 'cpu'");
        if (st && sqlite3_step(st.s) == SQLITE_ROW)
            not_null = sqlite3_column_int(st.s, 0) != 0;
    }
    if (!not_null)
        return true;
    const char* migrate = R"(
        BEGIN;
        CREATE TABLE samples_cpu_nullable (
            vm TEXT NOT NULL,
            t INTEGER NOT NULL,
            cpu REAL,
            mem REAL NOT NULL,
            disk REAL NOT NULL,
            state TEXT NOT NULL,
            dt INTEGER NOT NULL,
            PRIMARY KEY (vm, t)
        ) WITHOUT ROWID;
        INSERT INTO samples_cpu_nullable SELECT vm, t, cpu, mem, disk, state, dt FROM samples;
        DROP TABLE samples;
        ALTER TABLE samples_cpu_nullable RENAME TO samples;
        CREATE INDEX IF NOT EXISTS samples_by_time ON samples (t);
        COMMIT;
    )";
    if (sqlite3_exec(db, migrate, nullptr, nullptr, error) == SQLITE_OK)
        return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

}

std::expected<std::unique_ptr<MetricsStore>, std::string> MetricsStore::open(const std::filesystem::path& path)
{
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return std::unexpected("cannot open " + path.string() + ": " + why);
    }
    const char* setup = R"(
        PRAGMA journal_mode=WAL;
        PRAGMA synchronous=NORMAL;
        PRAGMA busy_timeout=5000;
        CREATE TABLE IF NOT EXISTS samples (
            vm TEXT NOT NULL,
            t INTEGER NOT NULL,
            cpu REAL,
            mem REAL NOT NULL,
            disk REAL NOT NULL,
            state TEXT NOT NULL,
            dt INTEGER NOT NULL,
            PRIMARY KEY (vm, t)
        ) WITHOUT ROWID;
        CREATE INDEX IF NOT EXISTS samples_by_time ON samples (t);
    )";
    char* error = nullptr;
    bool ready = sqlite3_exec(db, setup, nullptr, nullptr, &error) == SQLITE_OK && allow_unknown_cpu(db, &error);
    if (!ready) {
        std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        return std::unexpected("cannot prepare " + path.string() + ": " + why);
    }
    return std::unique_ptr<MetricsStore>(new MetricsStore(db));
}

ApiResult<void> MetricsStore::insert(const std::vector<Sample>& samples)
{
    std::lock_guard lock(m_mutex);
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    Statement st(m_db, "INSERT OR REPLACE INTO samples (vm, t, cpu, mem, disk, state, dt) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!st) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return api_error(500, std::string("metrics store: ") + sqlite3_errmsg(m_db));
    }
    for (auto& s : samples) {
        bind_text(st.s, 1, s.vm);
        sqlite3_bind_int64(st.s, 2, s.t);
        if (s.cpu)
            sqlite3_bind_double(st.s, 3, *s.cpu);
        else
            sqlite3_bind_null(st.s, 3);
        sqlite3_bind_double(st.s, 4, s.mem);
        sqlite3_bind_double(st.s, 5, s.disk);
        bind_text(st.s, 6, s.state);
        sqlite3_bind_int(st.s, 7, s.dt);
        if (sqlite3_step(st.s) != SQLITE_DONE) {
            std::string why = sqlite3_errmsg(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return api_error(500, "metrics store: " + why);
        }
        sqlite3_reset(st.s);
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return api_error(500, "metrics store: " + why);
    }
    return {};
}

nlohmann::json MetricsStore::range(std::string_view vm, long long from, long long to, int max_points) const
{
    using nlohmann::json;
    std::lock_guard lock(m_mutex);
    long long span = std::max<long long>(1, to - from + 1);
    long long bucket = (span + max_points - 1) / std::max(1, max_points);
    Statement st(m_db, R"(
        SELECT (t - ?2) / ?4 AS b,
               CAST(AVG(t) AS INTEGER),
               AVG(CASE WHEN state = 'running' THEN cpu END),
               AVG(CASE WHEN state = 'running' THEN mem END),
               AVG(CASE WHEN state = 'running' THEN disk END),
               MAX(CASE WHEN state <> 'running' THEN state END)
        FROM samples WHERE vm = ?1 AND t >= ?2 AND t <= ?3
        GROUP BY b ORDER BY b)");
    json samples = json::array();
    if (!st)
        return json { { "samples", samples } };
    bind_text(st.s, 1, vm);
    sqlite3_bind_int64(st.s, 2, from);
    sqlite3_bind_int64(st.s, 3, to);
    sqlite3_bind_int64(st.s, 4, bucket);
    auto value = [&](int column) -> json {
        if (sqlite3_column_type(st.s, column) == SQLITE_NULL)
            return nullptr;
        return round1(sqlite3_column_double(st.s, column));
    };
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        const unsigned char* offline = sqlite3_column_text(st.s, 5);
        // A bucket that was partly offline is offline as a whole, and then
        // has no usage either, whatever its running samples averaged.
        auto usage = [&](int column) -> json { return offline ? json(nullptr) : value(column); };
        samples.push_back({
            { "t", sqlite3_column_int64(st.s, 1) },
            { "cpu", usage(2) },
            { "mem", usage(3) },
            { "disk", usage(4) },
            { "state", offline ? std::string(reinterpret_cast<const char*>(offline)) : std::string("running") },
        });
    }
    return json { { "samples", std::move(samples) } };
}

nlohmann::json MetricsStore::fit(std::string_view vm, long long now) const
{
    using nlohmann::json;
    std::vector<double> cpu;
    std::vector<double> mem;
    long long seconds = 0;
    {
        std::lock_guard lock(m_mutex);
        Statement st(m_db, "SELECT cpu, mem, dt FROM samples WHERE vm = ? AND state = 'running' AND t >= ?");
        if (st) {
            bind_text(st.s, 1, vm);
            sqlite3_bind_int64(st.s, 2, now - 30 * 86400);
            while (sqlite3_step(st.s) == SQLITE_ROW) {
                if (sqlite3_column_type(st.s, 0) != SQLITE_NULL)
                    cpu.push_back(sqlite3_column_double(st.s, 0));
                mem.push_back(sqlite3_column_double(st.s, 1));
                seconds += sqlite3_column_int64(st.s, 2);
            }
        }
    }
    double days = static_cast<double>(seconds) / 86400.0;
    std::size_t count = cpu.size();
    auto cpu50 = percentile(cpu, 50);
    auto cpu95 = percentile(cpu, 95);
    auto mem50 = percentile(mem, 50);
    auto mem95 = percentile(mem, 95);
    auto as_json = [](std::optional<double> v) { return v ? json(round1(*v)) : json(nullptr); };

    std::string verdict;
    if (days < kFitMinDays || !cpu95 || !mem95)
        verdict = "learning";
    else if (*cpu95 >= 85 || *mem95 >= 90)
        verdict = "under-provisioned";
    else if (*cpu95 < 25 && *mem95 < 40)
        verdict = "over-provisioned";
    else
        verdict = "fit";
    return json {
        { "verdict", verdict },
        { "days_of_data", std::round(days * 100) / 100 },
        { "min_days_required", kFitMinDays },
        { "cpu_p50", as_json(cpu50) },
        { "cpu_p95", as_json(cpu95) },
        { "mem_p50", as_json(mem50) },
        { "mem_p95", as_json(mem95) },
        { "samples_running", count },
    };
}

long long MetricsStore::count(std::string_view vm) const
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT COUNT(*) FROM samples WHERE vm = ?");
    if (!st)
        return 0;
    bind_text(st.s, 1, vm);
    return sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
}

void MetricsStore::purge_before(long long t)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "DELETE FROM samples WHERE t < ?");
    if (!st)
        return;
    sqlite3_bind_int64(st.s, 1, t);
    sqlite3_step(st.s);
}

void MetricsStore::remove_vm(std::string_view vm)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "DELETE FROM samples WHERE vm = ?");
    if (!st)
        return;
    bind_text(st.s, 1, vm);
    sqlite3_step(st.s);
}

}
