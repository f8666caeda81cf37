#include "vm/demo_node_salvage.h"

#include "vm/xml_doc.h"

namespace vellmoor::host_api {

namespace {

enum class Keep {
    Whole,
    WithoutSnapshots,
    Nothing,
};

// A copy of the node holding the domains as `keep` says, in their order.
std::string variant(const xml::Doc& node, const std::function<Keep(std::size_t)>& keep)
{
    xml::Doc copy(xmlCopyDoc(node.get(), 1));
    auto domains = xml::children(xmlDocGetRootElement(copy.get()), "domain");
    for (std::size_t i = 0; i < domains.size(); ++i) {
        switch (keep(i)) {
        case Keep::Whole: break;
        case Keep::WithoutSnapshots: xml::remove_children(domains[i], "domainsnapshot"); break;
        case Keep::Nothing: xml::remove(domains[i]); break;
        }
    }
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + xml::serialize(copy) + "\n";
}

}

std::optional<SalvagedNode> salvage_demo_node(std::string_view text, const std::function<bool(const std::string&)>& accepted)
{
    auto node = xml::parse(text);
    if (!node)
        return std::nullopt;
    auto domains = xml::children(xmlDocGetRootElement(node.get()), "domain");
    std::vector<Keep> verdicts;
    SalvagedNode out;
    out.domains_total = static_cast<int>(domains.size());
    for (std::size_t i = 0; i < domains.size(); ++i) {
        std::string name = xml::text(xml::child(domains[i], "name"));
        Keep verdict = Keep::Nothing;
        for (Keep attempt : { Keep::Whole, Keep::WithoutSnapshots }) {
            auto alone = variant(node, [&](std::size_t k) { return k == i ? attempt : Keep::Nothing; });
            if (accepted(alone)) {
                verdict = attempt;
                break;
            }
        }
        if (verdict == Keep::Nothing) {
            out.left_out.push_back(name);
        } else {
            ++out.domains_kept;
            if (verdict == Keep::WithoutSnapshots)
                out.left_out.push_back(name + "'s snapshots");
        }
        verdicts.push_back(verdict);
    }
    out.text = variant(node, [&](std::size_t k) { return verdicts[k]; });
    if (!accepted(out.text))
        return std::nullopt;
    return out;
}

}
