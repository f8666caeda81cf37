/*
 * Builds and runs the host API: App::create wires every service in a fixed order, App::run starts
 * serving, and App::stop shuts down. create picks a demo or real-host implementation for the
 * hypervisor, usage, consoles, mesh, secrets, logs, alerts and clouds, keeping all of them in
 * Parts so that the references and raw pointers handed to VmService, Services and the routes stay
 * valid. run starts the server, a background thread that refreshes the VM inventory and samples
 * usage on separate intervals, and the clouds' periodic refresh, then blocks until the server
 * ends. stop ends the server and wakes the background thread so it can be joined; the destructor
 * calls it.
 */
#include "app/app.h"

#include "app/host_config.h"
#include "app/file_util.h"
#include "app/state_dir.h"
#include "clouds/cloud_service.h"
#include "clouds/digitalocean_client.h"
#include "console/demo_console.h"
#include "containers/metadata_containers.h"
#include "console/libvirt_console.h"
#include "core/log_line.h"
#include "core/request_pipeline.h"
#include "host/boot_on_host.h"
#include "host/host_load_sampler.h"
#include "host/memory_policy.h"
#include "host/power_source.h"
#include "host/proc_readers.h"
#include "metrics/demo_usage.h"
#include "metrics/libvirt_usage.h"
#include "metrics/metrics_store.h"
#include "metrics/sampler.h"
#include "mobile/rate_limiter.h"
#include "mesh/control_server_mesh.h"
#include "mesh/demo_mesh.h"
#include "routes/routes.h"
#include "alerts/alerts_agent_client.h"
#include "sandbox/sandbox_alerts_agent.h"
#include "sandbox/sandbox_cloud_provider.h"
#include "sandbox/sandbox_log_store.h"
#include "sandbox/sandbox_power_source.h"
#include "sandbox/sandbox_store.h"
#include "secrets/demo_secret_backend.h"
#include "secrets/keyring_backend.h"
#include "secrets/password_manager_backend.h"
#include "secrets/secret_store.h"
#include "security/camera_agent_client.h"
#include "security/sandbox_camera_agent.h"
#include "server/server.h"
#include "vm/demo_fleet.h"
#include "vm/demo_persistence.h"
#include "vm/hypervisor.h"
#include "vm/vm_service.h"
#include "vellmoor/config/contract.h"

#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <thread>

namespace vellmoor::host_api {

namespace {

long long unix_now() { return static_cast<long long>(::time(nullptr)); }

std::string host_name()
{
    // The buffer is zero-filled and one byte is kept back from the call, so the name stays
    // terminated even if it is cut short.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return "localhost";
    return buffer;
}

std::string user_name()
{
    // Falls back to the numeric uid when the passwd entry is missing or has no name.
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    return std::to_string(::getuid());
}

std::filesystem::path real_images_dir(const std::string& uri)
{
    if (uri.find("session") != std::string::npos) {
        const char* home = std::getenv("HOME");
        return std::filesystem::path(home ? home : "/tmp") / ".local/share/libvirt/images";
    }
    return "/var/lib/libvirt/images";
}

// The demo's credentials: one already in both places, its value unknown
// (values live in memory only, for one run).
constexpr std::string_view kDemoSecretsSeed = R"({"keyring": {"credential": ["qemu-console-tollhaven"]},
 "password_manager": {"credential": ["qemu-console-tollhaven"]}})";

std::string url_host(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}

