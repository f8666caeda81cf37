#pragma once

#include "vm/domain_facts.h"
#include "vm/vm_state.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

typedef struct _virConnect virConnect;
typedef struct _virDomain virDomain;
typedef struct _virDomainSnapshot virDomainSnapshot;

namespace vellmoor::host_api {

struct HypervisorError {
    enum class Kind {
        NoDomain,
        NoSnapshot,
        WrongState,
        AlreadyExists,
        Unsupported,
        InvalidArgument,
        Unavailable, // no connection to libvirt
        Failed,
    };
    Kind kind = Kind::Failed;
    std::string message;
};

template<typename T>
using HvResult = std::expected<T, HypervisorError>;

struct SnapshotInfo {
    std::string name;
    std::string description;
    long long created = 0;
    bool is_current = false;
    // The domain's state when the snapshot was taken; a revert brings it
    // back in that state.
    VmState state = VmState::NoState;
    // The memory of the domain as the snapshot holds it; 0 when unknown.
    long long max_mem_mb = 0;
};

// One statistics record as the metric sampler needs it.
struct DomainStats {
    std::string name;
    VmState state = VmState::NoState;
    unsigned long long cpu_time_ns = 0;
    int vcpus = 0;
    unsigned long long balloon_available_kib = 0;
    unsigned long long balloon_unused_kib = 0;
    unsigned long long balloon_current_kib = 0;
    unsigned long long disk_allocation = 0;
    unsigned long long disk_capacity = 0;
};

struct ConnectionDeleter {
    void operator()(virConnect*) const;
};
using ConnectionRef = std::unique_ptr<virConnect, ConnectionDeleter>;

// The libvirt connections and the operations the API performs on domains.
//
// There is one main connection (the first URI) and there may be others
// (the user's session beside the system connection). The main connection
// must be reachable for the fleet to be known; the others add their domains
// while they are reachable. A name is looked up in the order the URIs were
// given, so on a clash the earlier connection's domain wins and the later
// one is neither listed nor acted on.
//
// libvirt connections are thread-safe; this class only adds reconnection,
// so that a restart of the libvirt daemon does not need a restart of ours,
// and tells listeners when a connection was lost.
class Hypervisor {
public:
    // Always gives a hypervisor; when the main connection cannot be opened
    // yet, the error says why and every call tries again, so that the API
    // can start before the libvirt daemon and recover when it restarts.
    static std::unique_ptr<Hypervisor> connect(std::vector<std::string> uris, std::string* error = nullptr);
    static std::unique_ptr<Hypervisor> connect(std::string uri, std::string* error = nullptr);
    ~Hypervisor();

    // The main connection's URI as given.
    const std::string& uri() const;
    std::vector<std::string> uris() const;
    // A connection's canonical URI, as the VM records show it (the main
    // connection's when `connection` is empty).
    std::string canonical_uri(std::string_view connection = {}) const;
    bool is_test_driver() const { return uri().starts_with("test:"); }

    // Reads every domain. The guest agent is asked for addresses only here,
    // at most every half minute per guest, and a guest whose agent did not
    // answer is left alone for a minute: an absent agent costs libvirt's
    // full timeout.
    HvResult<std::vector<DomainFacts>> list_domains();
    // One domain, quickly: addresses from DHCP leases and ARP only, else
    // the last address the agent gave.
    HvResult<DomainFacts> domain(std::string_view name);
    HvResult<bool> exists(std::string_view name);
    // The URI (as given) of the connection that holds the domain.
    HvResult<std::string> connection_of(std::string_view name);

    HvResult<void> start(std::string_view name);
    HvResult<void> shutdown(std::string_view name);
    HvResult<void> reboot(std::string_view name);
    HvResult<void> suspend(std::string_view name);
    HvResult<void> resume(std::string_view name);
    HvResult<void> pm_wakeup(std::string_view name);
    HvResult<void> destroy(std::string_view name);
    HvResult<void> set_autostart(std::string_view name, bool);
    HvResult<void> set_title(std::string_view name, std::string_view title);
    HvResult<void> set_description(std::string_view name, std::string_view description);
    HvResult<void> set_product_metadata(std::string_view name, std::string_view xml);
    HvResult<std::string> product_metadata(std::string_view name);

    // Secure (with secrets) only where the caller rewrites and redefines it.
    HvResult<std::string> definition(std::string_view name, bool inactive);
    // On the given connection (URI as given), the main one when empty.
    HvResult<void> define(std::string_view xml, std::string_view connection = {});
    HvResult<void> undefine(std::string_view name);

    // The domain type new definitions get on a connection: "test" on the
    // demo's driver, "kvm" where the host offers it, else "qemu".
    HvResult<std::string> domain_type(std::string_view connection = {});
    // The memory of the machine the main connection runs domains on.
    HvResult<long long> node_memory_mb();

    HvResult<std::vector<SnapshotInfo>> snapshots(std::string_view name);
    HvResult<void> create_snapshot(std::string_view name, std::string_view snapshot_xml);
    HvResult<void> revert_snapshot(std::string_view name, std::string_view snapshot);
    HvResult<void> delete_snapshot(std::string_view name, std::string_view snapshot);
    // The snapshot descriptions as libvirt keeps them (for the demo's saved
    // node description).
    HvResult<std::vector<std::pair<std::string, bool>>> snapshot_definitions(std::string_view name);

    HvResult<std::vector<DomainStats>> stats();

    // A reference to the live connection (the main one when `uri` is
    // empty), reopened when it was lost.
    std::expected<ConnectionRef, HypervisorError> connection(std::string_view uri = {});

    // Called with a connection's URI (as given) when libvirt closed it or
    // stopped answering its keepalives. Runs on libvirt's event loop
    // thread, so it must only hand the news on.
    using LostListener = std::function<void(const std::string& uri)>;
    std::uint64_t add_lost_listener(LostListener);
    void remove_lost_listener(std::uint64_t);

private:
    struct Link;
    struct Located;
    explicit Hypervisor(std::vector<std::string> uris);
    Link& main_link() const { return *m_links.front(); }
    Link* link_of(std::string_view uri) const;
    std::expected<ConnectionRef, HypervisorError> open(Link&);
    HvResult<Located> locate(std::string_view name);
    enum class AddressSources {
        Quick,
        WithAgent,
    };
    HvResult<DomainFacts> read_facts(virDomain*, const Link&, AddressSources);
    std::optional<std::string> address_of(virDomain*, const std::string& name, AddressSources);
    HvResult<void> with_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>(virDomainSnapshot*)>&);
    void connection_lost(const std::string& uri);
    void report_clash(const std::string& name, const std::string& hidden_uri);

    std::vector<std::unique_ptr<Link>> m_links;

    std::mutex m_agent_mutex; // guards the two maps below
    std::map<std::string, std::string> m_agent_addresses;
    std::map<std::string, std::chrono::steady_clock::time_point> m_agent_quiet_until;

    std::mutex m_listener_mutex; // guards m_listeners, m_next_listener and m_clashes_reported
    std::map<std::uint64_t, LostListener> m_listeners;
    std::uint64_t m_next_listener = 0;
    std::set<std::string> m_clashes_reported;
};

// The last libvirt error of this thread, sorted into what the API answers.
HypervisorError last_hypervisor_error(std::string_view fallback);

}
