#include "test_host.h"

#include "metrics/demo_usage.h"
#include "vm/vm_record.h"

#include <fstream>
#include <map>
#include <set>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;
using nlohmann::json;

namespace {

std::map<std::string, json> by_name(const json& list)
{
    std::map<std::string, json> out;
    for (auto& vm : list)
        out[vm["name"]] = vm;
    return out;
}

}

TEST(DemoFleet, ExercisesEveryRuleOfTheVmModel)
{
    TestHost host;
    json list = host.get_json("/api/vms");
    ASSERT_TRUE(list.is_array());
    EXPECT_GE(list.size(), 20u);
    auto vms = by_name(list);

    std::set<std::string> states;
    std::set<std::string> categories;
    for (auto& vm : list) {
        states.insert(vm["state"]);
        if (vm.contains("category"))
            categories.insert(vm["category"]);
        EXPECT_TRUE(vm["ownership"].is_object()) << vm["name"];
    }
    for (const char* s : { "running", "paused", "suspended", "shutting-down", "shut-off", "no-state", "blocked", "crashed" })
        EXPECT_TRUE(states.contains(s)) << s;
    EXPECT_EQ(categories, (std::set<std::string> { "infrastructure", "application", "appliance" }));
    for (const char* name : { "VELLMOOR-NETWORKING-001", "VELLMOOR-LOGS-001", "VELLMOOR-MODELS-001", "VELLMOOR-CYBER-001", "VELLMOOR-SECURITY-001", "vellmoor-replay" })
        EXPECT_TRUE(vms.contains(name)) << name;

    // Templates both ways: flagged in metadata, and by title.
    EXPECT_TRUE(vms["tpl-ubuntu-24.04"]["is_template"]);
    EXPECT_FALSE(vms["tpl-ubuntu-24.04"]["title"].get<std::string>().starts_with("[template]"));
    EXPECT_TRUE(vms["tpl-fedora-42"]["is_template"]);
    EXPECT_TRUE(vms["tpl-fedora-42"]["title"].get<std::string>().starts_with("[template]"));

    EXPECT_EQ(vms["api-gateway"]["last_crash_restart_at"], host.now - 90);
    EXPECT_EQ(vms["ci-runner"]["last_reboot_at"], host.now - 3);
    EXPECT_EQ(vms["archive-2023-crm"]["cold_storage"], true);
    EXPECT_EQ(vms["do-edge-ams3"]["provider"], "digitalocean");
    EXPECT_EQ(vms["aws-bastion-euc1"]["provider"], "aws");
    EXPECT_EQ(vms["ct-pihole"]["kind"], "ct");
    EXPECT_EQ(vms["web-frontend"]["os_id"], "ubuntu");
    EXPECT_TRUE(vms["web-frontend"]["autostart"]);
    EXPECT_EQ(vms["web-frontend"]["ip"].get<std::string>().rfind("10.42.", 0), 0u);
    EXPECT_GT(host.get_json("/api/vms/web-frontend/containers")["count"], 0);

    // The critical disk comes from the demo's usage source.
    EXPECT_EQ(std::string(disk_free_level(DemoUsage::usage_at("db-primary", host.now).disk_free->free_pct)), "crit");
}

TEST(VmLifecycle, FollowsTheStateRules)
{
    TestHost host;
    struct Step {
        std::string action;
        int status;
        std::string state; // empty: not checked
    };
    const Step steps[] = {
        { "start", 200, "running" },
        { "start", 409, "" },
        { "pause", 200, "paused" },
        { "reboot", 409, "" },
        { "resume", 200, "running" },
        { "reboot", 200, "running" },
        { "shutdown", 200, "shut-off" },
        { "shutdown", 409, "" },
        { "destroy", 409, "" },
        { "start", 200, "running" },
        { "destroy", 200, "shut-off" },
    };
    for (const Step& s : steps) {
        Response r = host.call("POST", "/api/vms/analytics-worker/" + s.action);
        EXPECT_EQ(r.status, s.status) << s.action << ": " << r.body;
        if (!s.state.empty()) {
            EXPECT_EQ(json::parse(r.body)["state"], s.state) << s.action;
        }
        if (r.status == 409) {
            EXPECT_NE(r.body.find("analytics-worker"), std::string::npos) << r.body;
        }
    }
    EXPECT_EQ(host.vm("analytics-worker")["last_reboot_at"], host.now);
}