// Members are destroyed in reverse order of declaration, so parts declared later, which hold
// references to earlier ones, go first; the server and pipeline end before the services they call.
struct App::Parts {
    Options options;
    std::filesystem::path state_dir;
    std::unique_ptr<LibvirtEventLoop> event_loop;
    std::unique_ptr<Hypervisor> hv;
    std::optional<DemoNode> demo_node;
    std::unique_ptr<DemoPersistence> demo_persistence;
    UsageBoard usage;
    std::unique_ptr<MemoryPolicyStore> memory_policy;
    std::unique_ptr<MetricsStore> metrics;
    std::unique_ptr<SandboxStore> sandbox;
    std::unique_ptr<BootControl> boot;
    ProcReader proc;
    std::unique_ptr<HostLoadSampler> host_load;
    std::unique_ptr<PowerSource> power;
    std::unique_ptr<SandboxStore> demo_mesh_state;
    std::unique_ptr<SandboxStore> demo_secrets_state;
    std::unique_ptr<MeshProvider> mesh;
    std::unique_ptr<LogStore> log_store;
    std::unique_ptr<AlertsAgent> alerts;
    std::unique_ptr<SecretStore> secrets; // before the clouds, which read it until they end
    std::unique_ptr<SandboxStore> cloud_accounts; // a real host's accounts; the demo keeps them in the sandbox
    std::vector<std::unique_ptr<CloudProviderClient>> cloud_clients;
    std::unique_ptr<CloudService> clouds;
    std::unique_ptr<RateLimiter> share_requests;
    std::unique_ptr<VmService> vms;
    std::unique_ptr<UsageSource> usage_source;
    std::unique_ptr<Sampler> sampler;
    std::unique_ptr<ConsoleBackend> consoles;
    std::unique_ptr<ContainerSource> containers; // none on a real host until an agent is plugged in
    std::unique_ptr<CameraAgent> camera_agent;
    Router router;
    std::unique_ptr<Services> services;
    std::unique_ptr<RequestPipeline> pipeline;
    std::unique_ptr<Server> server;
    std::uint16_t port = 0;

    std::mutex background_mutex; // guards stop_background
    std::condition_variable background_wake;
    bool stop_background = false;
    std::thread background;

    void run_background();
};

// Loops until stop sets stop_background: the inventory refresh and host-load tick run every 3 s,
// the metrics sample every sample_interval_s, and between them the thread sleeps until the nearer
// of the two deadlines.
void App::Parts::run_background()
{
    using namespace std::chrono;
    const auto refresh_every = seconds(3);
    const auto sample_every = seconds(options.sample_interval_s);
    const auto start = steady_clock::now();
    auto next_refresh = start;
    auto next_sample = start;
    // Only the demo seeds metrics history, once, after the first inventory refresh so there are
    // VMs to seed.
    bool seeded = !options.demo;
    while (true) {
        auto now = steady_clock::now();
        if (now >= next_refresh) {
            // A failed refresh is logged and the loop carries on; the next attempt comes on the
            // usual schedule.
            if (auto r = vms->inventory.refresh(); !r)
                log_line("VM refresh failed: ", r.error().message);
            host_load->tick();
            next_refresh = now + refresh_every;
        }
        if (!seeded) {
            if (auto inv = vms->inventory.current())
                DemoUsage::seed_history(*metrics, **inv, unix_now());
            seeded = true;
        }
        if (now >= next_sample) {
            // next_sample holds its starting value only until the first tick moves it forward, so
            // this marks the first sample alone.
            bool first = next_sample == start;
            sampler->tick(unix_now());
            next_sample = now + sample_every;
            // The records carry the latest usage; the first reading should
            // not wait for the next refresh.
            if (first)
                (void)vms->inventory.refresh();
        }
        std::unique_lock lock(background_mutex);
        // The predicate is checked under the lock, so a stop requested before the wait begins is
        // not missed; a true result ends the thread, while a timeout or spurious wake goes round
        // the loop again.
        if (background_wake.wait_until(lock, std::min(next_refresh, next_sample), [this] { return stop_background; }))
            return;
    }
}

App::App(std::unique_ptr<Parts> parts)
    : m_parts(std::move(parts))
{
}

App::~App()
{
    stop();
}

