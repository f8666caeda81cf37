#include "app/file_util.h"
#include "host/boot_on_host.h"
#include "host/memory_policy.h"
#include "host/power_source.h"
#include "host/power_supply.h"
#include "host/tuned_profile.h"
#include "host/proc_readers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;

namespace {

void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}

TEST(ProcReaders, ParseTheKernelsFiles)
{
    EXPECT_EQ(parse_cpu_count("processor\t: 0\nmodel name\t: x\n\nprocessor\t: 1\nprocessor\t: 2\n"), 3);
    EXPECT_FALSE(parse_cpu_count("model name: x\n").has_value());
    EXPECT_DOUBLE_EQ(parse_load1("0.42 0.30 0.25 1/123 4567\n").value(), 0.42);
    EXPECT_FALSE(parse_load1("garbage").has_value());

    auto mem = parse_meminfo("MemTotal:       16384000 kB\nMemFree:  100 kB\nMemAvailable:    8192000 kB\n");
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->total_mb, 16000);
    EXPECT_EQ(mem->available_mb, 8000);
    EXPECT_FALSE(parse_meminfo("MemTotal: 1 kB\n").has_value());

    auto before = parse_cpu_times("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    auto after = parse_cpu_times("cpu  250 0 250 1300 200 0 0 0 0 0\n");
    ASSERT_TRUE(before && after);
    // 1000 jiffies passed, 700 of them idle or waiting.
    EXPECT_DOUBLE_EQ(cpu_busy_pct(*before, *after), 30.0);
    EXPECT_DOUBLE_EQ(cpu_busy_pct(*after, *before), 0.0);
}

