#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellmoor::host_api {

struct CpuTimes {
    unsigned long long idle = 0;
    unsigned long long total = 0;
};

struct MemInfo {
    long long total_mb = 0;
    long long available_mb = 0;
};

struct DiskSpace {
    double free_gb = 0;
    double total_gb = 0;
};

// Parsers of the kernel's text files, kept pure for tests.
std::optional<int> parse_cpu_count(std::string_view cpuinfo);
std::optional<double> parse_load1(std::string_view loadavg);
std::optional<MemInfo> parse_meminfo(std::string_view meminfo);
std::optional<CpuTimes> parse_cpu_times(std::string_view stat);
// Busy share between two readings, 0 to 100.
double cpu_busy_pct(const CpuTimes& before, const CpuTimes& after);

// Reads from a root that tests can point elsewhere ("/" normally).
class ProcReader {
public:
    explicit ProcReader(std::filesystem::path root = "/");

    int cores() const;
    std::optional<double> load1() const;
    std::optional<MemInfo> memory() const;
    std::optional<CpuTimes> cpu_times() const;

private:
    std::filesystem::path m_root;
};

// Nothing when the directory is missing.
std::optional<DiskSpace> disk_space(const std::filesystem::path& dir);

}
