/*
 * Exercises the host-side readers and stores, each against files laid down in a fresh TempDir so
 * that no real /proc, /sys, systemd or preferences file is touched. The kernel-file parsers get
 * literal text. The power-health reader walks a fake root shaped like sysfs. The memory-policy
 * store reads and rewrites a JSON preferences file across instances. The systemd boot control runs
 * its commands through an injected runner lambda that records every argv and can be told to fail.
 */
#include "app/file_util.h"
#include "host/boot_on_host.h"
#include "host/memory_policy.h"
#include "host/power_supply.h"
#include "host/proc_readers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;

namespace {

// Creates missing parent directories first, so nested sysfs-style paths can be written into an
// empty temporary root; the text is written exactly as given, with no newline added.
void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}

TEST(ProcReaders, ParseTheKernelsFiles)
{
    // Three "processor" lines give 3, and blank lines and other keys are skipped; a file with no
    // processor line yields no value rather than zero.
    EXPECT_EQ(parse_cpu_count("processor\t: 0\nmodel name\t: x\n\nprocessor\t: 1\nprocessor\t: 2\n"), 3);
    EXPECT_FALSE(parse_cpu_count("model name: x\n").has_value());
    // Only the first field, the one-minute load average, is taken.
    EXPECT_DOUBLE_EQ(parse_load1("0.42 0.30 0.25 1/123 4567\n").value(), 0.42);
    EXPECT_FALSE(parse_load1("garbage").has_value());

    // Values are converted from kB to MB: 16384000 / 1024 = 16000 and 8192000 / 1024 = 8000;
    // MemFree plays no part.
    auto mem = parse_meminfo("MemTotal:       16384000 kB\nMemFree:  100 kB\nMemAvailable:    8192000 kB\n");
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->total_mb, 16000);
    EXPECT_EQ(mem->available_mb, 8000);
    // MemTotal alone is not enough: without MemAvailable the parse fails.
    EXPECT_FALSE(parse_meminfo("MemTotal: 1 kB\n").has_value());

    // Only the aggregate "cpu" line counts; the "cpu0" line in the first sample does not change
    // the result. The totals are 1000 and 2000 jiffies, with idle going 700 to 1300 and iowait 100
    // to 200.
    auto before = parse_cpu_times("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    auto after = parse_cpu_times("cpu  250 0 250 1300 200 0 0 0 0 0\n");
    ASSERT_TRUE(before && after);
    // 1000 jiffies passed, 700 of them idle or waiting.
    EXPECT_DOUBLE_EQ(cpu_busy_pct(*before, *after), 30.0);
    // Samples given in the wrong order give 0 rather than a negative percentage.
    EXPECT_DOUBLE_EQ(cpu_busy_pct(*after, *before), 0.0);
}

// A mains adapter reporting "1" makes ac_online true, but with no battery directory the dot and
// battery status are "unknown", and no capacity is invented.
TEST(PowerHealth, SaysUnknownWithoutABattery)
{
    TempDir root;
    write(root / "sys/class/power_supply/AC/type", "Mains\n");
    write(root / "sys/class/power_supply/AC/online", "1\n");
    auto health = read_power_health(root.path(), "host1");
    EXPECT_EQ(health["dot"], "unknown");
    EXPECT_EQ(health["battery"]["status"], "unknown");
    EXPECT_FALSE(health["battery"].contains("capacity_pct"));
    EXPECT_EQ(health["ac_online"], true);
    EXPECT_EQ(health["host"], "host1");
    EXPECT_TRUE(health["alerts"].empty());

    // A root with no power_supply tree at all gives a different answer, a "no battery" status.
    TempDir bare; // a server with no power_supply class at all
    EXPECT_EQ(read_power_health(bare.path(), "h")["status"], "no battery");
}

// Each case gets its own root. On mains at 100% the dot is green with no alerts; off mains, 64% is
// amber and 7% is red, and only a green dot comes with an empty alert list.
TEST(PowerHealth, GradesTheBatteryOffMains)
{
    struct Case {
        std::string ac_online;
        std::string capacity;
        std::string status;
        std::string dot;
    };
    const Case cases[] = {
        { "1", "100", "Full", "green" },
        { "0", "64", "Discharging", "amber" },
        { "0", "7", "Discharging", "red" },
    };
    for (const Case& c : cases) {
        TempDir root;
        write(root / "sys/class/power_supply/ADP1/type", "Mains\n");
        write(root / "sys/class/power_supply/ADP1/online", c.ac_online + "\n");
        auto bat = root / "sys/class/power_supply/BAT0";
        write(bat / "type", "Battery\n");
        write(bat / "status", c.status + "\n");
        write(bat / "capacity", c.capacity + "\n");
        // Sysfs units are converted: 12500000 µW is 12.5 W, 50000000 µWh is 50 Wh, and a temp of
        // 312 in tenths of a degree is 31.2 °C.
        write(bat / "power_now", "12500000\n");
        write(bat / "energy_now", "40000000\n");
        write(bat / "energy_full", "50000000\n");
        write(bat / "temp", "312\n");
        write(bat / "cycle_count", "87\n");
        write(root / "etc/tuned/active_profile", "balanced\n");
        auto h = read_power_health(root.path(), "h");
        EXPECT_EQ(h["dot"], c.dot) << c.capacity;
        EXPECT_EQ(h["battery"]["capacity_pct"], std::stod(c.capacity));
        EXPECT_EQ(h["battery"]["power_now_w"], 12.5);
        EXPECT_EQ(h["battery"]["energy_full_wh"], 50.0);
        EXPECT_EQ(h["battery"]["temperature_c"], 31.2);
        EXPECT_EQ(h["battery"]["cycle_count"], 87);
        EXPECT_EQ(h["tuned"]["active_profile"], "balanced");
        EXPECT_EQ(h["alerts"].empty(), c.dot == "green");
    }
}

