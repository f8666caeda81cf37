#include "vm/domain_xml.h"

#include "vm/libvirt_state.h"
#include "vm/product_metadata.h"
#include "vm/xml_doc.h"

#include <charconv>
#include <map>
#include <set>

namespace vellmoor::host_api {

namespace {

const xmlChar* u(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Copies an element given as text under `parent`, in namespace `uri`.
void attach_namespaced(xmlNode* parent, std::string_view element_xml, std::string_view uri, std::string_view prefix)
{
    auto source = xml::parse(element_xml);
    if (!source)
        return;
    xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(source.get()), parent->doc, 1);
    xmlAddChild(parent, copy);
    xmlNs* ns = xmlNewNs(copy, u(std::string(uri).c_str()), u(std::string(prefix).c_str()));
    std::function<void(xmlNode*)> apply = [&](xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            xmlSetNs(n, ns);
            apply(n->children);
        }
    };
    xmlSetNs(copy, ns);
    apply(copy->children);
}

// A domain's memory element in MiB; libvirt writes KiB unless told.
long long memory_mb(std::string_view amount, std::string_view unit)
{
    long long value = 0;
    std::from_chars(amount.data(), amount.data() + amount.size(), value);
    if (unit == "b" || unit == "bytes")
        return value / (1024 * 1024);
    if (unit == "MiB" || unit == "M")
        return value;
    if (unit == "GiB" || unit == "G")
        return value * 1024;
    return value / 1024;
}

bool in_namespace(const xmlNode* node, std::string_view uri)
{
    return node->ns && node->ns->href && std::string_view(reinterpret_cast<const char*>(node->ns->href)) == uri;
}

}

std::optional<std::string> libosinfo_os_url(std::string_view libosinfo_metadata)
{
    auto doc = xml::parse(libosinfo_metadata);
    if (!doc)
        return std::nullopt;
    xmlNode* os = xml::child(xmlDocGetRootElement(doc.get()), "os");
    std::string id = xml::attribute(os, "id");
    if (id.empty())
        return std::nullopt;
    return id;
}

OsInfo os_from_libosinfo_url(std::string_view url)
{
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view host = rest.substr(0, slash);
    std::vector<std::string_view> segments;
    for (std::string_view path = rest.substr(slash + 1); !path.empty();) {
        auto next = path.find('/');
        if (std::string_view s = path.substr(0, next); !s.empty())
            segments.push_back(s);
        if (next == std::string_view::npos)
            break;
        path.remove_prefix(next + 1);
    }
    if (segments.empty())
        return {};
    if (host == "libosinfo.org")
        return { "linux", "" };
    return { std::string(segments.front()), segments.size() > 1 ? std::string(segments.back()) : std::string() };
}

std::optional<std::string> libosinfo_url_for(std::string_view short_id)
{
    if (short_id == "generic")
        return "http://libosinfo.org/linux/2022";
    static const std::map<std::string_view, std::string_view> kDistroHosts {
        { "ubuntu", "http://ubuntu.com/ubuntu/" },
        { "fedora", "http://fedoraproject.org/fedora/" },
        { "debian", "http://debian.org/debian/" },
        { "almalinux", "http://almalinux.org/almalinux/" },
        { "rocky", "http://rockylinux.org/rocky/" },
        { "alpinelinux", "http://alpinelinux.org/alpinelinux/" },
    };
    auto digit = short_id.find_first_of("0123456789");
    if (digit == std::string_view::npos || digit == 0)
        return std::nullopt;
    std::string_view distro = short_id.substr(0, digit);
    std::string_view version = short_id.substr(digit);
    if (version.find_first_not_of("0123456789.") != std::string_view::npos || version.back() == '.')
        return std::nullopt;
    auto it = kDistroHosts.find(distro);
    if (it == kDistroHosts.end())
        return std::nullopt;
    return std::string(it->second) + std::string(version);
}

std::vector<DiskSource> disk_file_sources(std::string_view domain_xml)
{
    std::vector<DiskSource> out;
    auto doc = xml::parse(domain_xml);
    if (!doc)
        return out;
    xmlNode* devices = xml::child(xmlDocGetRootElement(doc.get()), "devices");
    for (xmlNode* disk : xml::children(devices, "disk")) {
        if (xml::attribute(disk, "type") != "file" || xml::attribute(disk, "device") != "disk")
            continue;
        std::string path = xml::attribute(xml::child(disk, "source"), "file");
        if (!path.empty())
            out.push_back({ xml::attribute(xml::child(disk, "target"), "dev"), path, xml::attribute(xml::child(disk, "driver"), "type") });
    }
    return out;
}

