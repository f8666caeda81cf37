#include "vm/demo_persistence.h"

#include "app/file_util.h"
#include "core/log_line.h"
#include "vm/hypervisor.h"
#include "vm/libvirt_state.h"
#include "vm/xml_doc.h"

namespace vellmoor::host_api {

namespace {

constexpr const char* kTestNs = "http://libvirt.org/schemas/domain/test/1.0";
constexpr const char* kDemoNs = "https://fennaworks.com/xmlns/vellmoor/domain/1.0/demo";

const xmlChar* u(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Everything of the node but its domains and our autostart list.
std::vector<std::string> node_settings_of(const std::filesystem::path& file)
{
    std::vector<std::string> settings;
    auto text = read_file(file);
    if (!text)
        return settings;
    auto doc = xml::parse(*text);
    if (!doc)
        return settings;
    for (xmlNode* n : xml::children(xmlDocGetRootElement(doc.get())))
        if (xml::local_name(n) != "domain" && xml::local_name(n) != "autostart")
            settings.push_back(xml::serialize(n));
    return settings;
}

// libvirt records no state for a snapshot of a domain in the no-state
// state, and then refuses its own record when the node is loaded again
// ("missing state from existing snapshot"). Such a domain holds a process,
// so the snapshot is kept as one of a running domain when it has memory,
// else of a stopped one.
void give_snapshot_a_state(xmlNode* snapshot)
{
    if (!xml::text(xml::child(snapshot, "state")).empty())
        return;
    xml::remove_children(snapshot, "state");
    bool has_memory = xml::attribute(xml::child(snapshot, "memory"), "snapshot") != "no";
    xmlNode* state = xmlNewNode(nullptr, u("state"));
    xmlNodeAddContent(state, u(has_memory ? "running" : "shutoff"));
    if (snapshot->children)
        xmlAddPrevSibling(snapshot->children, state);
    else
        xmlAddChild(snapshot, state);
}

}

std::string demo_node_document(const std::vector<std::string>& node_settings, const std::vector<SavedDomain>& domains)
{
    auto doc = xml::new_document("node");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNs* test = xmlNewNs(root, u(kTestNs), u("test"));
    xmlNs* demo = xmlNewNs(root, u(kDemoNs), u("vellmoor-demo"));

    xmlNode* autostart = xmlNewChild(root, demo, u("autostart"), nullptr);
    for (auto& d : domains) {
        if (!d.autostart)
            continue;
        auto parsed = xml::parse(d.definition);
        if (!parsed)
            continue;
        std::string name = xml::text(xml::child(xmlDocGetRootElement(parsed.get()), "name"));
        xmlNode* n = xmlNewChild(autostart, demo, u("name"), nullptr);
        xmlNodeAddContent(n, u(name.c_str()));
    }
    auto import = [&](std::string_view text) -> xmlNode* {
        auto parsed = xml::parse(text);
        if (!parsed)
            return nullptr;
        xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(parsed.get()), doc.get(), 1);
        return copy;
    };
    for (auto& setting : node_settings)
        if (xmlNode* element = import(setting))
            xmlAddChild(root, element);
    for (auto& d : domains) {
        xmlNode* domain = import(d.definition);
        if (!domain)
            continue;
        xmlUnsetProp(domain, u("id"));
        xmlAddChild(root, domain);
        xmlNode* state = xmlNewChild(domain, test, u("runstate"), nullptr);
        xmlNodeAddContent(state, u(std::to_string(libvirt_state_number(d.state)).c_str()));
        for (auto& [snapshot_xml, current] : d.snapshots) {
            xmlNode* snap = import(snapshot_xml);
            if (!snap)
                continue;
            xmlNodeSetName(snap, u("domainsnapshot"));
            xmlSetNs(snap, test);
            give_snapshot_a_state(snap);
            xml::remove_children(snap, "active");
            // Built apart: a child made with xmlNewChild would take the
            // test namespace of its parent, and the driver wants it plain.
            xmlNode* active = xmlNewDocNode(doc.get(), nullptr, u("active"), nullptr);
            xmlNodeAddContent(active, u(current ? "1" : "0"));
            xmlAddChild(snap, active);
            xmlAddChild(domain, snap);
        }
    }
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + xml::serialize(doc) + "\n";
}

DemoPersistence::DemoPersistence(Hypervisor& hv, std::filesystem::path node_file)
    : m_hv(hv)
    , m_file(std::move(node_file))
{
}

void DemoPersistence::save()
{
    std::lock_guard lock(m_mutex);
    auto facts = m_hv.list_domains();
    if (!facts) {
        log_line("demo state not saved: ", facts.error().message);
        return;
    }
    std::vector<SavedDomain> saved;
    for (auto& f : *facts) {
        auto definition = m_hv.definition(f.name, true);
        if (!definition)
            continue;
        SavedDomain d { std::move(*definition), f.state, f.autostart, {} };
        if (auto snaps = m_hv.snapshot_definitions(f.name))
            d.snapshots = std::move(*snaps);
        saved.push_back(std::move(d));
    }
    if (auto written = write_file_atomically(m_file, demo_node_document(node_settings_of(m_file), saved)); !written)
        log_line("demo state not saved: ", written.error());
}

}
