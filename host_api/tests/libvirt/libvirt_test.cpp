// The host API against libvirt's QEMU driver and a real guest: a Debian
// cloud kernel with a busybox initramfs, booted once, under software
// emulation. The tests run in the order written and share the guest; each
// one that needs it running brings it there itself (see ensure_running).

#include "http_client.h"
#include "libvirt/guest_console.h"
#include "libvirt/libvirt_suite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>

using namespace vellmoor::host_api::testing;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const std::string guest(LibvirtSuite::guest);
const std::string vm_path = "/api/vms/" + guest;

// Polls `check` until it holds or `within` has passed. For states that
// change on the guest's or libvirt's own time, where there is nothing to
// block on from outside.
template<typename Check>
bool eventually(Check check, Clock::duration within)
{
    auto deadline = Clock::now() + within;
    while (!check()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

json body_of(const HttpReply& r)
{
    return json::parse(r.body, nullptr, false);
}

class RealHypervisor : public ::testing::Test {
protected:
    LibvirtSuite& suite = LibvirtSuite::get();

    unsigned short port() const { return suite.port(); }
    HttpReply get_vm(const std::string& name = guest) { return get(port(), "/api/vms/" + name); }
    HttpReply act(const std::string& action, const std::string& name = guest) { return post_json(port(), "/api/vms/" + name + "/" + action); }

    std::string state_of(const std::string& name = guest)
    {
        json vm = body_of(get_vm(name));
        return vm.is_object() ? vm.value("state", "") : "";
    }

    // The record as GET /api/vms lists it, or null.
    json listed(const std::string& name = guest)
    {
        json list = body_of(get(port(), "/api/vms"));
        if (list.is_array())
            for (auto& vm : list)
                if (vm.value("name", "") == name)
                    return vm;
        return nullptr;
    }

    json snapshots()
    {
        HttpReply r = get(port(), vm_path + "/snapshots");
        EXPECT_EQ(r.status, 200) << r.body;
        json list = body_of(r);
        return list.is_array() ? list : json::array();
    }

    static bool has_snapshot(const json& list, const std::string& name)
    {
        for (auto& s : list)
            if (s.value("name", "") == name)
                return true;
        return false;
    }

    // Brings the guest to a running shell. The first full boot is kept as
    // the snapshot "booted" (taken with virsh, beside the program under
    // test), so that a test after a shutdown or a crash gets a running
    // guest back in a second or two instead of booting it again.
    void ensure_running()
    {
        std::string state = libvirt_state(guest);
        bool booted_kept = virsh({ "snapshot-info", guest, "booted" }).exit_code == 0;
        if (state.starts_with("paused")) {
            ASSERT_EQ(virsh({ "resume", guest }).exit_code, 0);
            state = libvirt_state(guest);
        }
        if (!state.starts_with("running")) {
            if (booted_kept) {
                auto reverted = virsh({ "snapshot-revert", guest, "booted" });
                ASSERT_EQ(reverted.exit_code, 0) << reverted.output;
            } else {
                auto started = virsh({ "start", guest });
                ASSERT_EQ(started.exit_code, 0) << started.output;
                std::filesystem::path serial = suite.run_dir() / "serial.log";
                ASSERT_TRUE(eventually([&] {
                    std::ifstream in(serial);
                    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    return text.find(LibvirtSuite::guest_prompt) != std::string::npos;
                }, 120s)) << suite.serial_log_tail();
            }
        }
        ASSERT_TRUE(libvirt_state(guest).starts_with("running")) << libvirt_state(guest);
        if (!booted_kept) {
            auto kept = virsh({ "snapshot-create-as", guest, "booted" });
            ASSERT_EQ(kept.exit_code, 0) << kept.output;
        }
    }
};

TEST_F(RealHypervisor, ListsTheGuestShutOffWithItsFacts)
{
    json vm = listed();
    ASSERT_TRUE(vm.is_object()) << get(port(), "/api/vms").body;
    EXPECT_EQ(vm.value("state", ""), "shut-off");
    EXPECT_EQ(vm.value("vcpus", 0), 1);
    EXPECT_EQ(vm.value("max_mem_mb", 0), LibvirtSuite::guest_memory_mb);
    EXPECT_EQ(vm.value("uri", ""), LibvirtSuite::uri);
    EXPECT_EQ(vm.value("is_template", true), false);
    EXPECT_TRUE(vm["ip"].is_null());
}

TEST_F(RealHypervisor, StartsTheGuestAndItsConsoleCarriesWhatOnlyTheGuestPrints)
{
    auto started_at = Clock::now();
    HttpReply start = act("start");
    ASSERT_EQ(start.status, 200) << start.body << suite.host_api_log_tail();
    EXPECT_EQ(body_of(start).value("state", ""), "running");

    // Attached at once: the kernel is still starting, so the init's banner
    // comes through the socket as the guest prints it.
    GuestConsole console(port(), guest);
    ASSERT_TRUE(console.read_until(LibvirtSuite::guest_banner, 120s)) << console.seen() << console.error() << suite.serial_log_tail();
    double boot_s = std::chrono::duration<double>(Clock::now() - started_at).count();
    std::printf("[ timing   ] guest boot: %.1f s from the start request to the guest's banner (software emulation)\n", boot_s);
    EXPECT_EQ(console.seen().rfind("Connected to domain '" + guest + "'", 0), 0u) << "the host's greeting comes first";

    ASSERT_TRUE(console.read_until(LibvirtSuite::guest_prompt, 30s)) << console.seen();
    auto out = console.run("echo $((6*7+1000))");
    ASSERT_TRUE(out) << console.seen();
    EXPECT_NE(out->find("1042"), std::string::npos) << *out;

    EXPECT_EQ(libvirt_state(guest), "running (booted)");
    EXPECT_EQ(state_of(), "running");
    EXPECT_EQ(listed().value("state", ""), "running");
}

// What the console page does with a real guest: it sends its size and the
// wake-up first, types multi-byte text, and reads whatever the serial line
// gives, split anywhere.
TEST_F(RealHypervisor, TheConsoleTakesThePagesSessionAndKeepsCharactersWhole)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    GuestConsole console(port(), guest);
    ASSERT_TRUE(console.read_until("Connected to domain", 10s)) << console.error();
    console.type(R"({"type":"resize","cols":132,"rows":43})");
    console.type("\x03\r\f");
    ASSERT_TRUE(console.read_until(LibvirtSuite::guest_prompt, 15s)) << console.seen();

    // 600 euro signs of three bytes each: far more than one read of the
    // stream, so some are cut between reads. Only the guest's printf makes
    // them; the typed line holds octal escapes.
    auto out = console.run(R"(i=0; while [ $i -lt 600 ]; do printf '\342\202\254'; i=$((i+1)); done; echo)", 30s);
    ASSERT_TRUE(out) << console.seen();
    std::size_t euros = 0;
    for (std::size_t at = out->find("\xE2\x82\xAC"); at != std::string::npos; at = out->find("\xE2\x82\xAC", at + 3))
        ++euros;
    EXPECT_EQ(euros, 600u);
    EXPECT_EQ(console.seen().find("\xEF\xBF\xBD"), std::string::npos) << "a character was cut and replaced";

    // Typed multi-byte input reaches the guest byte for byte.
    out = console.run("printf 'x\xE2\x82\xAC' | od -An -tx1");
    ASSERT_TRUE(out) << console.seen();
    EXPECT_NE(out->find("78 e2 82 ac"), std::string::npos) << *out;
    // The resize message was taken as such, never typed into the shell.
    EXPECT_EQ(console.seen().find("resize"), std::string::npos) << console.seen();
}

// Each keystroke comes back from the guest's line editor before the next is
// typed. The round trips are printed as a figure, not judged.
TEST_F(RealHypervisor, EveryTypedKeystrokeIsEchoedByTheGuest)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    GuestConsole console(port(), guest);
    console.type("\x03\r");
    ASSERT_TRUE(console.read_until(LibvirtSuite::guest_prompt, 15s)) << console.seen();
    constexpr int kKeys = 200;
    std::vector<double> ms;
    const std::string keys = "abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < kKeys; ++i) {
        std::string key(1, keys[static_cast<std::size_t>(i) % keys.size()]);
        std::size_t from = console.seen().size();
        auto sent = Clock::now();
        console.type(key);
        ASSERT_TRUE(console.read_until(key, 5s, from)) << "keystroke " << i << " was not echoed: " << console.seen().substr(from);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    console.type("\x03");
    std::sort(ms.begin(), ms.end());
    std::printf("[ timing   ] keystroke to echo through the console socket, QEMU guest: p50 %.2f ms, p99 %.2f ms over %d keystrokes\n",
        ms[ms.size() / 2], ms[ms.size() * 99 / 100], kKeys);
}