std::vector<std::string> cdrom_file_sources(std::string_view domain_xml)
{
    std::vector<std::string> out;
    auto doc = xml::parse(domain_xml);
    if (!doc)
        return out;
    xmlNode* devices = xml::child(xmlDocGetRootElement(doc.get()), "devices");
    for (xmlNode* disk : xml::children(devices, "disk")) {
        if (xml::attribute(disk, "type") != "file" || xml::attribute(disk, "device") != "cdrom")
            continue;
        if (std::string path = xml::attribute(xml::child(disk, "source"), "file"); !path.empty())
            out.push_back(path);
    }
    return out;
}

std::string runnable_domain_type(std::string_view wanted, std::string_view host_type)
{
    if (wanted.empty() || (wanted == "kvm" && host_type != "kvm"))
        return std::string(host_type);
    return std::string(wanted);
}

namespace {

// A CD-ROM drive for the seed, on the bus the machine type has (IDE on
// the i440fx "pc" machines, SATA on q35), at the first free target.
void attach_seed(xmlNode* root, xmlNode* devices, const std::string& iso)
{
    std::string machine = xml::attribute(xml::child(xml::child(root, "os"), "type"), "machine");
    bool sata = machine.find("q35") != std::string::npos;
    std::string prefix = sata ? "sd" : "hd";
    std::set<std::string> taken;
    for (xmlNode* disk : xml::children(devices, "disk"))
        taken.insert(xml::attribute(xml::child(disk, "target"), "dev"));
    std::string target;
    for (char c = sata ? 'a' : 'c'; c <= 'z' && target.empty(); ++c)
        if (!taken.contains(prefix + c))
            target = prefix + c;
    xmlNode* disk = xml::add_child(devices, "disk");
    xml::set_attribute(disk, "type", "file");
    xml::set_attribute(disk, "device", "cdrom");
    xmlNode* driver = xml::add_child(disk, "driver");
    xml::set_attribute(driver, "name", "qemu");
    xml::set_attribute(driver, "type", "raw");
    xml::set_attribute(xml::add_child(disk, "source"), "file", iso);
    xmlNode* t = xml::add_child(disk, "target");
    xml::set_attribute(t, "dev", target);
    xml::set_attribute(t, "bus", sata ? "sata" : "ide");
    xml::add_child(disk, "readonly");
}

}

std::expected<std::string, std::string> clone_domain_xml(std::string_view source_xml, const CloneSpec& spec)
{
    auto doc = xml::parse(source_xml);
    if (!doc)
        return std::unexpected("the template's definition could not be read");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlUnsetProp(root, u("id"));
    if (!spec.host_domain_type.empty())
        xml::set_attribute(root, "type", runnable_domain_type(xml::attribute(root, "type"), spec.host_domain_type));
    xml::set_child_text(root, "name", spec.name);
    xml::remove_children(root, "uuid");
    xml::remove_children(root, "title");
    xml::remove_children(root, "currentMemory");
    if (spec.description.empty())
        xml::remove_children(root, "description");
    else
        xml::set_child_text(root, "description", spec.description);
    xmlNode* memory = xml::set_child_text(root, "memory", std::to_string(spec.ram_mb * 1024));
    xml::set_attribute(memory, "unit", "KiB");
    xmlNode* vcpu = xml::set_child_text(root, "vcpu", std::to_string(spec.vcpus));
    xmlUnsetProp(vcpu, u("current"));

    xmlNode* metadata = xml::child(root, "metadata");
    if (!metadata)
        metadata = xml::add_child(root, "metadata");
    for (xmlNode* n : xml::children(metadata))
        if (in_namespace(n, kProductMetadataUri))
            xml::remove(n);
    attach_namespaced(metadata, spec.product_metadata, kProductMetadataUri, kProductMetadataPrefix);

    xmlNode* devices = xml::child(root, "devices");
    for (xmlNode* iface : xml::children(devices, "interface")) {
        xml::remove_children(iface, "mac");
        xml::remove_children(iface, "target");
    }
    for (xmlNode* disk : xml::children(devices, "disk")) {
        if (xml::attribute(disk, "type") != "file" || xml::attribute(disk, "device") != "disk" || !spec.disk_path)
            continue;
        xmlNode* source = xml::child(disk, "source");
        DiskSource current { xml::attribute(xml::child(disk, "target"), "dev"), xml::attribute(source, "file"), xml::attribute(xml::child(disk, "driver"), "type") };
        if (current.path.empty())
            continue;
        std::string replacement = spec.disk_path(current);
        if (!replacement.empty())
            xml::set_attribute(source, "file", replacement);
        // The copy is a qcow2 overlay on top of the template's disk.
        if (xmlNode* driver = xml::child(disk, "driver"); driver && replacement != current.path && !replacement.empty())
            xml::set_attribute(driver, "type", "qcow2");
    }
    if (!spec.seed_iso.empty() && devices)
        attach_seed(root, devices, spec.seed_iso);
    return xml::serialize(doc);
}

