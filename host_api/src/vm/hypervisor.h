#pragma once

#include "vm/domain_facts.h"
#include "vm/vm_state.h"

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// The libvirt connection and the operations the API performs on domains.
// libvirt connections are thread-safe; this class only adds reconnection,
// so that a restart of the libvirt daemon does not need a restart of ours.
class Hypervisor {
public:
    // Always gives a hypervisor; when libvirt cannot be reached yet, the
    // error says why and every call tries again, so that the API can start
    // before the libvirt daemon and recover when it restarts.
    static std::unique_ptr<Hypervisor> connect(std::string uri, std::string* error = nullptr);

    const std::string& uri() const { return m_uri; }
    // The connection's canonical URI, as the VM records show it.
    std::string canonical_uri() const;
    bool is_test_driver() const { return m_uri.starts_with("test:"); }

    // Reads every domain. The guest agent is asked for addresses only here,
    // at most every half minute per guest, and a guest whose agent did not
    // answer is left alone for a minute: an absent agent costs libvirt's
    // full timeout.
    HvResult<std::vector<DomainFacts>> list_domains();
    // One domain, quickly: addresses from DHCP leases and ARP only, else
    // the last address the agent gave.
    HvResult<DomainFacts> domain(std::string_view name);
    HvResult<bool> exists(std::string_view name);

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
    HvResult<void> define(std::string_view xml);
    HvResult<void> undefine(std::string_view name);

    HvResult<std::vector<SnapshotInfo>> snapshots(std::string_view name);
    HvResult<void> create_snapshot(std::string_view name, std::string_view snapshot_xml, bool disk_only);
    HvResult<void> revert_snapshot(std::string_view name, std::string_view snapshot);
    HvResult<void> delete_snapshot(std::string_view name, std::string_view snapshot);
    // The snapshot descriptions as libvirt keeps them (for the demo's saved
    // node description).
    HvResult<std::vector<std::pair<std::string, bool>>> snapshot_definitions(std::string_view name);

    HvResult<std::vector<DomainStats>> stats();

    // A reference to the live connection, reopened when it was lost.
    std::expected<ConnectionRef, HypervisorError> connection();

private:
    explicit Hypervisor(std::string uri);
    enum class AddressSources {
        Quick,
        WithAgent,
    };
    HvResult<DomainFacts> read_facts(virDomain*, AddressSources);
    std::optional<std::string> address_of(virDomain*, const std::string& name, AddressSources);
    HvResult<void> with_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>(virDomainSnapshot*)>&);

    std::string m_uri;
    mutable std::mutex m_mutex; // guards m_connection and m_canonical_uri
    std::string m_canonical_uri;
    virConnect* m_connection = nullptr;

    std::mutex m_agent_mutex; // guards the two maps below
    std::map<std::string, std::string> m_agent_addresses;
    std::map<std::string, std::chrono::steady_clock::time_point> m_agent_quiet_until;
};

// The last libvirt error of this thread, sorted into what the API answers.
HypervisorError last_hypervisor_error(std::string_view fallback);

}