TEST(PowerSupplies, ReadTheKernelsPowerSupplyClass)
{
    TempDir root;
    write(root / "sys/class/power_supply/ADP1/type", "Mains\n");
    write(root / "sys/class/power_supply/ADP1/online", "0\n");
    // A wireless mouse's battery is not the host's.
    write(root / "sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
    write(root / "sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    write(root / "sys/class/power_supply/hidpp_battery_0/capacity", "5\n");
    auto bat = root / "sys/class/power_supply/BAT0";
    write(bat / "type", "Battery\n");
    write(bat / "status", "Discharging\n");
    write(bat / "capacity", "64\n");
    write(bat / "power_now", "12500000\n");
    write(bat / "energy_now", "40000000\n");
    write(bat / "energy_full", "50000000\n");
    write(bat / "temp", "312\n");
    write(bat / "cycle_count", "87\n");
    PowerReading r = read_power_supplies(root.path());
    EXPECT_TRUE(r.any_supply);
    EXPECT_EQ(r.mains_online, false);
    ASSERT_TRUE(r.battery);
    EXPECT_EQ(r.battery->status, "Discharging");
    EXPECT_EQ(r.battery->capacity_pct, 64);
    EXPECT_EQ(r.battery->power_now_w, 12.5);
    EXPECT_EQ(r.battery->energy_now_wh, 40.0);
    EXPECT_EQ(r.battery->energy_full_wh, 50.0);
    EXPECT_EQ(r.battery->temperature_c, 31.2);
    EXPECT_EQ(r.battery->cycle_count, 87);

    TempDir charge; // a battery that reports charge and current instead
    auto b1 = charge / "sys/class/power_supply/BAT1";
    write(b1 / "type", "Battery\n");
    write(b1 / "status", "Charging\n");
    write(b1 / "voltage_now", "12000000\n"); // 12 V
    write(b1 / "charge_now", "2000000\n"); // 2 Ah
    write(b1 / "charge_full", "4000000\n");
    write(b1 / "current_now", "1000000\n"); // 1 A
    PowerReading c = read_power_supplies(charge.path());
    EXPECT_EQ(c.battery->energy_now_wh, 24.0);
    EXPECT_EQ(c.battery->energy_full_wh, 48.0);
    EXPECT_EQ(c.battery->power_now_w, 12.0);
    EXPECT_FALSE(c.mains_online);
    EXPECT_FALSE(c.battery->cycle_count);

    TempDir bare; // a VM or container lists no supply at all
    PowerReading none = read_power_supplies(bare.path());
    EXPECT_FALSE(none.any_supply);
    EXPECT_FALSE(none.battery);
}

TEST(PowerHealth, GradesTheReadingsAgainstTheExpectation)
{
    using enum PowerExpectation;
    struct Case {
        bool supply;
        std::optional<bool> mains;
        std::optional<std::string> battery_status; // no battery when absent
        std::optional<double> capacity;
        PowerExpectation expectation;
        std::string dot;
        std::string status;
        bool ac_online;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        { false, std::nullopt, std::nullopt, std::nullopt, StaysPlugged, "unknown", "no power telemetry", true, {} },
        { true, true, std::nullopt, std::nullopt, StaysPlugged, "unknown", "no battery", true, {} },
        { true, true, "Full", 100, StaysPlugged, "green", "on mains, battery full", true, {} },
        { true, true, "Charging", 40, StaysPlugged, "green", "on mains", true, {} },
        // No mains supply listed: a battery that is not discharging stands in.
        { true, std::nullopt, "Not charging", 80, StaysPlugged, "green", "on mains", true, {} },
        { true, false, "Discharging", 64, StaysPlugged, "amber", "on battery", false, { "on-battery" } },
        { true, false, "Discharging", 64, MayRunOnBattery, "green", "on battery", false, {} },
        { true, false, "Discharging", 15, MayRunOnBattery, "amber", "battery low", false, { "battery-low" } },
        { true, false, "Discharging", 7, StaysPlugged, "red", "battery critical", false, { "battery-critical" } },
        { true, false, "Discharging", 7, MayRunOnBattery, "red", "battery critical", false, { "battery-critical" } },
        { true, false, "Discharging", std::nullopt, StaysPlugged, "amber", "on battery", false, { "on-battery" } },
    };
    for (const Case& c : cases) {
        PowerFacts f;
        f.reading.any_supply = c.supply;
        f.reading.mains_online = c.mains;
        if (c.battery_status) {
            BatteryReading b;
            b.status = *c.battery_status;
            b.capacity_pct = c.capacity;
            f.reading.battery = b;
        }
        f.expectation = c.expectation;
        f.hostname = "h";
        nlohmann::json h = power_health(f);
        std::string row = c.battery_status.value_or("no battery") + " " + std::to_string(c.capacity.value_or(-1));
        EXPECT_EQ(h["dot"], c.dot) << row;
        EXPECT_EQ(h["status"], c.status) << row;
        EXPECT_EQ(h["ac_online"], c.ac_online) << row;
        EXPECT_EQ(h["expected_plugged"], c.expectation == StaysPlugged) << row;
        EXPECT_EQ(h["upower"]["available"], c.supply) << row;
        std::vector<std::string> ids;
        for (auto& a : h["alerts"])
            ids.push_back(a["id"]);
        EXPECT_EQ(ids, c.alerts) << row;
        for (auto& a : h["alerts"])
            EXPECT_EQ(a["severity"], a["id"] == "battery-critical" ? "critical" : "warning");
        EXPECT_EQ(h["policy"]["desired_profile"], c.ac_online ? "virtual-host" : "powersave") << row;
        EXPECT_EQ(h["policy"]["apply_enabled"], false);
    }
}

TEST(PowerHealth, ReadsTunedsActiveProfileLine)
{
    struct Case {
        std::string output;
        std::optional<std::string> profile;
    };
    const Case cases[] = {
        { "Current active profile: virtual-host\n", "virtual-host" },
        { "Current active profile: balanced powersave\nProfile selection mode: manual\n", "balanced powersave" },
        { "Cannot talk to TuneD daemon via DBus. Is TuneD daemon running?\n", std::nullopt },
        { "No current active profile.\n", std::nullopt },
        { "Current active profile: \n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_tuned_active(c.output), c.profile) << c.output;
}

TEST(PowerHealth, TheHostsSourceTracksTheSessionAndAsksTunedOnceAMinute)
{
    TempDir root;
    auto bat = root / "sys/class/power_supply/BAT0";
    write(bat / "type", "Battery\n");
    write(root / "sys/class/power_supply/AC/type", "Mains\n");
    auto set = [&](const char* online, const char* status, const char* capacity) {
        write(root / "sys/class/power_supply/AC/online", online);
        write(bat / "status", status);
        write(bat / "capacity", capacity);
    };
    // tuned-adm as a script that counts its runs and checks its arguments.
    auto tuned = root / "tuned-adm";
    write(tuned, "#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\n[ \"$*\" = active ] || exit 2\necho 'Current active profile: virtual-host'\n");
    std::filesystem::permissions(tuned, std::filesystem::perms::owner_all);
    auto runs = [&] {
        std::ifstream in(root / "runs");
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    };

    long long now = 1000;
    HostPowerSource::Config config;
    config.root = root.path();
    config.tuned_program = tuned.string();
    HostPowerSource source(config, [&] { return now; }, [] { return std::string("rack-7"); });

    set("1", "Charging", "50");
    auto h = source.health();
    EXPECT_EQ(h["host"], "rack-7");
    EXPECT_EQ(h["tuned"]["active_profile"], "virtual-host");
    EXPECT_EQ(h["tracking"]["current_session"]["elapsed_s"], 0);
    EXPECT_EQ(h["tracking"]["current_session"]["status"], "on mains");

    now = 1030;
    set("1", "Charging", "56");
    h = source.health();
    EXPECT_EQ(h["tracking"]["current_session"]["elapsed_s"], 30);
    EXPECT_EQ(h["tracking"]["current_session"]["pct_delta"], 6.0);
    EXPECT_EQ(runs(), 1);

    // Unplugged: a new session starts.
    now = 1070;
    set("0", "Discharging", "55");
    h = source.health();
    EXPECT_EQ(h["dot"], "amber");
    EXPECT_EQ(h["tracking"]["current_session"]["status"], "on battery");
    EXPECT_EQ(h["tracking"]["current_session"]["elapsed_s"], 0);
    EXPECT_EQ(runs(), 2);
    now = 1370;
    set("0", "Discharging", "51");
    h = source.health();
    EXPECT_EQ(h["tracking"]["current_session"]["elapsed_s"], 300);
    EXPECT_EQ(h["tracking"]["current_session"]["pct_delta"], -4.0);
    EXPECT_EQ(runs(), 3);

    // Without tuned installed there is no profile, and the policy says why.
    HostPowerSource::Config without = config;
    without.tuned_program = (root / "no-such-tuned-adm").string();
    HostPowerSource bare(without, [&] { return now; }, [] { return std::string("h"); });
    auto b = bare.health();
    EXPECT_TRUE(b["tuned"]["active_profile"].is_null());
    EXPECT_NE(b["policy"]["reason"].get<std::string>().find("tuned is not installed"), std::string::npos);
}

TEST(MemoryPolicy, KeepsValuesAcrossRestartsAndRefusesBadOnes)
{
    TempDir dir;
    auto file = dir / "prefs.json";
    write(file, R"({"theme_of_something_else": 1})");
    {
        MemoryPolicyStore store(file, 65536);
        EXPECT_EQ(store.get().total_vm_cap_mb, 65536 - 17408);
        auto updated = store.update({ { "total_vm_cap_mb", 51200 }, { "enforcement", "warn" } });
        ASSERT_TRUE(updated);
        EXPECT_EQ(updated->host_reserve_mb, 17408); // untouched

        struct Bad {
            nlohmann::json body;
        };
        const Bad bad[] = {
            { { { "total_vm_cap_mb", 0 } } },
            { { { "total_vm_cap_mb", "45" } } },
            { { { "host_reserve_mb", -1 } } },
            { { { "enforcement", "strict" } } },
            { { { "total_vm_cap_mb", 1024 }, { "enforcement", 3 } } },
        };
        for (auto& b : bad) {
            auto r = store.update(b.body);
            ASSERT_FALSE(r) << b.body.dump();
            EXPECT_EQ(r.error().status, 400);
        }
        EXPECT_EQ(store.get().total_vm_cap_mb, 51200); // nothing half-applied
    }
    MemoryPolicyStore reopened(file, 65536);
    EXPECT_EQ(reopened.get().total_vm_cap_mb, 51200);
    EXPECT_EQ(reopened.get().enforcement, "warn");
    auto saved = nlohmann::json::parse(*read_file(file));
    EXPECT_EQ(saved["theme_of_something_else"], 1);
}

TEST(MemoryPolicy, DefaultCapIsTheHostsMemoryLessTheReserve)
{
    struct Case {
        long long host_mb;
        long long cap_mb;
    };
    const Case cases[] = {
        { 65536, 65536 - 17408 },
        { 131072, 131072 - 17408 },
        { 34816, 17408 }, // exactly half is left
        // A reserve sized for a larger host would leave nothing to run.
        { 23552, 11776 },
        { 16384, 8192 },
        { 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(default_vm_cap_mb(c.host_mb, kDefaultHostReserveMb), c.cap_mb) << c.host_mb;

    TempDir dir;
    EXPECT_EQ(MemoryPolicyStore(dir / "prefs.json", 23552).get().total_vm_cap_mb, 11776);
}

TEST(MemoryPolicy, FallsBackToDefaultsOnACorruptFile)
{
    TempDir dir;
    write(dir / "prefs.json", "{ not json");
    MemoryPolicyStore store(dir / "prefs.json", 65536);
    EXPECT_EQ(store.get().enforcement, "block");
}

TEST(BootOnHost, UsesFixedArgumentListsAndReportsFailures)
{
    std::vector<std::vector<std::string>> calls;
    int fail_at = -1;
    auto runner = [&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        if (static_cast<int>(calls.size()) - 1 == fail_at)
            return std::pair<int, std::string>(1, "Failed to connect to bus\nmore");
        if (argv[0] == "loginctl" && argv[1] == "show-user")
            return std::pair<int, std::string>(0, "yes\n");
        if (argv[0] == "systemctl" && argv[2] == "is-enabled")
            return std::pair<int, std::string>(1, "disabled\n");
        return std::pair<int, std::string>(0, "");
    };
    auto control = make_systemd_boot_control("op; rm -rf /", runner);
    BootState s = control->state();
    EXPECT_TRUE(s.linger);
    EXPECT_FALSE(s.unit_enabled);
    EXPECT_FALSE(s.enabled());

    calls.clear();
    ASSERT_TRUE(control->set(true));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string> { "systemctl", "--user", "enable", "ambrel-onprem-host-api.service" }));
    // The user name is one argument, whatever it holds.
    EXPECT_EQ(calls[1], (std::vector<std::string> { "loginctl", "enable-linger", "op; rm -rf /" }));

    calls.clear();
    fail_at = 0;
    auto failed = control->set(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(failed.error().message, "systemctl --user failed: Failed to connect to bus");
    EXPECT_EQ(calls.size(), 1u);
}

TEST(BootOnHost, DemoKeepsTheStateInAFile)
{
    TempDir dir;
    {
        auto control = make_demo_boot_control(dir / "boot.json");
        EXPECT_FALSE(control->state().enabled());
        ASSERT_TRUE(control->set(true));
    }
    auto reopened = make_demo_boot_control(dir / "boot.json");
    EXPECT_TRUE(reopened->state().enabled());
    EXPECT_TRUE(reopened->state().linger);
}
