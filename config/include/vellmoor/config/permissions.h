#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::config {

// Local pages are those served from the application's own asset scheme;
// every other origin is remote.
enum class OriginKind {
    Local,
    Remote,
};

struct Grant {
    OriginKind origin;
    std::vector<std::string> window_patterns;  // "*" matches any run of characters
    std::vector<std::string> url_patterns;     // remote grants only
};

struct PermissionEntry {
    std::string command; // "plugin:<area>|<name>"
    std::vector<Grant> grants;
};

class PermissionTable {
public:
    PermissionTable(std::vector<PermissionEntry> granted, std::vector<PermissionEntry> denied);

    // Whether the built-in `command` may run for a page of `origin` at
    // `page_url` in the window labelled `window_label`.
    bool allows(std::string_view command, OriginKind origin, std::string_view window_label, std::string_view page_url) const;

    std::vector<std::string> granted_commands() const;

private:
    static bool matches(const std::vector<PermissionEntry>&, std::string_view command, OriginKind, std::string_view window_label, std::string_view page_url);

    std::vector<PermissionEntry> m_granted;
    std::vector<PermissionEntry> m_denied;
};

bool glob_match(std::string_view pattern, std::string_view text);

// The application's compiled-in table.
const PermissionTable& app_permissions();

}
