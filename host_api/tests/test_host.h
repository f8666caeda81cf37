#pragma once

#include "clouds/cloud_service.h"
#include "containers/metadata_containers.h"
#include "core/request_pipeline.h"
#include "host/boot_on_host.h"
#include "host/host_load_sampler.h"
#include "host/memory_policy.h"
#include "host/proc_readers.h"
#include "mesh/demo_mesh.h"
#include "metrics/metrics_store.h"
#include "mobile/rate_limiter.h"
#include "routes/routes.h"
#include "sandbox/sandbox_alerts_agent.h"
#include "sandbox/sandbox_cloud_provider.h"
#include "sandbox/sandbox_log_store.h"
#include "sandbox/sandbox_power_source.h"
#include "sandbox/sandbox_store.h"
#include "secrets/demo_secret_backend.h"
#include "secrets/secret_store.h"
#include "security/sandbox_camera_agent.h"
#include "test_support.h"
#include "vellmoor/assets/asset_table.h"
#include "vm/demo_fleet.h"
#include "vm/demo_persistence.h"
#include "vm/hypervisor.h"
#include "vm/usage_board.h"
#include "vm/vm_service.h"

#include <gtest/gtest.h>

namespace vellmoor::host_api::testing {

// The demo host assembled in-process, without sockets and without the
// background threads: requests go straight into the pipeline, and time is
// whatever the test sets.
class TestHost {
public:
    TestHost()
        : policy(dir / "prefs.json", kDemoHostMemoryMb)
        , sandbox({}, sandbox_seed())
        , load(proc)
        , power(sandbox)
        , log_store(sandbox, [this] { return now; })
        , alerts(sandbox, [this] { return now; })
        , cloud_provider(sandbox, [this] { return now; })
        , clouds(sandbox, secrets, { { "digitalocean", &cloud_provider }, { "aws", &cloud_provider } }, [this] { return now; })
        , share_requests(20, 60)
    {
        clouds.refresh();
        auto prepared = prepare_demo_node(dir.path(), now);
        EXPECT_TRUE(prepared) << prepared.error();
        node = *prepared;
        std::string error;
        hv = Hypervisor::connect(node.uri, &error);
        EXPECT_EQ(error, "");
        for (auto& name : node.autostart)
            (void)hv->set_autostart(name, true);
        auto opened = MetricsStore::open(":memory:");
        metrics = std::move(*opened);
        boot = make_demo_boot_control(dir / "boot.json");
        persistence = std::make_unique<DemoPersistence>(*hv, node.file);
        std::filesystem::create_directories(dir / "images");

        VmService::Config config;
        config.demo = true;
        config.images_dir = dir / "images";
        config.now = [this] { return now; };
        config.memory_policy = [this] { return policy.get(); };
        config.on_changed = [this] { persistence->save(); };
        config.on_deleted = [this](const std::string& name) { metrics->remove_vm(name); };
        config.extras = [this] {
            std::vector<nlohmann::json> out;
            for (auto& x : sandbox.get("fleet_extras"))
                out.push_back(x);
            for (auto& x : clouds.instance_records())
                out.push_back(x);
            return out;
        };
        vms = std::make_unique<VmService>(*hv, usage, config);
        services.reset(new Services { *vms, *metrics, sandbox, policy, *boot, proc, load, dir / "images", "/", [this] { return now; },
            [] { return std::string("testhost"); } });
        containers = std::make_unique<MetadataContainers>(vms->control);
        services->containers = containers.get();
        services->power = &power;
        services->clouds = &clouds;
        services->share_requests = &share_requests;
        mesh = make_demo_mesh(mesh_state, [this] { return now; });
        services->mesh = mesh.get();
        services->secrets = &secrets;
        camera_agent = std::make_unique<SandboxCameraAgent>(sandbox, dir / "security", [this] { return now; });
        services->camera_agent = camera_agent.get();
        services->log_store = &log_store;
        services->alerts = &alerts;
        register_all_routes(router, *services);
        pipeline = std::make_unique<RequestPipeline>(AccessPolicy::for_port(8765), router, empty_assets());
    }

    Response call(const std::string& method, const std::string& target, const std::string& body = {}, const std::string& peer = "127.0.0.1")
    {
        Request r;
        r.peer = peer;
        r.method = method;
        r.target = target;
        r.host = "127.0.0.1:8765";
        r.body = body;
        if (!body.empty())
            r.content_type = "application/json";
        return pipeline->handle(r);
    }

    nlohmann::json get_json(const std::string& target)
    {
        Response r = call("GET", target);
        EXPECT_EQ(r.status, 200) << target << ": " << r.body;
        return nlohmann::json::parse(r.body, nullptr, false);
    }

    nlohmann::json vm(const std::string& name) { return get_json("/api/vms/" + name); }

    static const assets::AssetTable& empty_assets()
    {
        static const assets::AssetTable kEmpty({}, nullptr);
        return kEmpty;
    }

    // The demo node's own size (data/demo-node.xml).
    static constexpr long long kDemoHostMemoryMb = 65536;
    long long now = 1'800'000'000;
    TempDir dir;
    DemoNode node;
    std::unique_ptr<Hypervisor> hv;
    UsageBoard usage;
    MemoryPolicyStore policy;
    std::unique_ptr<MetricsStore> metrics;
    SandboxStore sandbox;
    std::unique_ptr<BootControl> boot;
    ProcReader proc;
    HostLoadSampler load;
    SandboxPowerSource power;
    SandboxLogStore log_store;
    SandboxAlertsAgent alerts;
    SandboxStore secrets_state { {}, "{}" };
    SecretStore secrets { make_demo_secret_backend(secrets_state, "keyring", { true, true, {}, {} }),
        make_demo_secret_backend(secrets_state, "password_manager", { true, true, "fennaworks", "Vellmoor" }) };
    SandboxCloudProvider cloud_provider;
    CloudService clouds;
    RateLimiter share_requests;
    std::unique_ptr<DemoPersistence> persistence;
    std::unique_ptr<VmService> vms;
    std::unique_ptr<MetadataContainers> containers;
    SandboxStore mesh_state { {}, mesh_seed() };
    std::unique_ptr<MeshProvider> mesh;
    std::unique_ptr<SandboxCameraAgent> camera_agent;
    Router router;
    std::unique_ptr<Services> services;
    std::unique_ptr<RequestPipeline> pipeline;
};

}