// Parts are built in dependency order: state folder, listening port, hypervisor, the services that
// use it, then the routes last. Any failure returns its message, and the parts already built are
// released together with p.
std::expected<std::unique_ptr<App>, std::string> App::create(const Options& options, const assets::AssetTable& assets)
{
    auto p = std::make_unique<Parts>();
    p->options = options;
    // An empty option means the default folder, derived from the demo flag and the XDG_STATE_HOME
    // and HOME variables.
    auto state_dir = prepare_state_dir(options.state_dir.empty()
            ? default_state_dir(options.demo, std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))
            : options.state_dir);
    if (!state_dir)
        return std::unexpected(state_dir.error());
    p->state_dir = *state_dir;

    // Bind first: a port in use is the most likely start-up failure and
    // should be reported before anything else is touched.
    p->server = std::make_unique<Server>();
    auto port = p->server->bind(options.listen_host, options.listen_port);
    if (!port)
        return std::unexpected(port.error());
    p->port = *port;
    if (int removed = remove_stale_temporaries(p->state_dir); removed > 0)
        log_line("removed ", removed, " temporary file(s) left in ", p->state_dir.string(), " by an interrupted save");

    std::vector<std::string> uris = options.libvirt_uris;
    std::filesystem::path images_dir;
    // In the demo the node description, its single URI and its images folder all come from the
    // state folder.
    if (options.demo) {
        auto node = prepare_demo_node(p->state_dir, unix_now());
        if (!node)
            return std::unexpected(node.error());
        p->demo_node = *node;
        uris = { node->uri };
        images_dir = p->state_dir / "images";
        std::error_code ec;
        std::filesystem::create_directories(images_dir, ec);
    } else {
        // Stream callbacks (the serial consoles) need libvirt's event loop,
        // registered before the first connection.
        if (LibvirtEventLoop::register_default())
            p->event_loop = std::make_unique<LibvirtEventLoop>();
        // The main images folder follows the first URI; any further connections get their own
        // through connection_images_dirs.
        images_dir = real_images_dir(uris.front());
    }

    std::string connect_error;
    p->hv = Hypervisor::connect(uris, &connect_error);
    if (!connect_error.empty()) {
        // The demo's hypervisor is in-process: failing to open it is a
        // broken node description, not a daemon that is still starting.
        if (options.demo)
            return std::unexpected(connect_error);
        log_line(connect_error, "; answering 503 until it is reachable");
    }

    if (options.demo) {
        for (auto& name : p->demo_node->autostart)
            (void)p->hv->set_autostart(name, true);
        if (options.demo_extra_domains > 0)
            if (auto added = add_generated_domains(*p->hv, options.demo_extra_domains); !added)
                return std::unexpected("cannot generate demo domains: " + added.error());
        // VmService's on_changed hook calls this object's save after each change.
        p->demo_persistence = std::make_unique<DemoPersistence>(*p->hv, p->demo_node->file);
    }

    // The default cap derives from the memory of the machine the domains
    // run on (the demo's node describes its own). A real host keeps the
    // policy where the Settings page says it is; the demo keeps everything
    // in its own state folder.
    long long host_memory_mb = p->hv->node_memory_mb().value_or(0);
    // When the hypervisor reports no memory, the host's own reading is used, and a default
    // MemInfo's total if that fails as well.
    if (host_memory_mb <= 0)
        host_memory_mb = p->proc.memory().value_or(MemInfo {}).total_mb;
    const auto config_dir = default_config_dir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    p->memory_policy = std::make_unique<MemoryPolicyStore>((options.demo ? p->state_dir : config_dir) / "prefs.json", host_memory_mb);
    auto metrics = MetricsStore::open(p->state_dir / "metrics.sqlite");
    if (!metrics)
        return std::unexpected(metrics.error());
    p->metrics = std::move(*metrics);
    p->sandbox = std::make_unique<SandboxStore>(p->state_dir / "sandbox.json", sandbox_seed());
    p->boot = options.demo ? make_demo_boot_control(p->state_dir / "boot-on-host.json") : make_systemd_boot_control(user_name());
    p->host_load = std::make_unique<HostLoadSampler>(p->proc);
    if (options.demo) {
        p->power = std::make_unique<SandboxPowerSource>(*p->sandbox);
    } else {
        HostPowerSource::Config power;
        power.expectation = options.power_expectation;
        p->power = std::make_unique<HostPowerSource>(power, unix_now, host_name);
    }
    p->share_requests = std::make_unique<RateLimiter>(20, 60);

    VmService::Config config;
    config.demo = options.demo;
    config.images_dir = images_dir;
    if (!options.demo)
        for (std::size_t i = 1; i < uris.size(); ++i)
            config.connection_images_dirs.emplace(uris[i], real_images_dir(uris[i]));
    config.now = unix_now;
    MemoryPolicyStore* policy = p->memory_policy.get();
    // These lambdas keep raw pointers into Parts; they stay valid because VmService is declared
    // later in Parts and so is destroyed earlier.
    config.memory_policy = [policy] { return policy->get(); };
    DemoPersistence* persistence = p->demo_persistence.get();
    if (persistence)
        config.on_changed = [persistence] { persistence->save(); };
    MetricsStore* store = p->metrics.get();
    config.on_deleted = [store](const std::string& name) { store->remove_vm(name); };
    // Only the demo lists sandbox extras; a real host passes null and gets cloud instances alone.
    SandboxStore* sandbox = options.demo ? p->sandbox.get() : nullptr;
    // The clouds come after the services they need; the fleet's first read
    // is made once everything is built.
    const std::unique_ptr<CloudService>& clouds = p->clouds;
    // p->clouds is captured by reference, not by value, so the lambda sees the CloudService once
    // it exists; before that the pointer is null and only sandbox extras are returned.
    config.extras = [sandbox, &clouds] {
        std::vector<nlohmann::json> extras;
        if (sandbox) {
            auto list = sandbox->get("fleet_extras");
            // Cloud instances come from the clouds now; a demo state saved
            // before that still lists its own.
            if (list.is_array())
                for (auto& x : list)
                    if (!x.contains("provider"))
                        extras.push_back(x);
        }
        if (clouds)
            for (auto& record : clouds->instance_records())
                extras.push_back(std::move(record));
        return extras;
    };
    p->vms = std::make_unique<VmService>(*p->hv, p->usage, config);

    if (options.demo) {
        p->usage_source = std::make_unique<DemoUsage>();
        VmControl* control = &p->vms->control;
        // The demo's consoles report an agent install back to VmControl; a failed record is only
        // logged.
        p->consoles = std::make_unique<DemoConsoleBackend>(p->vms->inventory, [control](const std::string& vm) {
            if (auto recorded = control->record_agent_install(vm); !recorded)
                log_line("agent install on ", vm, " not recorded: ", recorded.error().message);
        });
    } else {
        p->usage_source = std::make_unique<LibvirtUsage>(*p->hv);
        p->consoles = std::make_unique<LibvirtConsoleBackend>(*p->hv, p->vms->inventory);
    }
    p->sampler = std::make_unique<Sampler>(p->vms->inventory, *p->usage_source, *p->metrics, p->usage, options.sample_interval_s);

    // Services holds references to the parts built above; its pointer fields are filled in below
    // before the routes are registered, containers only in the demo.
    p->services.reset(new Services {
        *p->vms, *p->metrics, *p->sandbox, *p->memory_policy, *p->boot, p->proc, *p->host_load, images_dir, "/", unix_now, host_name });
    if (options.demo)
        p->containers = std::make_unique<MetadataContainers>(p->vms->control);
    p->services->containers = p->containers.get();
    HostConfig host_config;
    if (options.demo) {
        p->demo_mesh_state = std::make_unique<SandboxStore>(p->state_dir / "mesh.json", mesh_seed());
        p->mesh = make_demo_mesh(*p->demo_mesh_state, unix_now);
        p->demo_secrets_state = std::make_unique<SandboxStore>(p->state_dir / "demo-secrets.json", kDemoSecretsSeed);
        p->secrets = std::make_unique<SecretStore>(make_demo_secret_backend(*p->demo_secrets_state, "keyring", { true, true, {}, {} }),
            make_demo_secret_backend(*p->demo_secrets_state, "password_manager", { true, true, "fennaworks", "Vellmoor" }));
        p->log_store = std::make_unique<SandboxLogStore>(*p->sandbox, unix_now);
        p->alerts = std::make_unique<SandboxAlertsAgent>(*p->sandbox, unix_now);
    } else {
        // host_config is read only on a real host; in the demo it keeps its default values.
        host_config = read_host_config(config_dir / "host-api.json");
        // Shared because both the mesh and the password-manager secret backend use the same
        // instance.
        auto password_manager = std::make_shared<PasswordManagerCli>(host_config.password_manager);
        p->mesh = make_control_server_mesh(host_config.mesh, password_manager);
        p->secrets = std::make_unique<SecretStore>(make_keyring_backend(), make_password_manager_backend(password_manager));
        p->log_store = make_log_store_client(host_config.log_store, unix_now);
        p->alerts = make_alerts_agent_client(host_config.alerts_agent_url);
    }
    p->services->log_store = p->log_store.get();
    p->services->alerts = p->alerts.get();
    p->services->mesh = p->mesh.get();
    p->services->secrets = p->secrets.get();
    // A configured camera agent URL selects the HTTP client; otherwise the sandbox agent is used,
    // on a real host as well as in the demo.
    if (!host_config.security.agent_url.empty())
        p->camera_agent = std::make_unique<CameraAgentClient>(host_config.security.agent_url, curl_control_server_transport);
    else
        p->camera_agent = std::make_unique<SandboxCameraAgent>(*p->sandbox, p->state_dir / "security", unix_now);
    p->services->camera_agent = p->camera_agent.get();

    CloudService::Clients clients;
    // The demo keeps cloud accounts in the shared sandbox store; a real host switches to its own
    // clouds.json below.
    SandboxStore* accounts = p->sandbox.get();
    if (options.demo) {
        auto& provider = p->cloud_clients.emplace_back(std::make_unique<SandboxCloudProvider>(*p->sandbox, unix_now));
        // In the demo both provider names map to the single sandbox provider.
        clients = { { "digitalocean", provider.get() }, { "aws", provider.get() } };
    } else {
        auto& provider = p->cloud_clients.emplace_back(std::make_unique<DigitalOceanClient>());
        clients = { { "digitalocean", provider.get() } };
        p->cloud_accounts = std::make_unique<SandboxStore>(p->state_dir / "clouds.json", R"({"clouds": {"accounts": []}})");
        accounts = p->cloud_accounts.get();
    }
    // Built after the secrets it reads; Parts declares secrets first, so the secrets also outlive
    // the clouds.
    p->clouds = std::make_unique<CloudService>(*accounts, *p->services->secrets, std::move(clients), unix_now);
    // The demo's provider answers at once: the first fleet read already
    // holds the cloud instances.
    if (options.demo)
        p->clouds->refresh();
    p->services->power = p->power.get();
    p->services->clouds = p->clouds.get();
    p->services->share_requests = p->share_requests.get();
    // Registered only once every Services pointer is set, since the routes are given the Services
    // object.
    register_all_routes(p->router, *p->services);

    std::vector<std::string> extra_hosts;
    // Listening on an address other than the default adds that host and port to the access policy:
    // listen_host "::1" with port 8080 adds "[::1]:8080".
    if (options.listen_host != vellmoor::config::kHostApiAddress)
        extra_hosts.push_back(url_host(options.listen_host) + ":" + std::to_string(p->port));
    p->pipeline = std::make_unique<RequestPipeline>(AccessPolicy::for_port(p->port, extra_hosts), p->router, assets);
    return std::unique_ptr<App>(new App(std::move(p)));
}

