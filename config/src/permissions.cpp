#include "vellmoor/config/permissions.h"

#include <algorithm>
#include <initializer_list>

namespace vellmoor::config {

bool glob_match(std::string_view pattern, std::string_view text)
{
    // Iterative wildcard match with backtracking to the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

PermissionTable::PermissionTable(std::vector<PermissionEntry> granted, std::vector<PermissionEntry> denied)
    : m_granted(std::move(granted))
    , m_denied(std::move(denied))
{
}

bool PermissionTable::matches(const std::vector<PermissionEntry>& table, std::string_view command, OriginKind origin, std::string_view window_label, std::string_view page_url)
{
    for (const auto& entry : table) {
        if (entry.command != command)
            continue;
        for (const auto& grant : entry.grants) {
            if (grant.origin != origin)
                continue;
            bool window_ok = std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(),
                [&](const std::string& pattern) { return glob_match(pattern, window_label); });
            if (!window_ok)
                continue;
            if (origin == OriginKind::Remote) {
                bool url_ok = std::any_of(grant.url_patterns.begin(), grant.url_patterns.end(),
                    [&](const std::string& pattern) { return glob_match(pattern, page_url); });
                if (!url_ok)
                    continue;
            }
            return true;
        }
    }
    return false;
}

bool PermissionTable::allows(std::string_view command, OriginKind origin, std::string_view window_label, std::string_view page_url) const
{
    if (matches(m_denied, command, origin, window_label, page_url))
        return false;
    return matches(m_granted, command, origin, window_label, page_url);
}

std::vector<std::string> PermissionTable::granted_commands() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_granted)
        names.push_back(entry.command);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

namespace {

struct Area {
    std::string_view name;
    std::initializer_list<std::string_view> commands;
};

// The built-ins granted to the main window's local pages: the default
// read-mostly sets of each area, the two window setters the console's frame
// needs (set_max_size, start_dragging), and the update installer's set.
const Area kLocalMainGrants[] = {
    { "app", { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows", "version", "shell_version" } },
    { "event", { "emit", "emit_to", "listen", "unlisten" } },
    { "image", { "from_bytes", "from_path", "new", "rgba", "size" } },
    { "menu", { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text" } },
    { "path", { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" } },
    { "resources", { "close" } },
    { "tray", { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible" } },
    { "webview", { "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" } },
    { "window", { "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "set_max_size", "start_dragging", "theme", "title" } },
    { "updater", { "check", "download", "download_and_install", "install" } },
};

}

const PermissionTable& app_permissions()
{
    static const PermissionTable table = [] {
        std::vector<PermissionEntry> granted;
        for (const auto& area : kLocalMainGrants) {
            for (auto command : area.commands) {
                granted.push_back(PermissionEntry {
                    "plugin:" + std::string(area.name) + "|" + std::string(command),
                    { Grant { OriginKind::Local, { "main" }, {} } },
                });
            }
        }
        return PermissionTable(std::move(granted), {});
    }();
    return table;
}

}