TEST_F(RealHypervisor, PausesAndResumesAndRefusesTheSameStepTwice)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    struct Step {
        const char* action;
        int status;
        const char* state; // the program's word for it
        const char* libvirt; // libvirt's own, with its reason
    };
    const Step steps[] = {
        { "pause", 200, "paused", "paused (user)" },
        { "pause", 409, "paused", "paused (user)" },
        { "resume", 200, "running", "running (unpaused)" },
        { "resume", 409, "running", "running (unpaused)" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.action) + " -> " + std::to_string(step.status));
        HttpReply r = act(step.action);
        EXPECT_EQ(r.status, step.status) << r.body;
        if (step.status == 200) {
            EXPECT_EQ(body_of(r).value("state", ""), step.state);
        }
        EXPECT_EQ(libvirt_state(guest), step.libvirt);
        EXPECT_EQ(state_of(), step.state);
        EXPECT_EQ(listed().value("state", ""), step.state);
    }
}

TEST_F(RealHypervisor, SnapshotRoundTripOnTheQcow2Disk)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    auto take = [&](const std::string& name) {
        return post_json(port(), vm_path + "/snapshots", json { { "name", name }, { "description", "at " + name }, { "live", true } }.dump());
    };
    // What is on the disk at each snapshot, written by the guest itself.
    auto write_disk = [&](GuestConsole& console, const std::string& word) {
        return console.run("echo " + word + " | dd of=/dev/vda conv=fsync 2>/dev/null").has_value();
    };
    {
        GuestConsole console(port(), guest);
        ASSERT_TRUE(write_disk(console, "alpha")) << console.seen() << console.error();
        HttpReply alpha = take("alpha");
        ASSERT_EQ(alpha.status, 201) << alpha.body;
        EXPECT_EQ(body_of(alpha).value("name", ""), "alpha");
        EXPECT_EQ(body_of(alpha).value("is_current", false), true);
        ASSERT_TRUE(write_disk(console, "bravo")) << console.seen() << console.error();
        HttpReply bravo = take("bravo");
        ASSERT_EQ(bravo.status, 201) << bravo.body;
    }

    struct Refused {
        json body;
        int status;
    };
    const Refused refused[] = {
        { { { "name", "alpha" }, { "live", true } }, 409 },
        { { { "name", "not a name" }, { "live", true } }, 400 },
        { { { "name", "" } }, 400 },
    };
    for (const Refused& r : refused)
        EXPECT_EQ(post_json(port(), vm_path + "/snapshots", r.body.dump()).status, r.status) << r.body.dump();

    auto current_of = [&](const json& list) {
        std::map<std::string, bool> current;
        for (auto& s : list)
            current[s.value("name", "")] = s.value("is_current", false);
        return current;
    };
    json list = snapshots();
    auto current = current_of(list);
    EXPECT_EQ(current["alpha"], false);
    EXPECT_EQ(current["bravo"], true);
    std::vector<std::string> order;
    for (auto& s : list)
        if (s.value("name", "") != "booted")
            order.push_back(s.value("name", ""));
    EXPECT_EQ(order, (std::vector<std::string> { "alpha", "bravo" })) << "oldest first";

    HttpReply revert = post_json(port(), vm_path + "/snapshots/alpha/revert");
    ASSERT_EQ(revert.status, 204) << revert.body;
    current = current_of(snapshots());
    EXPECT_EQ(current["alpha"], true);
    EXPECT_EQ(current["bravo"], false);
    EXPECT_EQ(state_of(), "running") << "a live snapshot comes back running";
    {
        // Read from the disk itself, not from the guest's cache.
        GuestConsole console(port(), guest);
        auto out = console.run("echo 3 > /proc/sys/vm/drop_caches; head -c 5 /dev/vda; echo");
        ASSERT_TRUE(out) << console.seen() << suite.serial_log_tail();
        EXPECT_NE(out->find("\nalpha"), std::string::npos) << *out;
    }

    for (const char* name : { "alpha", "bravo" }) {
        HttpReply deleted = request(port(), { "DELETE", vm_path + "/snapshots/" + name });
        EXPECT_EQ(deleted.status, 204) << name << ": " << deleted.body;
    }
    list = snapshots();
    EXPECT_FALSE(has_snapshot(list, "alpha"));
    EXPECT_FALSE(has_snapshot(list, "bravo"));
    EXPECT_EQ(post_json(port(), vm_path + "/snapshots/alpha/revert").status, 404);
    EXPECT_EQ(request(port(), { "DELETE", vm_path + "/snapshots/alpha" }).status, 404);
}