std::uint16_t App::port() const
{
    return m_parts->port;
}

std::string App::start_line() const
{
    std::string connections;
    for (auto& uri : m_parts->hv->uris())
        connections += (connections.empty() ? "" : " + ") + uri;
    return "ambrel-onprem-host-api " + std::string(HOST_API_VERSION) + " listening on http://" + url_host(m_parts->options.listen_host) + ":"
        + std::to_string(m_parts->port) + " (libvirt " + connections + ", state " + m_parts->state_dir.string() + ")";
}

void App::run(bool handle_signals)
{
    Parts& p = *m_parts;
    p.server->start(*p.pipeline, *p.consoles);
    // The thread captures p by reference; stop joins it before Parts is destroyed.
    p.background = std::thread([&p] { p.run_background(); });
    // Providers can be slow; their answers are cached for the fleet reads.
    p.clouds->start_refreshing(std::chrono::seconds(60));
    // One write, so that the line arrives whole to whoever waits for it.
    std::string line = start_line() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    // Blocks until the server stops; handle_signals is passed on to the server's wait.
    p.server->wait(handle_signals);
}

// Runs both on request and from the destructor; a second call, or one made when run never started
// the thread, finds it not joinable and skips the join.
void App::stop()
{
    Parts& p = *m_parts;
    if (p.server)
        p.server->stop();
    {
        // The flag is set under the mutex so the waiting thread cannot test the predicate between
        // the set and the notify and then sleep through the wake.
        std::lock_guard lock(p.background_mutex);
        p.stop_background = true;
    }
    p.background_wake.notify_all();
    if (p.background.joinable())
        p.background.join();
}

VmService& App::vms()
{
    return *m_parts->vms;
}

}