TEST(VmLifecycle, WakesSuspendedAndRestartsCrashedVms)
{
    TestHost host;
    EXPECT_EQ(host.call("POST", "/api/vms/dev-sandbox/resume").status, 200);
    EXPECT_EQ(host.vm("dev-sandbox")["state"], "running");
    // The fleet card offers Start for a crashed VM.
    EXPECT_EQ(host.call("POST", "/api/vms/batch-etl/start").status, 200);
    EXPECT_EQ(host.vm("batch-etl")["state"], "running");
}

TEST(VmErrors, SayWhatIsWrongWithTheRightStatus)
{
    TestHost host;
    struct Case {
        std::string method;
        std::string target;
        std::string body;
        int status;
        std::string text_part;
    };
    const Case cases[] = {
        { "GET", "/api/vms/nope", "", 404, "no VM named nope" },
        { "POST", "/api/vms/nope/start", "", 404, "no VM named nope" },
        { "GET", "/api/vms/nope/snapshots", "", 404, "nope" },
        { "GET", "/api/vms/nope/metrics?range=7d", "", 404, "nope" },
        { "GET", "/api/vms/web-frontend/metrics?range=2h", "", 400, "range" },
        { "POST", "/api/vms/do-edge-ams3/start", "", 409, "cloud instance" },
        { "POST", "/api/vms/web-frontend/policy", "{}", 400, "autostart" },
        { "POST", "/api/vms/web-frontend/policy", R"({"autostart":"yes"})", 400, "autostart must be true or false" },
        { "PATCH", "/api/vms/web-frontend/meta", R"({"title": 5})", 400, "title must be a string" },
        { "PATCH", "/api/vms/web-frontend/meta", "[]", 400, "JSON object" },
        { "PATCH", "/api/vms/web-frontend/meta", R"({"title": "a\nb"})", 400, "one line" },
        { "DELETE", "/api/vms/web-frontend", R"({"confirm":"web-frontend"})", 409, "force-stop it first" },
        { "PUT", "/api/vms/web-frontend", "", 405, "" },
        { "GET", "/api/unknown", "", 404, "no endpoint" },
    };
    for (const Case& c : cases) {
        Response r = host.call(c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << ' ' << c.target << ": " << r.body;
        EXPECT_NE(r.body.find(c.text_part), std::string::npos) << r.body;
        EXPECT_EQ(*r.header("Cache-Control"), "no-store");
    }
}

TEST(VmEdits, MetaPolicyAndCrashAcknowledgement)
{
    TestHost host;
    Response meta = host.call("PATCH", "/api/vms/scratch-vm/meta", R"({"title": "[template] Scratch", "description": "line 1\nline 2"})");
    ASSERT_EQ(meta.status, 200) << meta.body;
    EXPECT_TRUE(json::parse(meta.body)["is_template"]);
    EXPECT_EQ(host.vm("scratch-vm")["description"], "line 1\nline 2");

    EXPECT_EQ(host.call("POST", "/api/vms/web-frontend/policy", R"({"autostart": false})").status, 200);
    EXPECT_FALSE(host.vm("web-frontend")["autostart"]);
    EXPECT_EQ(host.call("POST", "/api/vms/web-frontend/policy", R"({"restart_on_crash": true})").status, 200);
    EXPECT_TRUE(host.vm("web-frontend")["restart_on_crash"]);

    EXPECT_EQ(host.call("POST", "/api/vms/api-gateway/ack-crash-restart").status, 204);
    EXPECT_TRUE(host.vm("api-gateway")["last_crash_restart_at"].is_null());
}

TEST(VmEdits, RestartsACrashedVmThatAsksForIt)
{
    TestHost host;
    ASSERT_EQ(host.call("POST", "/api/vms/batch-etl/policy", R"({"restart_on_crash": true})").status, 200);
    host.now += 10;
    ASSERT_TRUE(host.vms->inventory.refresh());
    json vm = host.vm("batch-etl");
    EXPECT_EQ(vm["state"], "running");
    EXPECT_EQ(vm["last_crash_restart_at"], host.now);
}

TEST(VmDelete, NeedsTheExactNameAndAStoppedVm)
{
    TestHost host;
    EXPECT_EQ(host.call("DELETE", "/api/vms/analytics-worker", R"({"confirm":"Analytics-Worker"})").status, 400);
    EXPECT_EQ(host.call("DELETE", "/api/vms/analytics-worker", "").status, 400);
    EXPECT_EQ(host.call("DELETE", "/api/vms/analytics-worker", R"({"confirm":"analytics-worker"})").status, 204);
    EXPECT_EQ(host.call("GET", "/api/vms/analytics-worker").status, 404);
    auto names = by_name(host.get_json("/api/vms"));
    EXPECT_FALSE(names.contains("analytics-worker"));
}

TEST(VmDelete, RemovesOnlyItsOwnDisksInsideTheImagesDirectory)
{
    TestHost host;
    // Outside the demo, a delete removes disk files. The test driver takes
    // any path, so real files stand in for the disks.
    auto images = host.dir / "images";
    auto own = images / "own.qcow2";
    auto shared = images / "shared.qcow2";
    auto outside = host.dir / "outside.qcow2";
    for (auto& file : { own, shared, outside })
        std::ofstream(file) << "QFI\xfb";
    auto domain = [](const std::string& name, const std::vector<std::filesystem::path>& disks) {
        std::string xml = "<domain type='test'><name>" + name + "</name><memory unit='MiB'>256</memory><vcpu>1</vcpu><os><type>hvm</type></os><devices>";
        char target = 'a';
        for (auto& d : disks)
            xml += "<disk type='file' device='disk'><source file='" + d.string() + "'/><target dev='vd" + target++ + "'/></disk>";
        return xml + "</devices></domain>";
    };
    ASSERT_TRUE(host.hv->define(domain("disk-owner", { own, shared, outside })));
    ASSERT_TRUE(host.hv->define(domain("disk-sharer", { shared })));

    VmService::Config config;
    config.images_dir = images;
    VmService vms(*host.hv, host.usage, config);
    ASSERT_TRUE(vms.provisioning.remove("disk-owner", "disk-owner"));
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(shared));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(host.call("GET", "/api/vms/disk-owner").status, 404);
}

