#include "vm/hypervisor.h"

#include "vm/domain_xml.h"
#include "vm/libvirt_state.h"
#include "vm/product_metadata.h"

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>

namespace vellmoor::host_api {

namespace {

void ignore_libvirt_error(void*, virErrorPtr) { }

struct DomainDeleter {
    void operator()(virDomain* d) const { virDomainFree(d); }
};
using DomainRef = std::unique_ptr<virDomain, DomainDeleter>;

struct CString {
    char* p = nullptr;
    ~CString() { std::free(p); }
    std::string str() const { return p ? std::string(p) : std::string(); }
};

std::string first_ipv4(virDomain* dom, unsigned source)
{
    virDomainInterfacePtr* ifaces = nullptr;
    int n = virDomainInterfaceAddresses(dom, &ifaces, source, 0);
    std::string found;
    for (int i = 0; i < n; ++i) {
        for (unsigned a = 0; a < ifaces[i]->naddrs && found.empty(); ++a) {
            if (ifaces[i]->addrs[a].type == VIR_IP_ADDR_TYPE_IPV4 && ifaces[i]->addrs[a].addr
                && std::string_view(ifaces[i]->addrs[a].addr) != "127.0.0.1")
                found = ifaces[i]->addrs[a].addr;
        }
        virDomainInterfaceFree(ifaces[i]);
    }
    std::free(ifaces);
    return found;
}

}

void ConnectionDeleter::operator()(virConnect* c) const
{
    virConnectClose(c);
}

HypervisorError last_hypervisor_error(std::string_view fallback)
{
    virErrorPtr err = virGetLastError();
    HypervisorError out;
    out.message = err && err->message ? err->message : std::string(fallback);
    if (!err)
        return out;
    switch (err->code) {
    case VIR_ERR_NO_DOMAIN: out.kind = HypervisorError::Kind::NoDomain; break;
    case VIR_ERR_NO_DOMAIN_SNAPSHOT: out.kind = HypervisorError::Kind::NoSnapshot; break;
    case VIR_ERR_OPERATION_INVALID: out.kind = HypervisorError::Kind::WrongState; break;
    case VIR_ERR_DOM_EXIST: out.kind = HypervisorError::Kind::AlreadyExists; break;
    case VIR_ERR_NO_SUPPORT:
    case VIR_ERR_OPERATION_UNSUPPORTED: out.kind = HypervisorError::Kind::Unsupported; break;
    case VIR_ERR_INVALID_ARG:
    case VIR_ERR_XML_ERROR:
    case VIR_ERR_CONFIG_UNSUPPORTED: out.kind = HypervisorError::Kind::InvalidArgument; break;
    default: break;
    }
    virResetLastError();
    return out;
}

Hypervisor::Hypervisor(std::string uri)
    : m_uri(std::move(uri))
{
}

std::unique_ptr<Hypervisor> Hypervisor::connect(std::string uri, std::string* error)
{
    static std::once_flag once;
    std::call_once(once, [] {
        virInitialize();
        virSetErrorFunc(nullptr, ignore_libvirt_error);
    });
    std::unique_ptr<Hypervisor> hv(new Hypervisor(std::move(uri)));
    auto conn = hv->connection();
    if (!conn && error)
        *error = "cannot connect to " + hv->m_uri + ": " + conn.error().message;
    return hv;
}

std::string Hypervisor::canonical_uri() const
{
    std::lock_guard lock(m_mutex);
    return m_canonical_uri.empty() ? m_uri : m_canonical_uri;
}

std::expected<ConnectionRef, HypervisorError> Hypervisor::connection()
{
    std::lock_guard lock(m_mutex);
    if (m_connection && virConnectIsAlive(m_connection) != 1) {
        virConnectClose(m_connection);
        m_connection = nullptr;
    }
    if (!m_connection) {
        m_connection = virConnectOpen(m_uri.c_str());
        if (!m_connection) {
            auto error = last_hypervisor_error("libvirt connection failed");
            error.kind = HypervisorError::Kind::Unavailable;
            return std::unexpected(error);
        }
        if (m_canonical_uri.empty()) {
            CString canonical { virConnectGetURI(m_connection) };
            m_canonical_uri = canonical.str();
        }
    }
    virConnectRef(m_connection);
    return ConnectionRef(m_connection);
}

HvResult<DomainFacts> Hypervisor::read_facts(virDomain* dom, AddressSources sources)
{
    DomainFacts f;
    const char* name = virDomainGetName(dom);
    f.name = name ? name : "";
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    if (virDomainGetUUIDString(dom, uuid) == 0)
        f.uuid = uuid;
    int state = 0;
    int reason = 0;
    if (virDomainGetState(dom, &state, &reason, 0) < 0)
        return std::unexpected(last_hypervisor_error("cannot read the domain's state"));
    f.state = vm_state_from_libvirt(state);
    f.guest_crashed = libvirt_reports_crash(state, reason);
    f.active = virDomainIsActive(dom) == 1;
    f.persistent = virDomainIsPersistent(dom) == 1;
    int autostart = 0;
    if (virDomainGetAutostart(dom, &autostart) == 0)
        f.autostart = autostart != 0;
    virDomainInfo info {};
    if (virDomainGetInfo(dom, &info) == 0) {
        f.vcpus = info.nrVirtCpu;
        f.max_mem_mb = static_cast<long long>(info.maxMem / 1024);
    }
    auto metadata = [&](int type, const char* uri) {
        CString text { virDomainGetMetadata(dom, type, uri, 0) };
        if (!text.p)
            virResetLastError();
        return text.str();
    };
    f.title = metadata(VIR_DOMAIN_METADATA_TITLE, nullptr);
    f.description = metadata(VIR_DOMAIN_METADATA_DESCRIPTION, nullptr);
    f.libosinfo_metadata = metadata(VIR_DOMAIN_METADATA_ELEMENT, std::string(kLibosinfoUri).c_str());
    f.product_metadata = metadata(VIR_DOMAIN_METADATA_ELEMENT, std::string(kProductMetadataUri).c_str());
    if (f.active)
        f.ip = address_of(dom, f.name, sources);
    return f;
}

std::optional<std::string> Hypervisor::address_of(virDomain* dom, const std::string& name, AddressSources sources)
{
    std::string ip = first_ipv4(dom, VIR_DOMAIN_INTERFACE_ADDRESSES_SRC_LEASE);
    if (ip.empty() && !is_test_driver())
        ip = first_ipv4(dom, VIR_DOMAIN_INTERFACE_ADDRESSES_SRC_ARP);
    virResetLastError();
    if (!ip.empty() || is_test_driver())
        return ip.empty() ? std::nullopt : std::optional<std::string>(ip);

    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_agent_mutex);
        bool quiet = m_agent_quiet_until.contains(name) && now < m_agent_quiet_until[name];
        if (sources == AddressSources::Quick || quiet) {
            auto known = m_agent_addresses.find(name);
            return known == m_agent_addresses.end() ? std::nullopt : std::optional<std::string>(known->second);
        }
    }
    ip = first_ipv4(dom, VIR_DOMAIN_INTERFACE_ADDRESSES_SRC_AGENT);
    virResetLastError();
    std::lock_guard lock(m_agent_mutex);
    if (ip.empty()) {
        m_agent_quiet_until[name] = now + std::chrono::minutes(1);
        m_agent_addresses.erase(name);
        return std::nullopt;
    }
    // A guest's address rarely changes; asking again in half a minute is
    // soon enough.
    m_agent_quiet_until[name] = now + std::chrono::seconds(30);
    m_agent_addresses[name] = ip;
    return ip;
}