TEST_F(RealHypervisor, NotesArePersistedInTheDomainDefinition)
{
    const std::string title = "Build box #1 & <beta>";
    const std::string description = "first line\nsecond line";
    HttpReply r = request(port(), { "PATCH", vm_path + "/meta", json { { "title", title }, { "description", description } }.dump(), "application/json" });
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(body_of(r).value("title", ""), title);
    EXPECT_EQ(body_of(r).value("description", ""), description);

    // In the persistent definition, where libvirt keeps it across restarts.
    auto xml = virsh({ "dumpxml", "--inactive", guest });
    ASSERT_EQ(xml.exit_code, 0) << xml.output;
    EXPECT_NE(xml.output.find("<title>Build box #1 &amp; &lt;beta&gt;</title>"), std::string::npos) << xml.output;
    EXPECT_NE(xml.output.find("<description>first line\nsecond line</description>"), std::string::npos) << xml.output;

    suite.restart_host_api();
    json vm = body_of(get_vm());
    EXPECT_EQ(vm.value("title", ""), title);
    EXPECT_EQ(vm.value("description", ""), description);
}

TEST_F(RealHypervisor, ASecondConsoleTakesOverAndTheFirstIsClosedCleanly)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    GuestConsole first(port(), guest);
    ASSERT_TRUE(first.read_until("Connected to domain", 10s)) << first.seen() << first.error();
    GuestConsole second(port(), guest);
    auto closed = first.wait_closed(10s);
    ASSERT_TRUE(closed) << "the first console is still open: " << first.error();
    EXPECT_EQ(closed->code, boost::beast::websocket::close_code::normal);

    auto out = second.run("echo $((20+22+2000))");
    ASSERT_TRUE(out) << second.seen();
    EXPECT_NE(out->find("2042"), std::string::npos) << *out;
}