TEST(Snapshots, CreateListRevertDelete)
{
    TestHost host;
    host.now += 100;
    Response created = host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"pre-upgrade","description":"before <pg17>","live":true})");
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(json::parse(created.body)["name"], "pre-upgrade");

    EXPECT_EQ(host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"pre-upgrade"})").status, 409);
    EXPECT_EQ(host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"pre upgrade"})").status, 400);
    EXPECT_EQ(host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"../etc"})").status, 400);
    ASSERT_EQ(host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"second","live":false})").status, 201);

    json list = host.get_json("/api/vms/db-primary/snapshots");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "pre-upgrade");
    EXPECT_EQ(list[0]["description"], "before <pg17>");
    EXPECT_TRUE(list[1]["is_current"]);

    EXPECT_EQ(host.call("POST", "/api/vms/db-primary/snapshots/pre-upgrade/revert").status, 204);
    list = host.get_json("/api/vms/db-primary/snapshots");
    EXPECT_TRUE(list[0]["is_current"]);
    EXPECT_EQ(host.call("POST", "/api/vms/db-primary/snapshots/nope/revert").status, 404);
    EXPECT_EQ(host.call("DELETE", "/api/vms/db-primary/snapshots/second").status, 204);
    EXPECT_EQ(host.call("DELETE", "/api/vms/db-primary/snapshots/second").status, 404);
    EXPECT_EQ(host.get_json("/api/vms/db-primary/snapshots").size(), 1u);
}

