/*
 * Wraps libvirt for an ordered list of connection URIs, the first being the main one. Each Link
 * holds a connection that open() creates on demand and replaces when it is found dead, under the
 * link's own mutex. Retries of further links are held back for 30 seconds after a failure, and a
 * close callback fans out to the lost listeners. Per-domain operations go through locate(), which
 * searches the links in order, so a name on an earlier link hides the same name on later ones.
 * Errors are read from libvirt's last-error slot, mapped to HypervisorError kinds and reset so the
 * next call starts clean.
 */
#include "vm/hypervisor.h"

#include "core/log_line.h"
#include "vm/domain_xml.h"
#include "vm/libvirt_state.h"
#include "vm/product_metadata.h"

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>

namespace vellmoor::host_api {

namespace {

// Installed as libvirt's global error handler so libvirt does not print errors on its own; the
// code still reads them through virGetLastError.
void ignore_libvirt_error(void*, virErrorPtr) { }

// Releases a domain handle that a libvirt list or define call returned, when the DomainRef leaves
// scope.
struct DomainDeleter {
    void operator()(virDomain* d) const { virDomainFree(d); }
};
using DomainRef = std::unique_ptr<virDomain, DomainDeleter>;

// Owns a malloc'd string returned by libvirt (XML, metadata, URI) and frees it; str() turns null
// into an empty string, so callers that must tell failure from empty test p first.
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

// Drops the reference that open() adds with virConnectRef for each handle it gives out; the Link
// keeps its own reference.
void ConnectionDeleter::operator()(virConnect* c) const
{
    virConnectClose(c);
}

struct Hypervisor::Link {
    // The URI as configured; link_of matches on it and DomainFacts.connection reports it.
    std::string uri;
    // True only for the first URI: its failures are returned to callers and it is never held back
    // by retry_after.
    bool main = false;
    mutable std::mutex mutex; // guards the fields below
    // The link's own reference, closed by the destructor or by open() when the connection is no
    // longer alive.
    virConnect* connection = nullptr;
    // What libvirt reports as the connection's URI, read on the first successful open and kept
    // across reconnects.
    std::string canonical;
    // Cleared by open() whenever the connection is replaced, so a restarted daemon is probed
    // again.
    std::string domain_type; // found on first use, per connection
    bool reachable_before = false; // for the log lines when it comes and goes
    // A further connection that could not be opened is tried again only
    // after a while: every lookup goes through it, and opening a session
    // that is not there can take long.
    std::chrono::steady_clock::time_point retry_after;
};

// Result of locate(). The domain member is declared after the connection, so it is freed first,
// before the connection reference it depends on is dropped.
struct Hypervisor::Located {
    ConnectionRef connection;
    std::unique_ptr<virDomain, void (*)(virDomain*)> domain { nullptr, nullptr };
    const Link* link = nullptr;
};

// When libvirt has no message, the fallback text is used. Codes not listed keep the default kind;
// for example VIR_ERR_DOM_EXIST becomes AlreadyExists. The error is reset so that a later failing
// call does not report this one.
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

namespace {

// Allocated by open() for each new connection and given to libvirt as the callback's opaque
// pointer. The freeing lambda passed at registration deletes it.
struct CloseContext {
    std::string uri;
    std::function<void(const std::string&)> lost;
};

// Invoked by libvirt when the connection closes; it passes on the configured URI, not the
// canonical one.
void on_connection_closed(virConnectPtr, int, void* opaque)
{
    auto* context = static_cast<CloseContext*>(opaque);
    context->lost(context->uri);
}

}

// Order matters: the first URI becomes the main link, and later ones rank below it in every
// lookup.
Hypervisor::Hypervisor(std::vector<std::string> uris)
{
    for (auto& uri : uris) {
        auto link = std::make_unique<Link>();
        link->uri = std::move(uri);
        link->main = m_links.empty();
        m_links.push_back(std::move(link));
    }
}

// The close callback is unregistered before closing so that no lost notification, whose lambda
// holds this, arrives while the object is being destroyed.
Hypervisor::~Hypervisor()
{
    for (auto& link : m_links) {
        std::lock_guard lock(link->mutex);
        if (link->connection) {
            virConnectUnregisterCloseCallback(link->connection, on_connection_closed);
            virConnectClose(link->connection);
            link->connection = nullptr;
        }
    }
    virResetLastError();
}

std::unique_ptr<Hypervisor> Hypervisor::connect(std::string uri, std::string* error)
{
    return connect(std::vector<std::string> { std::move(uri) }, error);
}

// virInitialize and the silent error handler run once per process. Every link is opened eagerly,
// but only a main-link failure is written to *error. A Hypervisor is returned even then, so
// callers must check the error text rather than a null result. A failed further link starts its
// 30-second hold-off here.
std::unique_ptr<Hypervisor> Hypervisor::connect(std::vector<std::string> uris, std::string* error)
{
    static std::once_flag once;
    std::call_once(once, [] {
        virInitialize();
        virSetErrorFunc(nullptr, ignore_libvirt_error);
    });
    // With no URIs given, the local system QEMU daemon is used.
    if (uris.empty())
        uris.push_back("qemu:///system");
    std::unique_ptr<Hypervisor> hv(new Hypervisor(std::move(uris)));
    for (auto& link : hv->m_links) {
        auto conn = hv->open(*link);
        if (!conn && link->main && error)
            *error = "cannot connect to " + link->uri + ": " + conn.error().message;
    }
    return hv;
}

const std::string& Hypervisor::uri() const
{
    return main_link().uri;
}

std::vector<std::string> Hypervisor::uris() const
{
    std::vector<std::string> out;
    for (auto& link : m_links)
        out.push_back(link->uri);
    return out;
}

// An empty argument means the main link; an unknown URI comes back unchanged. Until the first
// successful open the configured URI stands in for the canonical one.
std::string Hypervisor::canonical_uri(std::string_view connection) const
{
    const Link* link = connection.empty() ? &main_link() : link_of(connection);
    if (!link)
        return std::string(connection);
    std::lock_guard lock(link->mutex);
    return link->canonical.empty() ? link->uri : link->canonical;
}

// Exact match against configured URIs only, so a canonical spelling of the same connection is not
// found.
Hypervisor::Link* Hypervisor::link_of(std::string_view uri) const
{
    for (auto& link : m_links)
        if (link->uri == uri)
            return link.get();
    return nullptr;
}

// An empty uri selects the main link; an unknown one gives Unavailable without any libvirt call.
std::expected<ConnectionRef, HypervisorError> Hypervisor::connection(std::string_view uri)
{
    Link* link = uri.empty() ? &main_link() : link_of(uri);
    if (!link)
        return std::unexpected(HypervisorError { HypervisorError::Kind::Unavailable, "no libvirt connection " + std::string(uri) });
    return open(*link);
}

// Returns a new reference to the link's connection, reconnecting when needed. Example: a further
// link fails at time t, so retry_after is t+30s. A call at t+10s gets Unavailable without touching
// libvirt, and a call at t+31s tries again. The main link is retried on every call.
std::expected<ConnectionRef, HypervisorError> Hypervisor::open(Link& link)
{
    std::lock_guard lock(link.mutex);
    // virConnectIsAlive returns 1 only for a live connection; 0 or -1 both lead to a reconnect,
    // and the cached domain type is dropped with the old connection.
    if (link.connection && virConnectIsAlive(link.connection) != 1) {
        virConnectUnregisterCloseCallback(link.connection, on_connection_closed);
        virConnectClose(link.connection);
        link.connection = nullptr;
        link.domain_type.clear();
    }
    if (!link.connection) {
        auto now = std::chrono::steady_clock::now();
        if (!link.main && now < link.retry_after)
            return std::unexpected(HypervisorError { HypervisorError::Kind::Unavailable, link.uri + " is not reachable" });
        link.connection = virConnectOpen(link.uri.c_str());
        if (!link.connection) {
            auto error = last_hypervisor_error("libvirt connection failed");
            error.kind = HypervisorError::Kind::Unavailable;
            // Logged only on the change from reachable to unreachable, so a link that stays down
            // is reported once.
            if (!link.main && link.reachable_before)
                log_line(link.uri, " is not reachable; its domains are left out until it is: ", error.message);
            link.reachable_before = false;
            link.retry_after = now + std::chrono::seconds(30);
            return std::unexpected(error);
        }
        // Logged on the first successful open and after each recovery.
        if (!link.main && !link.reachable_before)
            log_line("also listing the domains of ", link.uri);
        link.reachable_before = true;
        if (link.canonical.empty()) {
            CString canonical { virConnectGetURI(link.connection) };
            link.canonical = canonical.str();
        }
        // A daemon that stops or restarts closes the connection; one that
        // hangs stops answering keepalives. Either way the consoles on it
        // are told at once rather than at the next keystroke. Drivers
        // without a daemon (the demo's) support neither, which is fine.
        auto* context = new CloseContext { link.uri, [this](const std::string& uri) { connection_lost(uri); } };
        // The context is deleted here when registration fails; otherwise libvirt owns it through
        // the freeing lambda.
        if (virConnectRegisterCloseCallback(link.connection, on_connection_closed, context, [](void* p) { delete static_cast<CloseContext*>(p); }) < 0)
            delete context;
        (void)virConnectSetKeepAlive(link.connection, 5, 3);
        // Clears any error left by the callback or keepalive setup so that the caller's next
        // failure check is not misled.
        virResetLastError();
    }
    // The caller's handle holds its own reference, so a later reconnect that closes
    // link.connection does not invalidate handles already handed out.
    virConnectRef(link.connection);
    return ConnectionRef(link.connection);
}

// Ids start at 1 and only grow, so a removed id is never given out again.
std::uint64_t Hypervisor::add_lost_listener(LostListener listener)
{
    std::lock_guard lock(m_listener_mutex);
    m_listeners.emplace(++m_next_listener, std::move(listener));
    return m_next_listener;
}

void Hypervisor::remove_lost_listener(std::uint64_t id)
{
    std::lock_guard lock(m_listener_mutex);
    m_listeners.erase(id);
}

// Listeners run while m_listener_mutex is held; a listener that calls add_lost_listener or
// remove_lost_listener would block on that same mutex.
void Hypervisor::connection_lost(const std::string& uri)
{
    log_line("lost the libvirt connection ", uri);
    std::lock_guard lock(m_listener_mutex);
    for (auto& [id, listener] : m_listeners)
        listener(uri);
}

// Logs each pair of connection and name only once, keyed by their newline-joined text; it shares
// the listener mutex.
void Hypervisor::report_clash(const std::string& name, const std::string& hidden_uri)
{
    std::lock_guard lock(m_listener_mutex);
    if (m_clashes_reported.insert(hidden_uri + "\n" + name).second)
        log_line("a domain named ", name, " exists on more than one connection; the one on ", hidden_uri, " is left out");
}

// Searches links in order and returns the first match. Example: with links A (main) and B, if A is
// down and B has web1, web1 is found on B. If A is down and no link has the name, A's Unavailable
// error is returned instead of NoDomain. Any lookup error other than NoDomain ends the search at
// once.
HvResult<Hypervisor::Located> Hypervisor::locate(std::string_view name)
{
    // libvirt takes C strings: "web1\0x" would be "web1".
    if (name.find('\0') != std::string_view::npos)
        return std::unexpected(HypervisorError { HypervisorError::Kind::NoDomain, "no domain named " + std::string(name) });
    std::string c_name(name);
    std::optional<HypervisorError> unreachable;
    for (auto& link : m_links) {
        auto conn = open(*link);
        if (!conn) {
            if (link->main)
                unreachable = conn.error();
            continue;
        }
        virDomain* dom = virDomainLookupByName(conn->get(), c_name.c_str());
        if (dom) {
            Located found;
            found.connection = std::move(*conn);
            found.domain = { dom, [](virDomain* d) { virDomainFree(d); } };
            found.link = link.get();
            return found;
        }
        auto err = last_hypervisor_error("lookup failed");
        if (err.kind != HypervisorError::Kind::NoDomain)
            return std::unexpected(err);
    }
    if (unreachable)
        return std::unexpected(*unreachable);
    return std::unexpected(HypervisorError { HypervisorError::Kind::NoDomain, "no domain named " + c_name });
}

// Only a failed state read fails the whole call; other reads that fail leave their defaults.
// maxMem is in KiB, so 2097152 becomes 2048 MB. Metadata that is absent reads as an empty string,
// and its error is cleared. The address is looked up only for active domains.
HvResult<DomainFacts> Hypervisor::read_facts(virDomain* dom, const Link& link, AddressSources sources)
{
    DomainFacts f;
    f.connection = link.uri;
    const char* name = virDomainGetName(dom);
    f.name = name ? name : "";
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    if (virDomainGetUUIDString(dom, uuid) == 0)
        f.uuid = uuid;
    int state = 0;
    int reason = 0;
    if (virDomainGetState(dom, &state, &reason, 0) < 0)
        return std::unexpected(last_hypervisor_error("cannot read the domain's state"));
    f.state = vm_state_from_libvirt(state, reason);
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
    // The test driver never reaches the agent: whatever the lease query gave is the answer.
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


// A main-link failure fails the whole listing; a further link that fails is skipped. A name
// already taken from an earlier link is reported through report_clash and left out. Each handle is
// freed by its DomainRef, including skipped ones, and the array itself is freed afterwards.
HvResult<std::vector<DomainFacts>> Hypervisor::list_domains()
{
    std::vector<DomainFacts> out;
    std::set<std::string> seen;
    for (auto& link : m_links) {
        auto conn = open(*link);
        if (!conn) {
            if (link->main)
                return std::unexpected(conn.error());
            continue;
        }
        virDomainPtr* domains = nullptr;
        int n = virConnectListAllDomains(conn->get(), &domains, 0);
        if (n < 0) {
            auto error = last_hypervisor_error("cannot list domains");
            if (link->main)
                return std::unexpected(error);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            DomainRef domain(domains[i]);
            const char* name = virDomainGetName(domain.get());
            if (name && seen.contains(name)) {
                report_clash(name, link->uri);
                continue;
            }
            // A domain undefined between the listing and the read is skipped.
            if (auto facts = read_facts(domain.get(), *link, AddressSources::WithAgent)) {
                // A name enters seen only after its facts were read, so a domain whose read failed
                // does not hide the same name on a later link.
                seen.insert(facts->name);
                out.push_back(std::move(*facts));
            }
        }
        std::free(domains);
    }
    return out;
}

// Declares found and dom in the caller's scope and returns early on a failed lookup; dom stays
// valid only while found lives, and the fixed name allows one use per function.
#define HV_LOOKUP(found, name)                   \
    auto found = locate(name);                   \
    if (!found)                                  \
        return std::unexpected(found.error());   \
    virDomain* dom = found->domain.get()

HvResult<DomainFacts> Hypervisor::domain(std::string_view name)
{
    HV_LOOKUP(found, name);
    // Quick keeps single-domain reads from waiting on the guest agent; the cached agent address is
    // used if there is one.
    return read_facts(dom, *found->link, AddressSources::Quick);
}

// Only NoDomain means false; an unreachable main link with no match elsewhere is returned as an
// error.
HvResult<bool> Hypervisor::exists(std::string_view name)
{
    auto found = locate(name);
    if (found)
        return true;
    if (found.error().kind == HypervisorError::Kind::NoDomain)
        return false;
    return std::unexpected(found.error());
}

HvResult<std::string> Hypervisor::connection_of(std::string_view name)
{
    HV_LOOKUP(found, name);
    (void)dom;
    return found->link->uri;
}

namespace {

// Follows libvirt's convention that a negative return code means failure.
HvResult<void> check(int rc, std::string_view what)
{
    if (rc < 0)
        return std::unexpected(last_hypervisor_error(what));
    return {};
}

}

HvResult<void> Hypervisor::start(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainCreate(dom), "start failed");
}

HvResult<void> Hypervisor::shutdown(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainShutdown(dom), "shutdown failed");
}

HvResult<void> Hypervisor::reboot(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainReboot(dom, 0), "reboot failed");
}