TEST_F(RealHypervisor, ShutsDownGracefullyThroughAcpiAndClosesTheConsole)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    GuestConsole console(port(), guest);
    ASSERT_TRUE(console.read_until("Connected to domain", 10s)) << console.error();

    HttpReply r = act("shutdown");
    ASSERT_EQ(r.status, 200) << r.body;
    // The guest's own handler of the power button says it is going.
    EXPECT_TRUE(console.read_until(LibvirtSuite::guest_power_off, 30s)) << console.seen() << suite.serial_log_tail();
    auto closed = console.wait_closed(30s);
    EXPECT_TRUE(closed) << "the console stayed open after the guest stopped: " << console.error();
    if (closed) {
        EXPECT_EQ(closed->code, boost::beast::websocket::close_code::normal);
    }
    EXPECT_TRUE(eventually([&] { return state_of() == "shut-off"; }, 30s)) << state_of();
    EXPECT_EQ(libvirt_state(guest), "shut off (shutdown)");
    EXPECT_TRUE(eventually([&] { return listed().value("state", "") == "shut-off"; }, 10s));

    EXPECT_EQ(act("shutdown").status, 409);
    EXPECT_EQ(act("pause").status, 409);
}

TEST_F(RealHypervisor, ForceStopsARunningGuest)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    HttpReply again = act("start");
    EXPECT_EQ(again.status, 409) << again.body;

    HttpReply r = act("destroy");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(body_of(r).value("state", ""), "shut-off");
    EXPECT_EQ(libvirt_state(guest), "shut off (destroyed)");
    EXPECT_EQ(listed().value("state", ""), "shut-off");
    EXPECT_EQ(act("destroy").status, 409);
}