TEST(MemoryCap, BlocksOrWarnsOnStart)
{
    TestHost host;
    json policy = host.get_json("/api/host/memory-policy");
    long long running = policy["running_mb"];
    EXPECT_EQ(policy["over_cap"], policy["persisted_mb"].get<long long>() > policy["total_vm_cap_mb"].get<long long>());

    ASSERT_EQ(host.call("POST", "/api/host/memory-policy", json { { "total_vm_cap_mb", running + 1024 }, { "enforcement", "block" } }.dump()).status, 200);
    Response blocked = host.call("POST", "/api/vms/analytics-worker/start"); // 4 GiB
    EXPECT_EQ(blocked.status, 409);
    EXPECT_NE(blocked.body.find("memory policy"), std::string::npos);
    EXPECT_EQ(host.vm("analytics-worker")["state"], "shut-off");

    ASSERT_EQ(host.call("POST", "/api/host/memory-policy", R"({"enforcement":"warn"})").status, 200);
    EXPECT_EQ(host.call("POST", "/api/vms/analytics-worker/start").status, 200);
    EXPECT_EQ(host.call("POST", "/api/host/memory-policy", R"({"enforcement":"never"})").status, 400);
}

TEST(Clones, CopyTheTemplateAndKeepOnlyAPasswordHash)
{
    TestHost host;
    json templates = host.get_json("/api/templates");
    std::set<std::string> ids;
    for (auto& t : templates)
        ids.insert(t["id"]);
    EXPECT_TRUE(ids.contains("ubuntu"));

    const std::string password = "s3cret-Passw0rd";
    Response r = host.call("POST", "/api/clones",
        json { { "source", "tpl-ubuntu-24.04" }, { "name", "docs01" }, { "username", "ops" }, { "password", password }, { "ram_mb", 8192 }, { "vcpus", 4 }, { "role", "internal docs portal" } }.dump());
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(json::parse(r.body)["name"], "docs01");

    json vm = host.vm("docs01");
    EXPECT_EQ(vm["max_mem_mb"], 8192);
    EXPECT_EQ(vm["vcpus"], 4);
    EXPECT_EQ(vm["description"], "internal docs portal");
    EXPECT_FALSE(vm["is_template"]);
    EXPECT_EQ(vm["os_id"], "ubuntu");
    EXPECT_NE(vm["uuid"], host.vm("tpl-ubuntu-24.04")["uuid"]);

    auto definition = host.hv->definition("docs01", true);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->find(password), std::string::npos);
    EXPECT_NE(definition->find("password-hash=\"$6$"), std::string::npos);
    // Nor does the saved demo state hold it.
    std::ifstream saved(host.node.file);
    std::string text((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_NE(text.find("docs01"), std::string::npos);
}

TEST(Clones, RefuseBadRequests)
{
    TestHost host;
    auto clone = [&](json overrides) {
        json body { { "source", "tpl-ubuntu-24.04" }, { "name", "new01" }, { "username", "ops" }, { "password", "longenough" }, { "ram_mb", 4096 }, { "vcpus", 2 } };
        for (auto& [k, v] : overrides.items())
            body[k] = v;
        return host.call("POST", "/api/clones", body.dump());
    };
    struct Case {
        json overrides;
        int status;
    };
    const Case cases[] = {
        { { { "source", "web-frontend" } }, 400 },
        { { { "source", "nope" } }, 404 },
        { { { "name", "web-frontend" } }, 409 },
        { { { "name", "do-edge-ams3" } }, 409 },
        { { { "name", "a" } }, 400 },
        { { { "name", "x;reboot" } }, 400 },
        { { { "username", "Admin" } }, 400 },
        { { { "password", "short" } }, 400 },
        { { { "ram_mb", 64 } }, 400 },
        { { { "vcpus", 0 } }, 400 },
        { { { "vcpus", "4" } }, 400 },
        { { { "password", nullptr } }, 400 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(clone(c.overrides).status, c.status) << c.overrides.dump();
    EXPECT_EQ(host.call("GET", "/api/vms/new01").status, 404);
}

TEST(Import, DefinesAVmFromAnExistingImage)
{
    TestHost host;
    auto image = host.dir / "restored.qcow2";
    std::ofstream(image) << "QFI\xfb";
    auto body = [&](const std::string& name, const std::string& path) {
        return json { { "name", name }, { "image_path", path }, { "ram_mb", 4096 }, { "vcpus", 2 }, { "osinfo", "ubuntu24.04" }, { "title", "Restored" }, { "description", "from backup" } }.dump();
    };
    Response ok = host.call("POST", "/api/vms/import", body("restored", image.string()));
    ASSERT_EQ(ok.status, 201) << ok.body;
    json vm = host.vm("restored");
    EXPECT_EQ(vm["os_version"], "24.04");
    EXPECT_EQ(vm["title"], "Restored");
    EXPECT_EQ(vm["state"], "shut-off");

    std::filesystem::create_directories(host.dir / "dir.img");
    struct Case {
        std::string name;
        std::string path;
        int status;
    };
    const Case cases[] = {
        { "restored", image.string(), 409 },
        { "other", "relative.qcow2", 400 },
        { "other", "/data/disk.vmdk", 400 },
        { "other", (host.dir / "missing.img").string(), 400 },
        { "other", (host.dir / "dir.img").string(), 400 },
        { "other", image.string() + "\n.img", 400 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.call("POST", "/api/vms/import", body(c.name, c.path)).status, c.status) << c.path;
    json bad_os = json::parse(body("other", image.string()));
    bad_os["osinfo"] = "beos5";
    EXPECT_EQ(host.call("POST", "/api/vms/import", bad_os.dump()).status, 400);
}

TEST(Metrics, AnswersRangesAndFitFromTheStore)
{
    TestHost host;
    auto inventory = host.vms->inventory.current();
    ASSERT_TRUE(inventory);
    DemoUsage::seed_history(*host.metrics, **inventory, host.now);

    json week = host.get_json("/api/vms/web-frontend/metrics?range=7d");
    EXPECT_EQ(week["range"], "7d");
    EXPECT_GT(week["samples"].size(), 100u);
    json fit = host.get_json("/api/vms/web-frontend/fit");
    EXPECT_TRUE(fit.contains("verdict"));
    EXPECT_EQ(host.get_json("/api/vms/ci-runner/fit")["verdict"], "learning"); // a young VM
    EXPECT_EQ(host.get_json("/api/vms/web-frontend/metrics")["range"], "7d");
    // Cloud instances have history too.
    EXPECT_FALSE(host.get_json("/api/vms/do-edge-ams3/metrics?range=24h")["samples"].empty());

    EXPECT_EQ(host.call("GET", "/api/vms/web-frontend/metrics?range=2w").status, 400);
    EXPECT_EQ(host.call("GET", "/api/vms/nope/metrics?range=7d").status, 404);
}

// What the history chart stands on: for every range at most 500 points in
// time order, each with its state, and offline points without usage so
// the lines break there. analytics-worker is shut off but ran four hours
// every night; in its last day it ran ten minutes in every thirty. A bucket
// with any offline sample is offline, so at 90 days (buckets of 4.3 h) no
// night's run fills one.
TEST(Metrics, EveryRangeHasAtMost500PointsWithTheirState)
{
    TestHost host;
    auto inventory = host.vms->inventory.current();
    ASSERT_TRUE(inventory);
    DemoUsage::seed_history(*host.metrics, **inventory, host.now);
    // A minute-by-minute day on top of the seeded 15-minute history, so the
    // short ranges have points to average too.
    std::vector<Sample> minutes;
    for (long long t = host.now - 86400; t <= host.now; t += 60)
        minutes.push_back({ "analytics-worker", t, 40, 50, 60, (t / 600) % 3 == 0 ? "running" : "shut-off", 60 });
    ASSERT_TRUE(host.metrics->insert(minutes));

    for (std::string range : { "1h", "6h", "24h", "7d", "30d", "90d" }) {
        SCOPED_TRACE(range);
        json samples = host.get_json("/api/vms/analytics-worker/metrics?range=" + range)["samples"];
        ASSERT_TRUE(samples.is_array());
        EXPECT_GE(samples.size(), 2u);
        EXPECT_LE(samples.size(), 500u);
        long long previous = 0;
        std::size_t offline = 0;
        std::size_t online = 0;
        for (auto& s : samples) {
            ASSERT_TRUE(s["t"].is_number_integer()) << s;
            EXPECT_GT(s["t"].get<long long>(), previous) << "in time order";
            previous = s["t"].get<long long>();
            ASSERT_TRUE(s["state"].is_string()) << s;
            if (s["state"] == "running") {
                ++online;
                EXPECT_TRUE(s["cpu"].is_number()) << s;
            } else {
                ++offline;
                EXPECT_TRUE(s["cpu"].is_null() && s["mem"].is_null()) << "an offline point has no usage: " << s;
            }
        }
        EXPECT_GT(offline, 0u);
        if (range != "90d") {
            EXPECT_GT(online, 0u);
        }
    }
}

TEST(AgentStatus, AnInstallerRunBringsTheAgentUpToDate)
{
    TestHost host;
    struct Case {
        const char* vm;
        const char* before;
    };
    for (const Case c : { Case { "VELLMOOR-LOGS-001", "out_of_date" }, Case { "ci-runner", "not_installed" } }) {
        SCOPED_TRACE(c.vm);
        std::string path = std::string("/api/vms/") + c.vm + "/vellmoor";
        json before = host.get_json(path);
        EXPECT_EQ(before["status"], c.before);
        EXPECT_EQ(before["current_version"], "2.3.0");
        ASSERT_TRUE(host.vms->control.record_agent_install(c.vm));
        json after = host.get_json(path);
        EXPECT_EQ(after["status"], "current");
        EXPECT_EQ(after["installed_version"], "2.3.0");
    }
    EXPECT_EQ(host.call("GET", "/api/vms/nope/vellmoor").status, 404);
    EXPECT_FALSE(host.vms->control.record_agent_install("nope"));
}

TEST(HostReads, DescribeTheHostAndItsAllocations)
{
    TestHost host;
    json h = host.get_json("/api/host");
    EXPECT_GT(h["cpu"]["cores"], 0);
    EXPECT_LE(h["cpu"]["load_ratio"].get<double>(), 1.0);
    EXPECT_GT(h["memory"]["total_mb"], 0);
    EXPECT_EQ(h["disk"]["path"], (host.dir / "images").string());
    EXPECT_GT(h["vms"]["running"], 0);
    EXPECT_GT(h["vms"]["ram_allocated_mb"], 0);

    std::filesystem::remove_all(host.dir / "images");
    EXPECT_TRUE(host.get_json("/api/host")["disk"].is_null());

    json load = host.get_json("/api/host/load");
    for (const char* field : { "cpu_pct", "mem_pct", "load_avg_1m", "cores", "running_vms", "duplicate_vms" })
        EXPECT_TRUE(load.contains(field)) << field;
    EXPECT_TRUE(load["duplicate_vms"].empty());
    EXPECT_EQ(host.get_json("/api/hostname")["hostname"], "testhost");

    EXPECT_FALSE(host.get_json("/api/host/boot-on-host")["enabled"]);
    EXPECT_EQ(host.call("POST", "/api/host/boot-on-host", R"({"enabled": true})").status, 200);
    json boot = host.get_json("/api/host/boot-on-host");
    EXPECT_TRUE(boot["enabled"]);
    EXPECT_TRUE(boot["linger"]);
    EXPECT_EQ(host.call("POST", "/api/host/boot-on-host", R"({"enabled": "yes"})").status, 400);
}

TEST(HealthReads, AnswerWithTheFieldsTheConsoleReads)
{
    TestHost host;
    struct Case {
        std::string path;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        { "/api/dns-check", { "state", "probes", "setup_hint" } },
        { "/api/cyber/health", { "status", "paused" } },
        { "/api/tollhaven-connect-check", { "available", "state", "ambrel", "lighthouse", "admin_url", "api_url" } },
        { "/api/clouds/health", { "available", "status", "instances", "running", "unreachable" } },
        { "/api/derp/health", { "dot", "overall", "regions", "degraded" } },
        { "/api/telemetry/health", { "status", "victorialogs_up", "disk_alarm", "disk_free_pct", "endpoints_expected", "endpoints_streaming", "endpoints_offline" } },
        { "/api/models/status", { "title", "status", "real_vm", "vm_name", "state", "ip", "uri", "runtime_up", "runtime_url", "install_location", "disk_free_pct", "ram_mb", "vcpus", "vantrel_connection" } },
        { "/api/security/health", { "status", "dot", "locations" } },
        { "/api/alerts/health", { "dot", "status" } },
        { "/api/sidecar/status", { "available", "ts", "users_count", "nodes_count", "default_user_namespace", "headscale_url" } },
        { "/api/power/health", { "dot", "status", "ac_online", "battery", "tuned", "policy", "alerts", "upower" } },
    };
    for (const Case& c : cases) {
        json answer = host.get_json(c.path);
        for (auto& f : c.fields)
            EXPECT_TRUE(answer.contains(f)) << c.path << " lacks " << f;
    }
    EXPECT_EQ(host.get_json("/api/clouds/health")["instances"], 2);
    EXPECT_EQ(host.get_json("/api/models/status")["real_vm"], true);
    EXPECT_EQ(host.get_json("/api/sidecar/status")["ts"], host.now - 7);
}

TEST(Pipeline, ServesDocsAndRefusesForeignHosts)
{
    TestHost host;
    Response docs = host.call("GET", "/docs");
    EXPECT_EQ(docs.status, 200);
    EXPECT_EQ(docs.content_type, "text/html; charset=utf-8");
    EXPECT_NE(docs.body.find("/api/vms/{name}/snapshots/{snapshot}/revert"), std::string::npos);
    EXPECT_NE(docs.body.find("/api/vms/{name}/console"), std::string::npos);

    EXPECT_EQ(host.call("GET", "/no-such-page").status, 404);
    EXPECT_EQ(host.call("POST", "/docs").status, 405);

    Request rebinding;
    rebinding.method = "GET";
    rebinding.target = "/api/vms";
    rebinding.host = "attacker.example:8765";
    EXPECT_EQ(host.pipeline->handle(rebinding).status, 403);
}

TEST(DemoPersistence, BringsTheFleetBackAfterARestart)
{
    TestHost host;
    ASSERT_EQ(host.call("POST", "/api/vms/analytics-worker/start").status, 200);
    ASSERT_EQ(host.call("POST", "/api/vms/web-frontend/policy", R"({"autostart": false})").status, 200);
    ASSERT_EQ(host.call("POST", "/api/vms/db-primary/snapshots", R"({"name":"kept"})").status, 201);
    ASSERT_EQ(host.call("PATCH", "/api/vms/scratch-vm/meta", R"({"title":"Renamed & kept"})").status, 200);

    // A second start reads what the first one saved.
    auto node = prepare_demo_node(host.dir.path(), host.now + 1000);
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->autostart.contains("web-frontend"));
    EXPECT_TRUE(node->autostart.contains("db-primary"));
    std::string error;
    auto hv = Hypervisor::connect(node->uri, &error);
    ASSERT_EQ(error, "");
    auto analytics = hv->domain("analytics-worker");
    ASSERT_TRUE(analytics);
    EXPECT_EQ(analytics->state, VmState::Running);
    EXPECT_EQ(hv->domain("scratch-vm")->title, "Renamed & kept");
    auto snaps = hv->snapshots("db-primary");
    ASSERT_TRUE(snaps);
    ASSERT_EQ(snaps->size(), 1u);
    EXPECT_TRUE(snaps->front().is_current);
    // The seeded times were fixed at the first start.
    auto api = hv->domain("api-gateway");
    EXPECT_NE(api->product_metadata.find(std::to_string(host.now - 90)), std::string::npos);
}

TEST(Unreachable, LibvirtAnswers503UntilItComesBack)
{
    // A daemon that is not (yet) there: the API starts anyway.
    std::string error;
    auto hv = Hypervisor::connect("test:///nonexistent/node.xml", &error);
    EXPECT_NE(error, "");
    UsageBoard usage;
    VmService vms(*hv, usage, {});
    auto list = vms.inventory.list_json();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().status, 503);
    EXPECT_EQ(vms.inventory.get("web1").error().status, 503);
}