HvResult<std::vector<DomainFacts>> Hypervisor::list_domains()
{
    auto conn = connection();
    if (!conn)
        return std::unexpected(conn.error());
    virDomainPtr* domains = nullptr;
    int n = virConnectListAllDomains(conn->get(), &domains, 0);
    if (n < 0)
        return std::unexpected(last_hypervisor_error("cannot list domains"));
    std::vector<DomainFacts> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        DomainRef dom(domains[i]);
        // A domain undefined between the listing and the read is skipped.
        if (auto facts = read_facts(dom.get(), AddressSources::WithAgent))
            out.push_back(std::move(*facts));
    }
    std::free(domains);
    return out;
}

#define HV_LOOKUP(conn, dom, name)                                                          \
    auto conn = connection();                                                               \
    if (!conn)                                                                              \
        return std::unexpected(conn.error());                                               \
    DomainRef dom(virDomainLookupByName(conn->get(), std::string(name).c_str()));           \
    if (!dom)                                                                               \
        return std::unexpected(last_hypervisor_error("no domain named " + std::string(name)))

HvResult<DomainFacts> Hypervisor::domain(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return read_facts(dom.get(), AddressSources::Quick);
}

HvResult<bool> Hypervisor::exists(std::string_view name)
{
    auto conn = connection();
    if (!conn)
        return std::unexpected(conn.error());
    DomainRef dom(virDomainLookupByName(conn->get(), std::string(name).c_str()));
    if (dom)
        return true;
    auto err = last_hypervisor_error("lookup failed");
    if (err.kind == HypervisorError::Kind::NoDomain)
        return false;
    return std::unexpected(err);
}