// The history chart's read: every range at most 500 points, each with the
// guest's state, and the stretch it was off without usage. The guest ran
// and stopped in the tests above and here, sampled every second.
TEST_F(RealHypervisor, RecordsTheGuestsHistoryWithItsStateForEveryRange)
{
    ASSERT_EQ(state_of(), "shut-off");
    auto hour = [&] { return body_of(get(port(), vm_path + "/metrics?range=1h"))["samples"]; };
    auto has_state = [](const json& samples, const std::string& state) {
        for (auto& s : samples)
            if (s.value("state", "") == state)
                return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] { return has_state(hour(), "shut-off"); }, 15s)) << hour().dump();
    // A point that was partly off is answered off, and the tests above may
    // have run the guest only in spells shorter than one point of the hour
    // (7.2 s): here it runs until one whole point is running.
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    EXPECT_TRUE(eventually([&] { return has_state(hour(), "running"); }, 40s)) << hour().dump();
    ASSERT_EQ(act("destroy").status, 200);
    ASSERT_EQ(state_of(), "shut-off");

    for (std::string range : { "1h", "6h", "24h", "7d", "30d", "90d" }) {
        SCOPED_TRACE(range);
        HttpReply r = get(port(), vm_path + "/metrics?range=" + range);
        ASSERT_EQ(r.status, 200) << r.body;
        json samples = body_of(r)["samples"];
        ASSERT_TRUE(samples.is_array());
        EXPECT_FALSE(samples.empty());
        EXPECT_LE(samples.size(), 500u);
        for (auto& s : samples) {
            ASSERT_TRUE(s.contains("t") && s.contains("state")) << s;
            if (s["state"] != "running") {
                EXPECT_TRUE(s["cpu"].is_null()) << s;
            }
        }
    }
}

TEST_F(RealHypervisor, SnapshotsOfAShutOffGuestAreRevertableAndDeletable)
{
    ASSERT_EQ(state_of(), "shut-off");
    for (bool live : { true, false }) {
        std::string name = live ? "off-live" : "off-disk";
        SCOPED_TRACE(name);
        HttpReply made = post_json(port(), vm_path + "/snapshots", json { { "name", name }, { "live", live } }.dump());
        ASSERT_EQ(made.status, 201) << made.body;
        EXPECT_EQ(body_of(made).value("is_current", false), true);
        HttpReply reverted = post_json(port(), vm_path + "/snapshots/" + name + "/revert");
        EXPECT_EQ(reverted.status, 204) << reverted.body;
        EXPECT_EQ(state_of(), "shut-off") << "a snapshot of a stopped guest comes back stopped";
        HttpReply deleted = request(port(), { "DELETE", vm_path + "/snapshots/" + name });
        EXPECT_EQ(deleted.status, 204) << deleted.body;
        EXPECT_FALSE(has_snapshot(snapshots(), name));
    }
}

TEST_F(RealHypervisor, BootPolicyIsKeptByLibvirtAndOurMetadata)
{
    struct Step {
        const char* field;
        bool value;
        const char* autostart; // virsh dominfo's word
        bool restart_in_xml;
    };
    const Step steps[] = {
        { "autostart", true, "enable", false },
        { "restart_on_crash", true, "enable", true },
        { "autostart", false, "disable", true },
        { "restart_on_crash", false, "disable", false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.field) + " = " + (step.value ? "true" : "false"));
        HttpReply r = post_json(port(), vm_path + "/policy", json { { step.field, step.value } }.dump());
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(body_of(r).value(step.field, !step.value), step.value);
        auto info = virsh({ "dominfo", guest });
        EXPECT_NE(info.output.find(std::string("Autostart:      ") + step.autostart), std::string::npos) << info.output;
        auto xml = virsh({ "dumpxml", "--inactive", guest });
        EXPECT_EQ(xml.output.find("restart-on-crash>true<") != std::string::npos, step.restart_in_xml) << xml.output;
    }
    HttpReply agent = get(port(), vm_path + "/vellmoor");
    ASSERT_EQ(agent.status, 200) << agent.body;
    EXPECT_EQ(body_of(agent).value("status", ""), "not_installed");
    EXPECT_FALSE(body_of(agent).value("current_version", "").empty());
}

