#include "vm/demo_fleet.h"

#include "app/file_util.h"
#include "core/log_line.h"
#include "vm/demo_node_salvage.h"
#include "vm/hypervisor.h"
#include "vm/xml_doc.h"

#include <charconv>
#include <cstdio>

namespace vellmoor::host_api::embedded {
extern const std::string_view demo_node_xml;
}

namespace vellmoor::host_api {

std::string expand_demo_times(std::string_view text, long long now)
{
    std::string out;
    out.reserve(text.size());
    constexpr std::string_view kOpen = "@NOW-";
    while (true) {
        auto start = text.find(kOpen);
        if (start == std::string_view::npos)
            break;
        auto end = text.find('@', start + kOpen.size());
        if (end == std::string_view::npos)
            break;
        std::string_view digits = text.substr(start + kOpen.size(), end - start - kOpen.size());
        long long seconds = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        out.append(text.substr(0, start));
        if (ec == std::errc {} && ptr == digits.data() + digits.size())
            out += std::to_string(now - seconds);
        else
            out.append(text.substr(start, end + 1 - start));
        text.remove_prefix(end + 1);
    }
    out.append(text);
    return out;
}

namespace {

// libvirt parses the URI, so bytes outside the unreserved set are escaped.
std::string file_uri(const std::filesystem::path& path)
{
    std::string out = "test://";
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

}

std::set<std::string> demo_autostart_names(std::string_view node_xml)
{
    std::set<std::string> names;
    auto doc = xml::parse(node_xml);
    if (!doc)
        return names;
    for (xmlNode* group : xml::children(xmlDocGetRootElement(doc.get()), "autostart"))
        for (xmlNode* n : xml::children(group, "name"))
            names.insert(xml::text(n));
    return names;
}

namespace {

// Where the saved fleet is tried before it is used. A probe left behind
// by a kill goes with the other stale temporaries at the next start.
std::filesystem::path probe_file(const DemoNode& node)
{
    return node.file.string() + ".tmp-probe";
}

// libvirt's reason for refusing a node description, or empty when it
// loads: the test driver reads the whole file when it is opened.
std::string libvirt_refusal(const DemoNode& node, const std::string& text)
{
    auto probe = probe_file(node);
    if (auto written = write_file_atomically(probe, text); !written)
        return written.error();
    std::string uri = file_uri(probe);
    std::string error;
    {
        auto hv = Hypervisor::connect(uri, &error);
    }
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    // libvirt's own words, without the probe's name.
    std::string prefix = "cannot connect to " + uri + ": ";
    return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// Fleets saved before the node described its own size get the seed's, so
// that the host the demo shows (and its memory cap) stays the same.
std::string with_seed_node_size(const std::string& text, std::string_view seed)
{
    auto doc = xml::parse(text);
    auto seed_doc = xml::parse(seed);
    if (!doc || !seed_doc)
        return text;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (xml::child(root, "memory"))
        return text;
    xmlNode* first = root->children;
    for (const char* name : { "cpu", "memory" }) {
        xmlNode* from = xml::child(xmlDocGetRootElement(seed_doc.get()), name);
        if (!from)
            continue;
        xmlNode* copy = xmlDocCopyNode(from, doc.get(), 1);
        if (first)
            xmlAddPrevSibling(first, copy);
        else
            xmlAddChild(root, copy);
    }
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + xml::serialize(doc) + "\n";
}

// "demo-node.xml.refused", or with the time when one is there already.
std::filesystem::path set_aside(const std::filesystem::path& file, std::string_view suffix, long long now)
{
    std::filesystem::path aside = file.string() + std::string(suffix);
    std::error_code ec;
    if (std::filesystem::exists(aside, ec))
        aside = file.string() + std::string(suffix) + "-" + std::to_string(now);
    std::filesystem::rename(file, aside, ec);
    return aside;
}

}

std::expected<DemoNode, std::string> prepare_demo_node(const std::filesystem::path& state_dir, long long now)
{
    DemoNode node;
    node.file = state_dir / kDemoNodeFileName;
    node.uri = file_uri(node.file);
    std::string seed = expand_demo_times(embedded::demo_node_xml, now);
    auto saved = read_file(node.file);
    std::string text;
    if (saved && xml::parse(*saved)) {
        text = with_seed_node_size(*saved, seed);
        if (std::string refusal = libvirt_refusal(node, text); !refusal.empty()) {
            // The service must come up all the same: what libvirt takes is
            // loaded, and the file as it was is kept for a closer look.
            auto salvaged = salvage_demo_node(text, [&](const std::string& candidate) { return libvirt_refusal(node, candidate).empty(); });
            auto aside = set_aside(node.file, ".refused", now);
            std::string outcome;
            if (salvaged) {
                text = salvaged->text;
                outcome = "loaded " + std::to_string(salvaged->domains_kept) + " of its " + std::to_string(salvaged->domains_total) + " domains";
                std::string left_out;
                for (auto& what : salvaged->left_out)
                    left_out += (left_out.empty() ? "" : ", ") + what;
                if (!left_out.empty())
                    outcome += " (left out: " + left_out + ")";
            } else {
                text = seed;
                outcome = "started from the demo's own fleet";
            }
            log_line("the saved demo fleet was refused by libvirt (", refusal, "); kept it as ", aside.filename().string(), " and ", outcome);
        }
        if (text != *saved) {
            if (auto written = write_file_atomically(node.file, text); !written)
                return std::unexpected(written.error());
        }
    } else {
        if (saved) {
            // A damaged save is kept for inspection and the seed is used.
            auto aside = set_aside(node.file, ".damaged", now);
            log_line("the saved demo fleet is not XML; kept it as ", aside.filename().string(), " and started from the demo's own fleet");
        }
        text = std::move(seed);
        if (auto written = write_file_atomically(node.file, text); !written)
            return std::unexpected(written.error());
    }
    node.autostart = demo_autostart_names(text);
    return node;
}

std::expected<void, std::string> add_generated_domains(Hypervisor& hv, int count)
{
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench-%04d", i);
        auto exists = hv.exists(name);
        if (!exists)
            return std::unexpected(exists.error().message);
        if (*exists)
            continue;
        std::string definition = std::string("<domain type='test'><name>") + name + "</name><title>Generated domain " + std::to_string(i)
            + "</title><description>Load-test domain.</description><memory unit='MiB'>1024</memory><vcpu>1</vcpu><os><type>hvm</type></os>"
              "<devices><interface type='network'><source network='ambrel-onprem'/></interface></devices></domain>";
        if (auto defined = hv.define(definition); !defined)
            return std::unexpected(defined.error().message);
        if (i % 4 != 0) {
            if (auto started = hv.start(name); !started)
                return std::unexpected(started.error().message);
        }
    }
    return {};
}

}