namespace {

HvResult<void> check(int rc, std::string_view what)
{
    if (rc < 0)
        return std::unexpected(last_hypervisor_error(what));
    return {};
}

}

HvResult<void> Hypervisor::start(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainCreate(dom.get()), "start failed");
}

HvResult<void> Hypervisor::shutdown(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainShutdown(dom.get()), "shutdown failed");
}

HvResult<void> Hypervisor::reboot(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainReboot(dom.get(), 0), "reboot failed");
}

HvResult<void> Hypervisor::suspend(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainSuspend(dom.get()), "pause failed");
}

HvResult<void> Hypervisor::resume(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainResume(dom.get()), "resume failed");
}

HvResult<void> Hypervisor::pm_wakeup(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    // The demo's test driver cannot wake a suspended domain; a fresh boot is
    // the closest it offers.
    if (is_test_driver()) {
        if (auto off = check(virDomainDestroy(dom.get()), "wake-up failed"); !off)
            return off;
        return check(virDomainCreate(dom.get()), "wake-up failed");
    }
    return check(virDomainPMWakeup(dom.get(), 0), "wake-up failed");
}

HvResult<void> Hypervisor::destroy(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainDestroy(dom.get()), "force stop failed");
}

HvResult<void> Hypervisor::set_autostart(std::string_view name, bool on)
{
    HV_LOOKUP(conn, dom, name);
    return check(virDomainSetAutostart(dom.get(), on ? 1 : 0), "autostart change failed");
}

namespace {

// Metadata goes to the persistent definition, and to the running one too
// so that both agree until the next boot.
unsigned metadata_flags(virDomain* dom)
{
    unsigned flags = 0;
    if (virDomainIsPersistent(dom) == 1)
        flags |= VIR_DOMAIN_AFFECT_CONFIG;
    if (virDomainIsActive(dom) == 1)
        flags |= VIR_DOMAIN_AFFECT_LIVE;
    return flags;
}

}

HvResult<void> Hypervisor::set_title(std::string_view name, std::string_view title)
{
    HV_LOOKUP(conn, dom, name);
    std::string value(title);
    return check(virDomainSetMetadata(dom.get(), VIR_DOMAIN_METADATA_TITLE, value.empty() ? nullptr : value.c_str(), nullptr, nullptr, metadata_flags(dom.get())), "title change failed");
}

HvResult<void> Hypervisor::set_description(std::string_view name, std::string_view description)
{
    HV_LOOKUP(conn, dom, name);
    std::string value(description);
    return check(virDomainSetMetadata(dom.get(), VIR_DOMAIN_METADATA_DESCRIPTION, value.empty() ? nullptr : value.c_str(), nullptr, nullptr, metadata_flags(dom.get())), "description change failed");
}

HvResult<void> Hypervisor::set_product_metadata(std::string_view name, std::string_view xml_text)
{
    HV_LOOKUP(conn, dom, name);
    std::string value(xml_text);
    return check(virDomainSetMetadata(dom.get(), VIR_DOMAIN_METADATA_ELEMENT, value.c_str(), std::string(kProductMetadataPrefix).c_str(),
                     std::string(kProductMetadataUri).c_str(), metadata_flags(dom.get())),
        "metadata change failed");
}

