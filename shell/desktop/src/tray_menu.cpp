#include "vellmoor/desktop/tray_menu.h"

#include "webshell/bridge.h"

#include <algorithm>

namespace vellmoor::desktop {

std::optional<std::vector<VmListItem>> decode_vm_list(std::string_view body)
{
    auto document = webshell::Json::parse(body, nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    std::vector<VmListItem> list;
    list.reserve(document.size());
    for (const auto& entry : document) {
        if (!entry.is_object())
            return std::nullopt;
        auto name = entry.find("name");
        auto state = entry.find("state");
        auto is_template = entry.find("is_template");
        if (name == entry.end() || !name->is_string() || state == entry.end() || !state->is_string() || is_template == entry.end()
            || !is_template->is_boolean())
            return std::nullopt;
        list.push_back({ name->get<std::string>(), state->get<std::string>(), is_template->get<bool>() });
    }
    return list;
}

VmListSummary summarise(const std::vector<VmListItem>& list)
{
    VmListSummary summary;
    summary.reserve(list.size());
    for (const auto& item : list)
        summary.emplace_back(item.name, item.state);
    std::sort(summary.begin(), summary.end());
    return summary;
}

std::string_view state_mark(std::string_view state)
{
    if (state == "running")
        return "🟢";
    if (state == "crashed" || state == "blocked")
        return "🔴";
    if (state == "paused" || state == "suspended" || state == "shutting-down")
        return "🟡";
    return "⚪";
}

std::string percent_encode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string vm_page_path(std::string_view name)
{
    return "/vm/?name=" + percent_encode(name);
}

webshell::Submenu build_vm_submenu(std::string_view title, std::vector<const VmListItem*> entries, std::string_view empty_text)
{
    if (entries.empty())
        return { std::string(title), true, { webshell::MenuItem { std::string(kEmptySubmenuId), std::string(empty_text) } } };

    // Running first; within each group by name in byte order, so a name
    // that is a prefix of another comes first.
    std::stable_sort(entries.begin(), entries.end(), [](const VmListItem* a, const VmListItem* b) {
        bool a_running = a->state == "running";
        bool b_running = b->state == "running";
        if (a_running != b_running)
            return a_running;
        return a->name < b->name;
    });
    auto running = std::count_if(entries.begin(), entries.end(), [](const VmListItem* item) { return item->state == "running"; });

    webshell::Submenu submenu;
    submenu.text = std::string(title) + " (" + std::to_string(running) + "/" + std::to_string(entries.size()) + ")";
    for (const auto* item : entries)
        submenu.items.push_back(webshell::MenuItem { std::string(kVmIdPrefix) + item->name, std::string(state_mark(item->state)) + " " + item->name });
    return submenu;
}

namespace {

const TrayMenuEntry* find_entry(std::string_view id)
{
    for (const auto& entry : kTrayMenuEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

webshell::MenuItem fixed_item(std::string_view id)
{
    const TrayMenuEntry* entry = find_entry(id);
    return { std::string(entry->id), std::string(entry->text) };
}

}

std::optional<TrayMenuChoice> parse_menu_id(std::string_view id)
{
    if (const TrayMenuEntry* entry = find_entry(id))
        return TrayMenuChoice { entry->command, std::string(entry->page) };
    if (id == kEmptySubmenuId)
        return TrayMenuChoice { TrayCommand::OpenPage, std::string(find_entry("page:new")->page) };
    if (id.starts_with(kVmIdPrefix))
        return TrayMenuChoice { TrayCommand::OpenPage, vm_page_path(id.substr(kVmIdPrefix.size())) };
    return std::nullopt;
}

webshell::Menu build_menu(const std::vector<VmListItem>& list)
{
    std::vector<const VmListItem*> appliances;
    std::vector<const VmListItem*> templates;
    for (const auto& item : list)
        (item.is_template ? templates : appliances).push_back(&item);

    using webshell::MenuSeparator;
    return { {
        fixed_item("show"),
        MenuSeparator {},
        fixed_item("page:vms"),
        fixed_item("page:networking"),
        fixed_item("page:templates"),
        fixed_item("page:new"),
        MenuSeparator {},
        build_vm_submenu("Appliances", std::move(appliances), "(no appliances yet)"),
        build_vm_submenu("Templates", std::move(templates), "(no templates yet)"),
        MenuSeparator {},
        fixed_item("quit"),
    } };
}

}
