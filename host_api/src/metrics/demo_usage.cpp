/*
 * Makes up repeatable CPU, memory and disk figures for demo VMs, as a pure function of VM name and
 * time. profile_for picks base levels from a fixed table, or from a hash of the name for VMs not
 * in it. usage_at adds a daily sine wave and per-minute hash noise to those levels. read reports
 * the current figures for each non-template domain and each extra, and seed_history fills a
 * MetricsStore with 15-minute samples for any VM that has none yet.
 */
#include "metrics/demo_usage.h"

#include "vm/vm_inventory.h"
#include "vm/vm_record.h"

#include <cmath>
#include <map>
#include <numbers>

namespace vellmoor::host_api {

namespace {

// Base percentages for each VM. history_days is how many days of past samples seed_history writes;
// 0 writes none.
struct Profile {
    double cpu = 20;
    double mem = 45;
    double disk = 40;
    double swing = 10; // daily amplitude of cpu
    int history_days = 10;
};

// The 64-bit FNV-1a hash. The seed parameter lets noise derive a different stream for each minute.
std::uint64_t fnv1a(std::string_view s, std::uint64_t seed = 1469598103934665603ULL)
{
    std::uint64_t h = seed;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Deterministic noise in [-1, 1] for a VM and a minute.
double noise(std::string_view vm, long long minute)
{
    std::uint64_t h = fnv1a(vm, static_cast<std::uint64_t>(minute) * 0x9E3779B97F4A7C15ULL + 7);
    // h % 2001 lies in 0..2000, so dividing by 1000 and subtracting 1 gives −1.000 to 1.000 in
    // steps of 0.001.
    return static_cast<double>(h % 2001) / 1000.0 - 1.0;
}

Profile profile_for(std::string_view vm)
{
    // Table columns follow Profile's order: cpu, mem, disk, swing, history_days.
    static const std::map<std::string_view, Profile> kKnownProfiles {
        { "VELLMOOR-NETWORKING-001", { 12, 38, 31, 6, 12 } },
        { "VELLMOOR-LOGS-001", { 35, 72, 64, 12, 12 } },
        { "VELLMOOR-MODELS-001", { 78, 91, 58, 15, 12 } },
        { "VELLMOOR-CYBER-001", { 22, 51, 27, 10, 12 } },
        { "VELLMOOR-SECURITY-001", { 18, 44, 70, 8, 12 } },
        { "vellmoor-replay", { 4, 18, 22, 3, 12 } },
        { "web-frontend", { 31, 55, 48, 18, 12 } },
        { "api-gateway", { 44, 61, 35, 20, 12 } },
        { "ci-runner", { 52, 66, 71, 30, 2 } },
        { "db-primary", { 38, 82, 96.6, 12, 12 } },
        { "analytics-worker", { 61, 70, 44, 25, 10 } },
        { "batch-etl", { 47, 58, 52, 20, 9 } },
        { "dev-sandbox", { 6, 30, 25, 4, 8 } },
        { "legacy-erp", { 9, 35, 81, 5, 12 } },
        { "media-transcoder", { 83, 62, 57, 10, 6 } },
        { "scratch-vm", { 3, 12, 10, 2, 3 } },
        { "archive-2023-crm", { 0, 0, 74, 0, 12 } },
        { "do-edge-ams3", { 15, 40, 33, 8, 12 } },
        { "aws-bastion-euc1", { 2, 20, 18, 1, 12 } },
        { "ct-pihole", { 3, 22, 15, 2, 12 } },
        { "ct-grafana", { 7, 35, 28, 4, 12 } },
    };
    if (auto it = kKnownProfiles.find(vm); it != kKnownProfiles.end())
        return it->second;
    // VMs created during the demo (and generated load-test domains) have
    // no recorded past; they start learning like a new VM would.
    std::uint64_t h = fnv1a(vm);
    // Unknown names get cpu 8–47, mem 25–74 and disk 20–74, each from different bits of the name's
    // hash, with history_days 0 so that no past is seeded for them.
    return Profile { 8 + static_cast<double>(h % 40), 25 + static_cast<double>((h >> 8) % 50), 20 + static_cast<double>((h >> 16) % 55), 10, 0 };
}

// Keeps noise and swing from pushing a value outside 0–100.
double clamp_pct(double v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }

}

VmUsage DemoUsage::usage_at(std::string_view vm, long long t)
{
    Profile p = profile_for(vm);
    // The angle goes once around the circle per UTC day. The per-VM phase of 0 to 6.27 radians
    // keeps VMs from peaking together.
    double day = 2 * std::numbers::pi * static_cast<double>(t % 86400) / 86400.0;
    double phase = static_cast<double>(fnv1a(vm) % 628) / 100.0;
    long long minute = t / 60;
    VmUsage u;
    u.cpu_pct = clamp_pct(p.cpu + p.swing * std::sin(day + phase) + 4 * noise(vm, minute));
    u.mem_pct = clamp_pct(p.mem + 3 * std::sin(day / 2 + phase) + 1.5 * noise(vm, minute + 1));
    // Disks fill slowly; the week's growth stays under a few per cent.
    u.disk_pct = clamp_pct(p.disk + 0.000003 * static_cast<double>(t % 604800) + 0.2 * noise(vm, minute / 60));
    // The total is one of 20, 40, 60, 80 or 100 GB, fixed for each name.
    double total_gb = 20 + static_cast<double>(fnv1a(vm) % 5) * 20;
    // The first figure is the free share to one decimal: a disk at 96.6% gives 3.4.
    u.disk_free = DiskFree { std::round((100 - u.disk_pct) * 10) / 10, "/", total_gb };
    return u;
}

// Templates are skipped among the domains; extras are reported as they are, by their name and
// state fields.
std::vector<UsageReading> DemoUsage::read(const Inventory& inventory, long long now)
{
    std::vector<UsageReading> out;
    for (auto& e : inventory.domains) {
        if (is_template(e.facts, e.meta))
            continue;
        out.push_back({ e.facts.name, e.record.value("state", ""), usage_at(e.facts.name, now) });
    }
    for (auto& extra : inventory.extras)
        out.push_back({ extra.value("name", ""), extra.value("state", ""), usage_at(extra.value("name", ""), now) });
    return out;
}

void DemoUsage::seed_history(MetricsStore& store, const Inventory& inventory, long long now)
{
    // One sample every 900 seconds: a history_days of 12 gives about 1,152 samples for each VM.
    constexpr long long kStep = 900;
    std::vector<std::pair<std::string, std::string>> vms;
    for (auto& e : inventory.domains)
        if (!is_template(e.facts, e.meta))
            vms.emplace_back(e.facts.name, e.record.value("state", ""));
    for (auto& extra : inventory.extras)
        vms.emplace_back(extra.value("name", ""), extra.value("state", ""));

    for (auto& [vm, state] : vms) {
        Profile p = profile_for(vm);
        // A VM that already has samples is skipped, so seeding again on a later start adds
        // nothing.
        if (p.history_days == 0 || store.count(vm) > 0)
            continue;
        std::uint64_t h = fnv1a(vm);
        long long start = now - static_cast<long long>(p.history_days) * 86400;
        // Some VMs had an outage a few days ago, so the chart shows one.
        long long outage_at = (h % 3 == 0) ? now - (2 + static_cast<long long>(h % 4)) * 86400 : -1;
        std::vector<Sample> samples;
        // The start is rounded down to a multiple of 900 so that sample times fall on the same
        // grid for every VM.
        for (long long t = start - start % kStep; t < now; t += kStep) {
            std::string s = "running";
            // A VM that is currently shut-off shows as running from 01:00 to 04:59 UTC. One that
            // is crashed or has no state shows as off for its whole history.
            if (state == "shut-off" || state == "crashed" || state == "no-state") {
                // A stopped VM ran a few hours at night and is off otherwise.
                long long hour = (t % 86400) / 3600;
                s = (hour >= 1 && hour < 5 && state == "shut-off") ? "running" : "shut-off";
            } else if (outage_at > 0 && t >= outage_at && t < outage_at + 3 * 3600) {
                s = "shut-off";
            }
            VmUsage u = usage_at(vm, t);
            bool on = s == "running";
            // While off, cpu and mem are written as 0 and disk keeps its value; the step length is
            // stored with every sample.
            samples.push_back({ vm, t, on ? u.cpu_pct : std::optional<double>(0), on ? u.mem_pct : 0, u.disk_pct, s, static_cast<int>(kStep) });
        }
        (void)store.insert(samples);
    }
}

}