HvResult<std::string> Hypervisor::product_metadata(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    // The persistent definition is the one that survives a restart.
    unsigned flags = virDomainIsPersistent(dom.get()) == 1 ? VIR_DOMAIN_AFFECT_CONFIG : 0;
    CString text { virDomainGetMetadata(dom.get(), VIR_DOMAIN_METADATA_ELEMENT, std::string(kProductMetadataUri).c_str(), flags) };
    if (!text.p)
        virResetLastError();
    return text.str();
}

HvResult<std::string> Hypervisor::definition(std::string_view name, bool inactive)
{
    HV_LOOKUP(conn, dom, name);
    CString text { virDomainGetXMLDesc(dom.get(), inactive ? VIR_DOMAIN_XML_INACTIVE : 0) };
    if (!text.p)
        return std::unexpected(last_hypervisor_error("cannot read the definition"));
    return text.str();
}

HvResult<void> Hypervisor::define(std::string_view xml_text)
{
    auto conn = connection();
    if (!conn)
        return std::unexpected(conn.error());
    DomainRef dom(virDomainDefineXML(conn->get(), std::string(xml_text).c_str()));
    if (!dom)
        return std::unexpected(last_hypervisor_error("define failed"));
    return {};
}

HvResult<void> Hypervisor::undefine(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    unsigned flags = VIR_DOMAIN_UNDEFINE_MANAGED_SAVE | VIR_DOMAIN_UNDEFINE_SNAPSHOTS_METADATA | VIR_DOMAIN_UNDEFINE_NVRAM
        | VIR_DOMAIN_UNDEFINE_CHECKPOINTS_METADATA;
    if (virDomainUndefineFlags(dom.get(), flags) < 0) {
        auto err = last_hypervisor_error("undefine failed");
        // Older or simpler drivers reject flags they do not know.
        if (err.kind != HypervisorError::Kind::Unsupported && err.kind != HypervisorError::Kind::InvalidArgument)
            return std::unexpected(err);
        return check(virDomainUndefine(dom.get()), "undefine failed");
    }
    return {};
}

HvResult<std::vector<SnapshotInfo>> Hypervisor::snapshots(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    virDomainSnapshotPtr* snaps = nullptr;
    int n = virDomainListAllSnapshots(dom.get(), &snaps, 0);
    if (n < 0)
        return std::unexpected(last_hypervisor_error("cannot list snapshots"));
    std::vector<SnapshotInfo> out;
    for (int i = 0; i < n; ++i) {
        SnapshotInfo info;
        const char* snap_name = virDomainSnapshotGetName(snaps[i]);
        info.name = snap_name ? snap_name : "";
        CString xml_text { virDomainSnapshotGetXMLDesc(snaps[i], 0) };
        SnapshotFacts facts = parse_snapshot_xml(xml_text.str());
        info.description = facts.description;
        info.created = facts.created;
        info.is_current = virDomainSnapshotIsCurrent(snaps[i], 0) == 1;
        out.push_back(std::move(info));
        virDomainSnapshotFree(snaps[i]);
    }
    std::free(snaps);
    return out;
}

HvResult<std::vector<std::pair<std::string, bool>>> Hypervisor::snapshot_definitions(std::string_view name)
{
    HV_LOOKUP(conn, dom, name);
    virDomainSnapshotPtr* snaps = nullptr;
    int n = virDomainListAllSnapshots(dom.get(), &snaps, VIR_DOMAIN_SNAPSHOT_LIST_TOPOLOGICAL);
    if (n < 0)
        return std::unexpected(last_hypervisor_error("cannot list snapshots"));
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; i < n; ++i) {
        CString xml_text { virDomainSnapshotGetXMLDesc(snaps[i], VIR_DOMAIN_SNAPSHOT_XML_SECURE) };
        out.emplace_back(xml_text.str(), virDomainSnapshotIsCurrent(snaps[i], 0) == 1);
        virDomainSnapshotFree(snaps[i]);
    }
    std::free(snaps);
    return out;
}

