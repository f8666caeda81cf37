#pragma once

#include "webshell/app.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vellmoor::desktop {

// Persists each window's size (and nothing else) across runs, in
// ".window-state.json" of the application's config folder. The file is
// replaced atomically; an unreadable or corrupt file means default sizes.
class WindowStateStore {
public:
    explicit WindowStateStore(std::filesystem::path folder);

    static std::filesystem::path default_folder(std::string_view identifier);

    std::filesystem::path file() const { return m_folder / ".window-state.json"; }

    std::map<std::string, webshell::LogicalSize> load() const;
    webshell::Status save(const std::map<std::string, webshell::LogicalSize>& sizes) const;

    // Restores the saved size of a window that has just been created.
    void restore(webshell::Window& window) const;
    // Saves the current size of every window of the application.
    webshell::Status save_all(webshell::App& app) const;

    webshell::Plugin plugin() const;

private:
    std::filesystem::path m_folder;
};

}
