#include "host/proc_readers.h"

#include "app/file_util.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <sstream>
#include <string>

namespace vellmoor::host_api {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template<typename F>
void for_each_line(std::string_view text, F&& f)
{
    while (!text.empty()) {
        auto nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
}

}

std::optional<int> parse_cpu_count(std::string_view cpuinfo)
{
    int count = 0;
    for_each_line(cpuinfo, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos && trim(line.substr(0, colon)) == "processor")
            ++count;
    });
    return count > 0 ? std::optional<int>(count) : std::nullopt;
}

std::optional<double> parse_load1(std::string_view loadavg)
{
    loadavg = trim(loadavg);
    auto space = loadavg.find(' ');
    std::string_view first = loadavg.substr(0, space);
    double value = 0;
    auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), value);
    if (ec != std::errc {} || end != first.data() + first.size())
        return std::nullopt;
    return value;
}

std::optional<MemInfo> parse_meminfo(std::string_view meminfo)
{
    long long total_kb = -1;
    long long available_kb = -1;
    for_each_line(meminfo, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        std::string_view key = line.substr(0, colon);
        std::string_view value = trim(line.substr(colon + 1));
        value = value.substr(0, value.find(' '));
        long long kb = 0;
        if (std::from_chars(value.data(), value.data() + value.size(), kb).ec != std::errc {})
            return;
        if (key == "MemTotal")
            total_kb = kb;
        else if (key == "MemAvailable")
            available_kb = kb;
    });
    if (total_kb < 0 || available_kb < 0)
        return std::nullopt;
    return MemInfo { total_kb / 1024, available_kb / 1024 };
}

std::optional<CpuTimes> parse_cpu_times(std::string_view stat)
{
    std::optional<CpuTimes> out;
    for_each_line(stat, [&](std::string_view line) {
        if (out || !line.starts_with("cpu "))
            return;
        std::istringstream in { std::string(line.substr(4)) };
        unsigned long long v[10] = {};
        int n = 0;
        while (n < 10 && in >> v[n])
            ++n;
        if (n < 4)
            return;
        CpuTimes t;
        // guest and guest_nice are already counted in user and nice.
        for (int i = 0; i < n && i < 8; ++i)
            t.total += v[i];
        t.idle = v[3] + (n > 4 ? v[4] : 0);
        out = t;
    });
    return out;
}

double cpu_busy_pct(const CpuTimes& before, const CpuTimes& after)
{
    if (after.total <= before.total)
        return 0;
    double total = static_cast<double>(after.total - before.total);
    double idle = after.idle >= before.idle ? static_cast<double>(after.idle - before.idle) : 0;
    double busy = 100.0 * (total - idle) / total;
    return busy < 0 ? 0 : (busy > 100 ? 100 : busy);
}

ProcReader::ProcReader(std::filesystem::path root)
    : m_root(std::move(root))
{
}

int ProcReader::cores() const
{
    if (auto text = read_file(m_root / "proc/cpuinfo"))
        if (auto n = parse_cpu_count(*text))
            return *n;
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<double> ProcReader::load1() const
{
    auto text = read_file(m_root / "proc/loadavg");
    return text ? parse_load1(*text) : std::nullopt;
}

std::optional<MemInfo> ProcReader::memory() const
{
    auto text = read_file(m_root / "proc/meminfo");
    return text ? parse_meminfo(*text) : std::nullopt;
}

std::optional<CpuTimes> ProcReader::cpu_times() const
{
    auto text = read_file(m_root / "proc/stat");
    return text ? parse_cpu_times(*text) : std::nullopt;
}

std::optional<DiskSpace> disk_space(const std::filesystem::path& dir)
{
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0)
        return std::nullopt;
    constexpr double kGib = 1024.0 * 1024.0 * 1024.0;
    return DiskSpace { static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / kGib,
        static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize) / kGib };
}

}