HvResult<void> Hypervisor::create_snapshot(std::string_view name, std::string_view snapshot_xml, bool disk_only)
{
    HV_LOOKUP(conn, dom, name);
    unsigned flags = disk_only ? (VIR_DOMAIN_SNAPSHOT_CREATE_DISK_ONLY | VIR_DOMAIN_SNAPSHOT_CREATE_ATOMIC) : 0;
    virDomainSnapshotPtr snap = virDomainSnapshotCreateXML(dom.get(), std::string(snapshot_xml).c_str(), flags);
    if (!snap)
        return std::unexpected(last_hypervisor_error("snapshot failed"));
    virDomainSnapshotFree(snap);
    return {};
}

HvResult<void> Hypervisor::revert_snapshot(std::string_view name, std::string_view snapshot)
{
    return with_snapshot(name, snapshot, [](virDomainSnapshotPtr snap) { return check(virDomainRevertToSnapshot(snap, 0), "revert failed"); });
}

HvResult<void> Hypervisor::delete_snapshot(std::string_view name, std::string_view snapshot)
{
    return with_snapshot(name, snapshot, [](virDomainSnapshotPtr snap) { return check(virDomainSnapshotDelete(snap, 0), "snapshot delete failed"); });
}

HvResult<void> Hypervisor::with_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>(virDomainSnapshot*)>& act)
{
    HV_LOOKUP(conn, dom, name);
    virDomainSnapshotPtr snap = virDomainSnapshotLookupByName(dom.get(), std::string(snapshot).c_str(), 0);
    if (!snap)
        return std::unexpected(last_hypervisor_error("no such snapshot"));
    auto result = act(snap);
    virDomainSnapshotFree(snap);
    return result;
}

HvResult<std::vector<DomainStats>> Hypervisor::stats()
{
    auto conn = connection();
    if (!conn)
        return std::unexpected(conn.error());
    virDomainStatsRecordPtr* records = nullptr;
    unsigned types = VIR_DOMAIN_STATS_STATE | VIR_DOMAIN_STATS_CPU_TOTAL | VIR_DOMAIN_STATS_BALLOON | VIR_DOMAIN_STATS_VCPU | VIR_DOMAIN_STATS_BLOCK;
    int n = virConnectGetAllDomainStats(conn->get(), types, &records, 0);
    if (n < 0)
        return std::unexpected(last_hypervisor_error("cannot read domain statistics"));
    std::vector<DomainStats> out;
    for (int i = 0; i < n; ++i) {
        DomainStats s;
        const char* name = virDomainGetName(records[i]->dom);
        s.name = name ? name : "";
        for (int p = 0; p < records[i]->nparams; ++p) {
            const virTypedParameter& param = records[i]->params[p];
            std::string_view field = param.field;
            auto as_ull = [&]() -> unsigned long long {
                switch (param.type) {
                case VIR_TYPED_PARAM_ULLONG: return param.value.ul;
                case VIR_TYPED_PARAM_LLONG: return static_cast<unsigned long long>(param.value.l);
                case VIR_TYPED_PARAM_UINT: return param.value.ui;
                case VIR_TYPED_PARAM_INT: return static_cast<unsigned long long>(param.value.i);
                default: return 0;
                }
            };
            if (field == "state.state")
                s.state = vm_state_from_libvirt(static_cast<int>(as_ull()));
            else if (field == "cpu.time")
                s.cpu_time_ns = as_ull();
            else if (field == "vcpu.current")
                s.vcpus = static_cast<int>(as_ull());
            else if (field == "balloon.available")
                s.balloon_available_kib = as_ull();
            else if (field == "balloon.unused")
                s.balloon_unused_kib = as_ull();
            else if (field == "balloon.current")
                s.balloon_current_kib = as_ull();
            else if (field.starts_with("block.") && field.ends_with(".allocation"))
                s.disk_allocation += as_ull();
            else if (field.starts_with("block.") && field.ends_with(".capacity"))
                s.disk_capacity += as_ull();
        }
        out.push_back(std::move(s));
    }
    virDomainStatsRecordListFree(records);
    return out;
}

}
