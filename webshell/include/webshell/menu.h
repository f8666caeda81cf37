#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace webshell {

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    bool operator==(const MenuItem&) const = default;
};

struct MenuSeparator {
    bool operator==(const MenuSeparator&) const = default;
};

struct Submenu;

using MenuEntry = std::variant<MenuItem, MenuSeparator, Submenu>;

struct Submenu {
    std::string text;
    bool enabled = true;
    std::vector<MenuEntry> items;
    bool operator==(const Submenu&) const;
};

// A menu is plain data; backends turn it into native menus when it is
// installed, and report clicks by item id.
struct Menu {
    std::vector<MenuEntry> items;
    bool operator==(const Menu&) const = default;
};

inline bool Submenu::operator==(const Submenu& other) const
{
    return text == other.text && enabled == other.enabled && items == other.items;
}

struct Image {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Image&) const = default;
};

}