HvResult<void> Hypervisor::suspend(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainSuspend(dom), "pause failed");
}

HvResult<void> Hypervisor::resume(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainResume(dom), "resume failed");
}

HvResult<void> Hypervisor::pm_wakeup(std::string_view name)
{
    HV_LOOKUP(found, name);
    // The demo's test driver cannot wake a suspended domain; a fresh boot is
    // the closest it offers.
    if (is_test_driver()) {
        // If the forced stop fails, no boot is attempted and that error is returned.
        if (auto off = check(virDomainDestroy(dom), "wake-up failed"); !off)
            return off;
        return check(virDomainCreate(dom), "wake-up failed");
    }
    return check(virDomainPMWakeup(dom, 0), "wake-up failed");
}

HvResult<void> Hypervisor::destroy(std::string_view name)
{
    HV_LOOKUP(found, name);
    return check(virDomainDestroy(dom), "force stop failed");
}

HvResult<void> Hypervisor::set_autostart(std::string_view name, bool on)
{
    HV_LOOKUP(found, name);
    return check(virDomainSetAutostart(dom, on ? 1 : 0), "autostart change failed");
}

namespace {

// Metadata goes to the persistent definition, and to the running one too
// so that both agree until the next boot.
unsigned metadata_flags(virDomain* dom)
{
    // A transient, inactive domain gets 0, which libvirt applies to its current state.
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
    HV_LOOKUP(found, name);
    std::string value(title);
    // An empty title is passed as null, which removes the title.
    return check(virDomainSetMetadata(dom, VIR_DOMAIN_METADATA_TITLE, value.empty() ? nullptr : value.c_str(), nullptr, nullptr, metadata_flags(dom)), "title change failed");
}

HvResult<void> Hypervisor::set_description(std::string_view name, std::string_view description)
{
    HV_LOOKUP(found, name);
    std::string value(description);
    return check(virDomainSetMetadata(dom, VIR_DOMAIN_METADATA_DESCRIPTION, value.empty() ? nullptr : value.c_str(), nullptr, nullptr, metadata_flags(dom)), "description change failed");
}

HvResult<void> Hypervisor::set_product_metadata(std::string_view name, std::string_view xml_text)
{
    HV_LOOKUP(found, name);
    std::string value(xml_text);
    // The element is stored under the product namespace URI with its prefix, replacing any element
    // already held under that URI.
    return check(virDomainSetMetadata(dom, VIR_DOMAIN_METADATA_ELEMENT, value.c_str(), std::string(kProductMetadataPrefix).c_str(),
                     std::string(kProductMetadataUri).c_str(), metadata_flags(dom)),
        "metadata change failed");
}

HvResult<std::string> Hypervisor::product_metadata(std::string_view name)
{
    HV_LOOKUP(found, name);
    // The persistent definition is the one that survives a restart.
    unsigned flags = virDomainIsPersistent(dom) == 1 ? VIR_DOMAIN_AFFECT_CONFIG : 0;
    CString text { virDomainGetMetadata(dom, VIR_DOMAIN_METADATA_ELEMENT, std::string(kProductMetadataUri).c_str(), flags) };
    // A missing element yields an empty string rather than an error.
    if (!text.p)
        virResetLastError();
    return text.str();
}

HvResult<std::string> Hypervisor::definition(std::string_view name, bool inactive)
{
    HV_LOOKUP(found, name);
    // With inactive, the persistent definition is returned instead of the running one.
    CString text { virDomainGetXMLDesc(dom, inactive ? VIR_DOMAIN_XML_INACTIVE : 0) };
    if (!text.p)
        return std::unexpected(last_hypervisor_error("cannot read the definition"));
    return text.str();
}

// on selects the connection, with empty meaning main; the defined domain's handle is released at
// once.
HvResult<void> Hypervisor::define(std::string_view xml_text, std::string_view on)
{
    auto conn = connection(on);
    if (!conn)
        return std::unexpected(conn.error());
    DomainRef dom(virDomainDefineXML(conn->get(), std::string(xml_text).c_str()));
    if (!dom)
        return std::unexpected(last_hypervisor_error("define failed"));
    return {};
}

// test: URIs answer "test" without connecting. Otherwise the result is cached per link, and the
// cache is read only after open(), so a reconnect has already cleared a stale value. Two
// concurrent first calls may both probe, and both store the same answer.
HvResult<std::string> Hypervisor::domain_type(std::string_view on)
{
    Link* link = on.empty() ? &main_link() : link_of(on);
    if (!link)
        return std::unexpected(HypervisorError { HypervisorError::Kind::Unavailable, "no libvirt connection " + std::string(on) });
    if (link->uri.starts_with("test:"))
        return std::string("test");
    auto conn = open(*link);
    if (!conn)
        return std::unexpected(conn.error());
    {
        std::lock_guard lock(link->mutex);
        if (!link->domain_type.empty())
            return link->domain_type;
    }
    // libvirt answers the domain capabilities of a virtualisation type only
    // where the host can run it: no /dev/kvm (or none that libvirt's QEMU
    // may open) means software emulation.
    CString kvm { virConnectGetDomainCapabilities(conn->get(), nullptr, nullptr, nullptr, "kvm", 0) };
    virResetLastError();
    std::string type = kvm.p ? "kvm" : "qemu";
    std::lock_guard lock(link->mutex);
    link->domain_type = type;
    return type;
}

// Reads the main link's host; libvirt reports KiB, so 16777216 becomes 16384 MB.
HvResult<long long> Hypervisor::node_memory_mb()
{
    auto conn = connection();
    if (!conn)
        return std::unexpected(conn.error());
    virNodeInfo info {};
    if (virNodeGetInfo(conn->get(), &info) < 0)
        return std::unexpected(last_hypervisor_error("cannot read the host's memory"));
    return static_cast<long long>(info.memory / 1024);
}

// Also removes managed-save images, NVRAM, and snapshot and checkpoint metadata, so that
// undefining is not refused for leaving them behind.
HvResult<void> Hypervisor::undefine(std::string_view name)
{
    HV_LOOKUP(found, name);
    unsigned flags = VIR_DOMAIN_UNDEFINE_MANAGED_SAVE | VIR_DOMAIN_UNDEFINE_SNAPSHOTS_METADATA | VIR_DOMAIN_UNDEFINE_NVRAM
        | VIR_DOMAIN_UNDEFINE_CHECKPOINTS_METADATA;
    if (virDomainUndefineFlags(dom, flags) < 0) {
        auto err = last_hypervisor_error("undefine failed");
        // Older or simpler drivers reject flags they do not know.
        if (err.kind != HypervisorError::Kind::Unsupported && err.kind != HypervisorError::Kind::InvalidArgument)
            return std::unexpected(err);
        return check(virDomainUndefine(dom), "undefine failed");
    }
    return {};
}

// Each snapshot's description, time, state and memory come from its XML; every handle is freed
// after reading, and the list keeps libvirt's order.
HvResult<std::vector<SnapshotInfo>> Hypervisor::snapshots(std::string_view name)
{
    HV_LOOKUP(found, name);
    virDomainSnapshotPtr* snaps = nullptr;
    int n = virDomainListAllSnapshots(dom, &snaps, 0);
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
        info.state = facts.state;
        info.max_mem_mb = facts.max_mem_mb;
        info.is_current = virDomainSnapshotIsCurrent(snaps[i], 0) == 1;
        out.push_back(std::move(info));
        virDomainSnapshotFree(snaps[i]);
    }
    std::free(snaps);
    return out;
}