TEST_F(RealHypervisor, DeletesAVmOnlyWhenStoppedAndConfirmedByItsExactName)
{
    const std::string name = "vellmoor-test-delete";
    suite.forget_afterwards(name);
    std::filesystem::path disk = std::filesystem::path("/var/lib/libvirt/images") / (name + ".qcow2");
    auto made = run_command({ "qemu-img", "create", "-q", "-f", "qcow2", disk.string(), "16M" });
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::filesystem::path xml = suite.run_dir() / "delete.xml";
    std::ofstream(xml) << "<domain type='qemu'><name>" << name << "</name><memory unit='MiB'>64</memory><vcpu>1</vcpu>"
                       << "<os><type arch='x86_64' machine='pc'>hvm</type></os><devices><disk type='file' device='disk'>"
                       << "<driver name='qemu' type='qcow2'/><source file='" << disk.string() << "'/><target dev='vda' bus='virtio'/></disk>"
                       << "<controller type='usb' model='none'/><memballoon model='none'/></devices></domain>";
    ASSERT_EQ(virsh({ "define", xml.string() }).exit_code, 0);
    ASSERT_EQ(act("start", name).status, 200);

    auto remove = [&](const std::string& confirm) {
        return request(port(), { "DELETE", "/api/vms/" + name, json { { "confirm", confirm } }.dump(), "application/json" });
    };
    HttpReply running = remove(name);
    EXPECT_EQ(running.status, 409) << running.body;
    ASSERT_EQ(act("destroy", name).status, 200);
    EXPECT_EQ(remove("VELLMOOR-TEST-DELETE").status, 400);
    EXPECT_EQ(virsh({ "dominfo", name }).exit_code, 0) << "still defined after refusals";
    EXPECT_TRUE(std::filesystem::exists(disk));

    HttpReply deleted = remove(name);
    EXPECT_EQ(deleted.status, 204) << deleted.body;
    EXPECT_NE(virsh({ "dominfo", name }).exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(disk)) << "its disk in the images folder goes with it";
    EXPECT_EQ(get_vm(name).status, 404);
}

TEST_F(RealHypervisor, AGuestThatCrashedIsShownCrashed)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    {
        GuestConsole console(port(), guest);
        // The kernel panics; the panic device tells QEMU, and libvirt
        // stops the guest (on_crash=destroy) with the reason "crashed".
        console.type("echo c > /proc/sysrq-trigger\r");
        ASSERT_TRUE(eventually([&] { return libvirt_state(guest) == "shut off (crashed)"; }, 30s))
            << libvirt_state(guest) << suite.serial_log_tail();
    }
    // The record comes from the program's last read, a few seconds old at
    // most.
    EXPECT_TRUE(eventually([&] { return state_of() == "crashed"; }, 10s)) << state_of();
    EXPECT_TRUE(eventually([&] { return listed().value("state", "") == "crashed"; }, 10s));
    // Off, so there is nothing to force-stop; it starts again as from off.
    EXPECT_EQ(act("destroy").status, 409);
}

TEST_F(RealHypervisor, LibvirtGoingAwayClosesConsolesAndIsReportedThenRecovers)
{
    if (!suite.owns_libvirtd())
        GTEST_SKIP() << "libvirtd was running before this suite started; it is not stopped for this test";
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    {
        GuestConsole console(port(), guest);
        ASSERT_TRUE(console.read_until("Connected to domain", 10s)) << console.error();

        auto stopped = suite.stop_libvirtd();
        ASSERT_EQ(stopped.exit_code, 0) << stopped.output;
        struct Restart {
            LibvirtSuite& suite;
            ~Restart() { EXPECT_EQ(suite.start_libvirtd().exit_code, 0); }
        } restart { suite };

        // Both watched at once: each may take up to the program's grace.
        auto console_closed = std::async(std::launch::async, [&] { return console.wait_closed(15s); });
        bool refused = eventually([&] { return get(port(), "/api/vms").status == 503; }, 15s);
        auto closed = console_closed.get();
        EXPECT_TRUE(closed) << "an open console stayed open when libvirt went away: " << console.error();
        if (closed) {
            EXPECT_EQ(closed->code, boost::beast::websocket::close_code::normal);
        }
        EXPECT_TRUE(refused) << "/api/vms kept answering with stale records while libvirt was unreachable";
        HttpReply stale = get(port(), "/api/vms");
        EXPECT_EQ(stale.body.find('\n'), std::string::npos) << "one line: " << stale.body;
        EXPECT_NE(stale.body.find("libvirt is not reachable"), std::string::npos) << stale.body;
    }

    // libvirt is back: the guest kept running and the program sees it again.
    EXPECT_TRUE(eventually([&] { return get(port(), "/api/vms").status == 200 && state_of() == "running"; }, 20s))
        << get(port(), "/api/vms").body << suite.host_api_log_tail();
    {
        GuestConsole console(port(), guest);
        auto out = console.run("echo $((40+2+3000))");
        ASSERT_TRUE(out) << console.seen() << console.error();
        EXPECT_NE(out->find("3042"), std::string::npos) << *out;
    }
}

