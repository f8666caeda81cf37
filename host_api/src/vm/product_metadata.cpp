#include "vm/product_metadata.h"

#include "vm/xml_doc.h"

#include <charconv>

namespace vellmoor::host_api {

namespace {

bool truthy(std::string_view s) { return s == "true" || s == "1" || s == "yes"; }

std::optional<long long> to_integer(std::string_view s)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc {} || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> to_number(std::string_view s)
{
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc {} || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::string format_number(double v)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, ec == std::errc {} ? end : buffer);
}

}

std::expected<ProductMetadata, std::string> parse_product_metadata(std::string_view text)
{
    ProductMetadata m;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return m;
    auto doc = xml::parse(text);
    if (!doc)
        return std::unexpected("product metadata is not well-formed XML");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (xml::local_name(root) != "vellmoor")
        return std::unexpected("product metadata has an unexpected root element");

    m.is_template = truthy(xml::text(xml::child(root, "template")));
    if (xmlNode* t = xml::child(root, "template-info"))
        m.template_info = TemplateInfo { xml::attribute(t, "id"), xml::attribute(t, "label"), xml::attribute(t, "summary") };
    m.category = xml::text(xml::child(root, "category"));
    if (xmlNode* o = xml::child(root, "ownership"))
        m.ownership = Ownership { xml::attribute(o, "prod"), xml::attribute(o, "staging"), xml::attribute(o, "merge"), xml::attribute(o, "smoke") };
    if (xmlNode* caps = xml::child(root, "security-caps")) {
        m.cyber_api_locked = truthy(xml::attribute(caps, "cyber-api-locked"));
        m.bgp_restricted = truthy(xml::attribute(caps, "bgp-restricted"));
    }
    m.restart_on_crash = truthy(xml::text(xml::child(root, "restart-on-crash")));
    if (xmlNode* d = xml::child(root, "deploy"))
        m.deploys = DeployInfo { xml::attribute(d, "id"), xml::attribute(d, "repo") };
    if (xmlNode* c = xml::child(root, "cold-storage")) {
        m.cold_storage = true;
        m.cold_storage_meta = ColdStorageMeta { xml::attribute(c, "reason"), xml::attribute(c, "archived"),
            to_number(xml::attribute(c, "data-used-gb")), xml::attribute(c, "revive-cmd") };
    }
    m.last_reboot_at = to_integer(xml::text(xml::child(root, "last-reboot-at")));
    m.last_crash_restart_at = to_integer(xml::text(xml::child(root, "last-crash-restart-at")));
    if (xmlNode* a = xml::child(root, "agent"))
        m.agent_version = xml::attribute(a, "version");
    if (xmlNode* list = xml::child(root, "containers")) {
        for (xmlNode* c : xml::children(list, "container"))
            m.containers.push_back({ xml::attribute(c, "name"), xml::attribute(c, "state"), xml::attribute(c, "runtime"), xml::attribute(c, "image") });
    }
    if (xmlNode* ci = xml::child(root, "cloud-init"))
        m.cloud_init = CloudInitSettings { xml::attribute(ci, "hostname"), xml::attribute(ci, "user"), xml::attribute(ci, "password-hash") };
    return m;
}

std::string product_metadata_xml(const ProductMetadata& m)
{
    auto doc = xml::new_document("vellmoor");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (m.is_template)
        xml::add_child(root, "template", "true");
    if (m.template_info) {
        xmlNode* t = xml::add_child(root, "template-info");
        xml::set_attribute(t, "id", m.template_info->id);
        xml::set_attribute(t, "label", m.template_info->label);
        xml::set_attribute(t, "summary", m.template_info->summary);
    }
    if (!m.category.empty())
        xml::add_child(root, "category", m.category);
    if (m.ownership) {
        xmlNode* o = xml::add_child(root, "ownership");
        xml::set_attribute(o, "prod", m.ownership->prod_label);
        xml::set_attribute(o, "staging", m.ownership->staging_label);
        xml::set_attribute(o, "merge", m.ownership->merge_rule);
        xml::set_attribute(o, "smoke", m.ownership->smoke_rule);
    }
    if (m.cyber_api_locked || m.bgp_restricted) {
        xmlNode* caps = xml::add_child(root, "security-caps");
        xml::set_attribute(caps, "cyber-api-locked", m.cyber_api_locked ? "true" : "false");
        xml::set_attribute(caps, "bgp-restricted", m.bgp_restricted ? "true" : "false");
    }
    if (m.restart_on_crash)
        xml::add_child(root, "restart-on-crash", "true");
    if (m.deploys) {
        xmlNode* d = xml::add_child(root, "deploy");
        xml::set_attribute(d, "id", m.deploys->id);
        xml::set_attribute(d, "repo", m.deploys->repo);
    }
    if (m.cold_storage) {
        xmlNode* c = xml::add_child(root, "cold-storage");
        ColdStorageMeta meta = m.cold_storage_meta.value_or(ColdStorageMeta {});
        xml::set_attribute(c, "reason", meta.reason);
        xml::set_attribute(c, "archived", meta.archived);
        if (meta.data_used_gb)
            xml::set_attribute(c, "data-used-gb", format_number(*meta.data_used_gb));
        xml::set_attribute(c, "revive-cmd", meta.revive_cmd);
    }
    if (m.last_reboot_at)
        xml::add_child(root, "last-reboot-at", std::to_string(*m.last_reboot_at));
    if (m.last_crash_restart_at)
        xml::add_child(root, "last-crash-restart-at", std::to_string(*m.last_crash_restart_at));
    if (m.agent_version) {
        xmlNode* a = xml::add_child(root, "agent");
        xml::set_attribute(a, "version", *m.agent_version);
    }
    if (!m.containers.empty()) {
        xmlNode* list = xml::add_child(root, "containers");
        for (auto& c : m.containers) {
            xmlNode* n = xml::add_child(list, "container");
            xml::set_attribute(n, "name", c.name);
            xml::set_attribute(n, "state", c.state);
            xml::set_attribute(n, "runtime", c.runtime);
            xml::set_attribute(n, "image", c.image);
        }
    }
    if (m.cloud_init) {
        xmlNode* ci = xml::add_child(root, "cloud-init");
        xml::set_attribute(ci, "hostname", m.cloud_init->hostname);
        xml::set_attribute(ci, "user", m.cloud_init->user);
        xml::set_attribute(ci, "password-hash", m.cloud_init->password_hash);
    }
    return xml::serialize(doc);
}

}