HvResult<std::vector<std::pair<std::string, bool>>> Hypervisor::snapshot_definitions(std::string_view name)
{
    HV_LOOKUP(found, name);
    virDomainSnapshotPtr* snaps = nullptr;
    // Topological order lists each snapshot after its parent; the XML_SECURE flag includes
    // security-sensitive fields in each definition.
    int n = virDomainListAllSnapshots(dom, &snaps, VIR_DOMAIN_SNAPSHOT_LIST_TOPOLOGICAL);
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

HvResult<void> Hypervisor::create_snapshot(std::string_view name, std::string_view snapshot_xml)
{
    HV_LOOKUP(found, name);
    virDomainSnapshotPtr snap = virDomainSnapshotCreateXML(dom, std::string(snapshot_xml).c_str(), 0);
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

// The snapshot handle is freed after act runs, whether act succeeds or fails.
HvResult<void> Hypervisor::with_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>(virDomainSnapshot*)>& act)
{
    HV_LOOKUP(found, name);
    virDomainSnapshotPtr snap = virDomainSnapshotLookupByName(dom, std::string(snapshot).c_str(), 0);
    if (!snap)
        return std::unexpected(last_hypervisor_error("no such snapshot"));
    auto result = act(snap);
    virDomainSnapshotFree(snap);
    return result;
}

// Reads state, CPU, balloon, vCPU and block statistics for every domain on every reachable link.
// The main link's failure fails the call, and further links are skipped. A name seen on an earlier
// link is dropped without logging. Block sizes are summed over all disks: block.0.allocation of 1
// GiB plus block.1.allocation of 2 GiB gives 3 GiB.
HvResult<std::vector<DomainStats>> Hypervisor::stats()
{
    std::vector<DomainStats> out;
    std::set<std::string> seen;
    for (auto& link : m_links) {
        auto conn = open(*link);
        if (!conn) {
            if (link->main)
                return std::unexpected(conn.error());
            continue;
        }
        virDomainStatsRecordPtr* records = nullptr;
        unsigned types = VIR_DOMAIN_STATS_STATE | VIR_DOMAIN_STATS_CPU_TOTAL | VIR_DOMAIN_STATS_BALLOON | VIR_DOMAIN_STATS_VCPU | VIR_DOMAIN_STATS_BLOCK;
        int n = virConnectGetAllDomainStats(conn->get(), types, &records, 0);
        if (n < 0) {
            auto error = last_hypervisor_error("cannot read domain statistics");
            if (link->main)
                return std::unexpected(error);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            DomainStats s;
            const char* name = virDomainGetName(records[i]->dom);
            s.name = name ? name : "";
            if (!seen.insert(s.name).second)
                continue;
            // Stays NOSTATE when the record carries no state field.
            int state = VIR_DOMAIN_NOSTATE;
            int reason = 0;
            for (int p = 0; p < records[i]->nparams; ++p) {
                const virTypedParameter& param = records[i]->params[p];
                std::string_view field = param.field;
                // Each typed parameter is read as an unsigned value whatever its integer type;
                // other types give 0.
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
                    state = static_cast<int>(as_ull());
                else if (field == "state.reason")
                    reason = static_cast<int>(as_ull());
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
            s.state = vm_state_from_libvirt(state, reason);
            out.push_back(std::move(s));
        }
        virDomainStatsRecordListFree(records);
    }
    return out;
}

}