TEST_F(RealHypervisor, ImportDefinesADomainTypeThisHostCanRun)
{
    const std::string name = "vellmoor-test-import";
    suite.forget_afterwards(name);
    std::filesystem::path image = suite.run_dir() / "import-source.qcow2";
    auto made = run_command({ "qemu-img", "create", "-q", "-f", "qcow2", image.string(), "16M" });
    ASSERT_EQ(made.exit_code, 0) << made.output;
    bool kvm = virsh({ "domcapabilities", "--virttype", "kvm" }).exit_code == 0;
    std::string expected = kvm ? "kvm" : "qemu";

    HttpReply r = post_json(port(), "/api/vms/import",
        json { { "name", name }, { "image_path", image.string() }, { "ram_mb", 256 }, { "vcpus", 1 }, { "osinfo", "generic" } }.dump());
    struct Cleanup {
        unsigned short port;
        std::string name;
        ~Cleanup() { request(port, { "DELETE", "/api/vms/" + name, json { { "confirm", name } }.dump(), "application/json" }); }
    } cleanup { port(), name };
    ASSERT_EQ(r.status, 201) << r.body;

    auto xml = virsh({ "dumpxml", "--inactive", name });
    ASSERT_EQ(xml.exit_code, 0) << xml.output;
    EXPECT_NE(xml.output.find("<domain type='" + expected + "'"), std::string::npos) << xml.output;
}

TEST_F(RealHypervisor, StartingATemplateWhoseCloneRunsIsRefusedWithAReason)
{
    const std::string template_name = "vellmoor-test-template";
    const std::string clone_name = "vellmoor-test-clone";
    suite.forget_afterwards(template_name);
    suite.forget_afterwards(clone_name);
    std::filesystem::path disk = suite.run_dir() / "template.qcow2";
    auto made = run_command({ "qemu-img", "create", "-q", "-f", "qcow2", disk.string(), "16M" });
    ASSERT_EQ(made.exit_code, 0) << made.output;
    // No operating system: the firmware finds nothing to boot and waits,
    // which is all a running clone needs to do here.
    std::filesystem::path xml = suite.run_dir() / "template.xml";
    std::ofstream(xml) << "<domain type='qemu'><name>" << template_name << "</name><title>[template] Vellmoor test template</title>"
                       << "<memory unit='MiB'>128</memory><vcpu>1</vcpu><os><type arch='x86_64' machine='pc'>hvm</type></os>"
                       << "<devices><disk type='file' device='disk'><driver name='qemu' type='qcow2'/><source file='" << disk.string()
                       << "'/><target dev='vda' bus='virtio'/></disk><controller type='usb' model='none'/><memballoon model='none'/></devices></domain>";
    auto defined = virsh({ "define", xml.string() });
    ASSERT_EQ(defined.exit_code, 0) << defined.output;

    HttpReply cloned = post_json(port(), "/api/clones",
        json { { "source", template_name }, { "name", clone_name }, { "username", "tester" }, { "password", "correct horse" }, { "ram_mb", 512 }, { "vcpus", 1 } }.dump());
    ASSERT_EQ(cloned.status, 201) << cloned.body;
    struct Cleanup {
        unsigned short port;
        std::string name;
        ~Cleanup()
        {
            post_json(port, "/api/vms/" + name + "/destroy");
            request(port, { "DELETE", "/api/vms/" + name, json { { "confirm", name } }.dump(), "application/json" });
        }
    } cleanup { port(), clone_name };
    auto clone_xml = virsh({ "dumpxml", "--inactive", clone_name });
    EXPECT_NE(clone_xml.output.find("<domain type='qemu'"), std::string::npos) << "a clone keeps its template's domain type\n" << clone_xml.output;

    HttpReply clone_started = act("start", clone_name);
    ASSERT_EQ(clone_started.status, 200) << clone_started.body;
    HttpReply template_started = act("start", template_name);
    EXPECT_EQ(state_of(template_name), "shut-off");
    EXPECT_EQ(template_started.status, 409) << template_started.body;
    EXPECT_NE(template_started.body.find("clone"), std::string::npos) << template_started.body;
}