std::string import_domain_xml(const ImportSpec& spec)
{
    auto doc = xml::new_document("domain");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xml::set_attribute(root, "type", spec.domain_type);
    xml::add_child(root, "name", spec.name);
    if (!spec.title.empty())
        xml::add_child(root, "title", spec.title);
    if (!spec.description.empty())
        xml::add_child(root, "description", spec.description);
    xmlNode* metadata = xml::add_child(root, "metadata");
    if (!spec.os_url.empty()) {
        auto os = xml::new_document("libosinfo");
        xmlNode* os_node = xml::add_child(xmlDocGetRootElement(os.get()), "os");
        xml::set_attribute(os_node, "id", spec.os_url);
        attach_namespaced(metadata, xml::serialize(os), kLibosinfoUri, "libosinfo");
    }
    if (!spec.product_metadata.empty())
        attach_namespaced(metadata, spec.product_metadata, kProductMetadataUri, kProductMetadataPrefix);
    xml::set_attribute(xml::add_child(root, "memory", std::to_string(spec.ram_mb * 1024)), "unit", "KiB");
    xml::add_child(root, "vcpu", std::to_string(spec.vcpus));
    xmlNode* os = xml::add_child(root, "os");
    xml::add_child(os, "type", "hvm");
    xml::set_attribute(xml::add_child(os, "boot"), "dev", "hd");
    bool real = spec.domain_type != "test";
    if (real) {
        xmlNode* features = xml::add_child(root, "features");
        xml::add_child(features, "acpi");
        xml::add_child(features, "apic");
        // Software emulation has no host CPU to pass through.
        if (spec.domain_type == "kvm")
            xml::set_attribute(xml::add_child(root, "cpu"), "mode", "host-passthrough");
        xml::set_attribute(xml::add_child(root, "clock"), "offset", "utc");
    }
    xmlNode* devices = xml::add_child(root, "devices");
    xmlNode* disk = xml::add_child(devices, "disk");
    xml::set_attribute(disk, "type", "file");
    xml::set_attribute(disk, "device", "disk");
    if (real) {
        xmlNode* driver = xml::add_child(disk, "driver");
        xml::set_attribute(driver, "name", "qemu");
        xml::set_attribute(driver, "type", spec.disk_format);
    }
    xml::set_attribute(xml::add_child(disk, "source"), "file", spec.disk_path);
    xmlNode* target = xml::add_child(disk, "target");
    xml::set_attribute(target, "dev", "vda");
    xml::set_attribute(target, "bus", "virtio");
    xmlNode* iface = xml::add_child(devices, "interface");
    xml::set_attribute(iface, "type", "network");
    xml::set_attribute(xml::add_child(iface, "source"), "network", "default");
    xml::set_attribute(xml::add_child(iface, "model"), "type", "virtio");
    if (real) {
        xml::set_attribute(xml::add_child(devices, "serial"), "type", "pty");
        xmlNode* console = xml::add_child(devices, "console");
        xml::set_attribute(console, "type", "pty");
        xmlNode* console_target = xml::add_child(console, "target");
        xml::set_attribute(console_target, "type", "serial");
        xml::set_attribute(console_target, "port", "0");
        xmlNode* channel = xml::add_child(devices, "channel");
        xml::set_attribute(channel, "type", "unix");
        xmlNode* channel_target = xml::add_child(channel, "target");
        xml::set_attribute(channel_target, "type", "virtio");
        xml::set_attribute(channel_target, "name", "org.qemu.guest_agent.0");
        xmlNode* rng = xml::add_child(devices, "rng");
        xml::set_attribute(rng, "model", "virtio");
        xml::set_attribute(xml::add_child(rng, "backend", "/dev/urandom"), "model", "random");
    }
    return xml::serialize(doc);
}

SnapshotFacts parse_snapshot_xml(std::string_view snapshot_xml)
{
    SnapshotFacts facts;
    auto doc = xml::parse(snapshot_xml);
    if (!doc)
        return facts;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    facts.description = xml::text(xml::child(root, "description"));
    std::string created = xml::text(xml::child(root, "creationTime"));
    std::from_chars(created.data(), created.data() + created.size(), facts.created);
    facts.state = vm_state_from_snapshot_state(xml::text(xml::child(root, "state")));
    if (xmlNode* memory = xml::child(xml::child(root, "domain"), "memory"))
        facts.max_mem_mb = memory_mb(xml::text(memory), xml::attribute(memory, "unit"));
    return facts;
}

}
