#include "vellmoor/desktop/window_state.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vellmoor::desktop {

namespace fs = std::filesystem;

namespace {

// Sizes outside this range are not a window anyone saw; such an entry is
// treated like a missing one.
constexpr std::uint32_t kLargestSide = 32768;

}

WindowStateStore::WindowStateStore(fs::path folder)
    : m_folder(std::move(folder))
{
}

fs::path WindowStateStore::default_folder(std::string_view identifier)
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config) / identifier;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / identifier;
    return fs::temp_directory_path() / identifier;
}

std::map<std::string, webshell::LogicalSize> WindowStateStore::load() const
{
    std::map<std::string, webshell::LogicalSize> sizes;
    std::ifstream in(file());
    if (!in)
        return sizes;
    std::stringstream text;
    text << in.rdbuf();
    auto document = webshell::Json::parse(text.str(), nullptr, false);
    if (!document.is_object())
        return sizes;
    for (const auto& [label, entry] : document.items()) {
        if (!entry.is_object() || !entry.contains("width") || !entry.contains("height"))
            continue;
        const auto& width = entry["width"];
        const auto& height = entry["height"];
        if (!width.is_number_unsigned() || !height.is_number_unsigned())
            continue;
        auto w = width.get<std::uint64_t>();
        auto h = height.get<std::uint64_t>();
        if (w == 0 || h == 0 || w > kLargestSide || h > kLargestSide)
            continue;
        sizes[label] = { static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h) };
    }
    return sizes;
}

webshell::Status WindowStateStore::save(const std::map<std::string, webshell::LogicalSize>& sizes) const
{
    webshell::Json document = webshell::Json::object();
    for (const auto& [label, size] : sizes)
        document[label] = { { "width", size.width }, { "height", size.height } };
    std::string text = document.dump(2) + "\n";

    std::error_code error;
    fs::create_directories(m_folder, error);
    if (error)
        return webshell::fail("cannot create " + m_folder.string() + ": " + error.message());

    // Write a sibling file and rename it over the old one, so that a crash
    // mid-write never leaves a half-written state file behind.
    std::string temporary = (m_folder / ".window-state.json.XXXXXX").string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return webshell::fail("cannot write " + file().string());
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return webshell::fail("cannot write " + file().string());
    }
    return {};
}

void WindowStateStore::restore(webshell::Window& window) const
{
    auto sizes = load();
    if (auto it = sizes.find(window.label()); it != sizes.end())
        (void)window.set_size(it->second);
}

webshell::Status WindowStateStore::save_all(webshell::App& app) const
{
    auto sizes = load();
    for (const auto& window : app.windows()) {
        auto size = window->inner_size();
        auto scale = window->scale_factor();
        if (!size || !scale || *scale <= 0)
            continue;
        sizes[window->label()] = {
            static_cast<std::uint32_t>(size->width / *scale),
            static_cast<std::uint32_t>(size->height / *scale),
        };
    }
    return save(sizes);
}

webshell::Plugin WindowStateStore::plugin() const
{
    return {
        "window-state",
        {},
        [store = *this](webshell::App&, const std::shared_ptr<webshell::Window>& window) { store.restore(*window); },
    };
}

}