// With no energy_* or power_now files, the values come from voltage times charge: 12 V × 2 Ah = 24
// Wh, 12 V × 4 Ah = 48 Wh, and 12 V × 1 A = 12 W.
TEST(PowerHealth, ComputesEnergyFromChargeWhenThatIsAllThereIs)
{
    TempDir root;
    auto bat = root / "sys/class/power_supply/BAT1";
    write(bat / "type", "Battery\n");
    write(bat / "status", "Charging\n");
    write(bat / "voltage_now", "12000000\n"); // 12 V
    write(bat / "charge_now", "2000000\n"); // 2 Ah
    write(bat / "charge_full", "4000000\n");
    write(bat / "current_now", "1000000\n"); // 1 A
    auto h = read_power_health(root.path(), "h");
    EXPECT_EQ(h["battery"]["energy_now_wh"], 24.0);
    EXPECT_EQ(h["battery"]["energy_full_wh"], 48.0);
    EXPECT_EQ(h["battery"]["power_now_w"], 12.0);
}

// The preferences file already holds an unrelated key, which must survive every save. A partial
// update changes only the keys it names. Each bad body is refused with 400, including one that
// pairs a valid cap with a bad enforcement value, and the cap stays at the last good value, so
// validation finishes before anything is applied.
TEST(MemoryPolicy, KeepsValuesAcrossRestartsAndRefusesBadOnes)
{
    TempDir dir;
    auto file = dir / "prefs.json";
    write(file, R"({"theme_of_something_else": 1})");
    {
        MemoryPolicyStore store(file, 65536);
        // With no policy in the file, the cap defaults to the host's memory less the 17408 MB
        // reserve.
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

// The cap is the host's memory less the reserve, but never less than half the host. For 65536 MB
// that is 48128. For 23552 MB, 23552 - 17408 = 6144 is below half, so the cap is 11776.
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
    // A store over a file that does not exist yet applies the same rule to the host size.
    EXPECT_EQ(MemoryPolicyStore(dir / "prefs.json", 23552).get().total_vm_cap_mb, 11776);
}

// Unparseable JSON does not throw; the store starts from defaults, whose enforcement is "block".
TEST(MemoryPolicy, FallsBackToDefaultsOnACorruptFile)
{
    TempDir dir;
    write(dir / "prefs.json", "{ not json");
    MemoryPolicyStore store(dir / "prefs.json", 65536);
    EXPECT_EQ(store.get().enforcement, "block");
}

// The fake runner answers loginctl show-user with "yes", so linger is on, and answers systemctl
// is-enabled with exit 1, so the unit counts as disabled. enabled() is false unless the unit is
// enabled too. The user name is full of shell metacharacters, to show it is passed as a single
// argv element.
TEST(BootOnHost, UsesFixedArgumentListsAndReportsFailures)
{
    std::vector<std::vector<std::string>> calls;
    int fail_at = -1;
    auto runner = [&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        // calls.size() - 1 is the index of the call just recorded, so fail_at picks which command
        // fails.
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
    // Enabling runs exactly two commands, in order: enable the user unit, then turn on lingering.
    ASSERT_TRUE(control->set(true));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string> { "systemctl", "--user", "enable", "ambrel-onprem-host-api.service" }));
    // The user name is one argument, whatever it holds.
    EXPECT_EQ(calls[1], (std::vector<std::string> { "loginctl", "enable-linger", "op; rm -rf /" }));

    calls.clear();
    // The first command fails. set reports 500 and stops there, so no second command runs. The
    // message carries the command name and only the first line of the command's output.
    fail_at = 0;
    auto failed = control->set(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(failed.error().message, "systemctl --user failed: Failed to connect to bus");
    EXPECT_EQ(calls.size(), 1u);
}

// The demo control keeps its state in a JSON file, so a second instance over the same file sees
// the unit enabled and linger on after set(true).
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