TEST_F(RealHypervisor, AClonesCloudInitSeedComesAndGoesWithIt)
{
    const std::string template_name = "vellmoor-test-seed-template";
    const std::string clone_name = "vellmoor-test-seed-clone";
    suite.forget_afterwards(template_name);
    suite.forget_afterwards(clone_name);
    std::filesystem::path disk = suite.run_dir() / "seed-template.qcow2";
    ASSERT_EQ(run_command({ "qemu-img", "create", "-q", "-f", "qcow2", disk.string(), "16M" }).exit_code, 0);
    std::filesystem::path xml = suite.run_dir() / "seed-template.xml";
    std::ofstream(xml) << "<domain type='qemu'><name>" << template_name << "</name><title>[template] Vellmoor seed test</title>"
                       << "<memory unit='MiB'>128</memory><vcpu>1</vcpu><os><type arch='x86_64' machine='pc'>hvm</type></os>"
                       << "<devices><disk type='file' device='disk'><driver name='qemu' type='qcow2'/><source file='" << disk.string()
                       << "'/><target dev='vda' bus='virtio'/></disk><controller type='usb' model='none'/><memballoon model='none'/></devices></domain>";
    ASSERT_EQ(virsh({ "define", xml.string() }).exit_code, 0);

    HttpReply cloned = post_json(port(), "/api/clones",
        json { { "source", template_name }, { "name", clone_name }, { "username", "tester" }, { "password", "correct horse" }, { "ram_mb", 512 }, { "vcpus", 1 } }.dump());
    ASSERT_EQ(cloned.status, 201) << cloned.body;
    const std::filesystem::path seed = std::filesystem::path("/var/lib/libvirt/images") / (clone_name + "-cidata.iso");
    EXPECT_TRUE(std::filesystem::exists(seed));
    auto clone_xml = virsh({ "dumpxml", "--inactive", clone_name });
    EXPECT_NE(clone_xml.output.find("device='cdrom'"), std::string::npos) << clone_xml.output;
    EXPECT_NE(clone_xml.output.find(seed.string()), std::string::npos) << clone_xml.output;
    auto hash_at = clone_xml.output.find("password-hash=");
    ASSERT_NE(hash_at, std::string::npos) << clone_xml.output;
    std::string hash = clone_xml.output.substr(hash_at + 15, clone_xml.output.find_first_of("'\"", hash_at + 15) - hash_at - 15);
    ASSERT_TRUE(hash.starts_with("$6$")) << hash;
    // QEMU can open it: the clone boots with the seed attached.
    HttpReply started = act("start", clone_name);
    EXPECT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(act("destroy", clone_name).status, 200);

    HttpReply deleted = request(port(), { "DELETE", "/api/vms/" + clone_name, json { { "confirm", clone_name } }.dump(), "application/json" });
    EXPECT_EQ(deleted.status, 204) << deleted.body;
    EXPECT_FALSE(std::filesystem::exists(seed));
    EXPECT_TRUE(std::filesystem::exists(disk)) << "the template's disk stays";
    std::ifstream log(suite.run_dir() / "host-api.log");
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("cloned " + template_name), std::string::npos);
    EXPECT_EQ(logged.find(hash), std::string::npos) << "the password hash reached a log line";
}

// Last: a fault here may leave the guest's disk on an overlay.
TEST_F(RealHypervisor, ASnapshotWithoutMemoryOfARunningGuestIsRevertableAndDeletable)
{
    ASSERT_NO_FATAL_FAILURE(ensure_running());
    HttpReply r = post_json(port(), vm_path + "/snapshots", json { { "name", "disk-only" }, { "live", false } }.dump());
    if (r.status == 409) {
        // Refusing before anything is made is sound too.
        EXPECT_NE(r.body.find("live snapshot"), std::string::npos) << r.body;
        EXPECT_FALSE(has_snapshot(snapshots(), "disk-only"));
        return;
    }
    ASSERT_EQ(r.status, 201) << r.body;
    HttpReply revert = post_json(port(), vm_path + "/snapshots/disk-only/revert");
    EXPECT_EQ(revert.status, 204) << revert.body;
    HttpReply deleted = request(port(), { "DELETE", vm_path + "/snapshots/disk-only" });
    EXPECT_EQ(deleted.status, 204) << deleted.body;
    EXPECT_FALSE(has_snapshot(snapshots(), "disk-only"));
}

}
