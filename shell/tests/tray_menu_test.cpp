/*
 * Tests the tray menu's pure functions. build_menu turns a VM list into a fixed menu around two
 * submenus, decode_vm_list accepts only a JSON array of complete entries, vm_page_path
 * percent-encodes a name into a page path, and parse_menu_id maps a menu id back to a command. The
 * last test links builder and parser by checking that every id the builder emits parses. Most
 * tests loop over a table of cases and stream each case's text into the failure message, so a
 * failing case names itself.
 */
#include "vellmoor/desktop/tray_menu.h"

#include <gtest/gtest.h>

using namespace vellmoor::desktop;
using webshell::MenuItem;
using webshell::MenuSeparator;
using webshell::Submenu;

namespace {

// Fields go in aggregate order (name, state, is_template), and a VM is an appliance unless the
// flag is given.
VmListItem vm(std::string name, std::string state, bool is_template = false)
{
    return { std::move(name), std::move(state), is_template };
}

const Submenu& submenu_at(const webshell::Menu& menu, std::size_t index)
{
    // menu.items.at throws past the end and std::get throws when the entry there is not a Submenu,
    // so a changed layout fails the test instead of reading the wrong entry.
    return std::get<Submenu>(menu.items.at(index));
}

}

// The layout is always eleven entries, with the appliances submenu at index 7 and the templates
// submenu at 8. The later tests reach the submenus by these indices.
TEST(BuildMenu, FixedEntriesAroundTheTwoSubmenus)
{
    auto menu = build_menu({ vm("alpha", "running"), vm("base", "shutoff", true) });
    // ASSERT rather than EXPECT, so a wrong count stops the test before the indexing below.
    ASSERT_EQ(menu.items.size(), 11u);
    EXPECT_EQ(menu.items[0], webshell::MenuEntry(MenuItem { "show", "Open Vellmoor" }));
    EXPECT_EQ(menu.items[1], webshell::MenuEntry(MenuSeparator {}));
    EXPECT_EQ(menu.items[2], webshell::MenuEntry(MenuItem { "page:vms", "VMs" }));
    EXPECT_EQ(menu.items[3], webshell::MenuEntry(MenuItem { "page:networking", "Networking" }));
    EXPECT_EQ(menu.items[4], webshell::MenuEntry(MenuItem { "page:templates", "Templates" }));
    EXPECT_EQ(menu.items[5], webshell::MenuEntry(MenuItem { "page:new", "New VM" }));
    EXPECT_EQ(menu.items[6], webshell::MenuEntry(MenuSeparator {}));
    // Titles count running VMs over the total. alpha runs and is the only appliance, giving (1/1).
    // base is a shut-off template, giving (0/1) with a white mark.
    EXPECT_EQ(submenu_at(menu, 7), (Submenu { "Appliances (1/1)", true, { MenuItem { "vm:alpha", "🟢 alpha" } } }));
    EXPECT_EQ(submenu_at(menu, 8), (Submenu { "Templates (0/1)", true, { MenuItem { "vm:base", "⚪ base" } } }));
    EXPECT_EQ(menu.items[9], webshell::MenuEntry(MenuSeparator {}));
    EXPECT_EQ(menu.items[10], webshell::MenuEntry(MenuItem { "quit", "Quit Vellmoor" }));
}

TEST(BuildMenu, SubmenusByList)
{
    struct Case {
        const char* what;
        std::vector<VmListItem> list;
        Submenu appliances;
        Submenu templates;
    };
    // An empty part drops the count from its title and holds one "none" placeholder. Each part
    // puts running VMs first and orders the rest by name alone, not by state: in the
    // five-appliance case, crashed alpha precedes paused charlie. States match exactly, so
    // "Running" and "running " get the white mark like an empty state. Names sort by bytes: "Zulu"
    // precedes "alpha" because uppercase sorts before lowercase in ASCII, and "alpha-1" precedes
    // "alpha2" because '-' sorts before '2'.
    const Case cases[] = {
        {
            "an empty list",
            {},
            { "Appliances", true, { MenuItem { "none", "(no appliances yet)" } } },
            { "Templates", true, { MenuItem { "none", "(no templates yet)" } } },
        },
        {
            "five appliances of which two run: running first, then by name",
            { vm("echo", "shutoff"), vm("delta", "running"), vm("charlie", "paused"), vm("bravo", "running"), vm("alpha", "crashed") },
            { "Appliances (2/5)", true,
                { MenuItem { "vm:bravo", "🟢 bravo" }, MenuItem { "vm:delta", "🟢 delta" }, MenuItem { "vm:alpha", "🔴 alpha" },
                    MenuItem { "vm:charlie", "🟡 charlie" }, MenuItem { "vm:echo", "⚪ echo" } } },
            { "Templates", true, { MenuItem { "none", "(no templates yet)" } } },
        },
        {
            "every state mark; anything unknown is white",
            { vm("a", "blocked"), vm("b", "suspended"), vm("c", "shutting-down"), vm("d", "shutoff"), vm("e", ""), vm("f", "Running"),
                vm("g", "running ") },
            { "Appliances (0/7)", true,
                { MenuItem { "vm:a", "🔴 a" }, MenuItem { "vm:b", "🟡 b" }, MenuItem { "vm:c", "🟡 c" }, MenuItem { "vm:d", "⚪ d" },
                    MenuItem { "vm:e", "⚪ e" }, MenuItem { "vm:f", "⚪ f" }, MenuItem { "vm:g", "⚪ g" } } },
            { "Templates", true, { MenuItem { "none", "(no templates yet)" } } },
        },
        {
            "a name that is a prefix of another comes first; byte order otherwise",
            { vm("alpha2", "shutoff"), vm("alpha", "shutoff"), vm("Zulu", "shutoff"), vm("alpha-1", "shutoff") },
            { "Appliances (0/4)", true,
                { MenuItem { "vm:Zulu", "⚪ Zulu" }, MenuItem { "vm:alpha", "⚪ alpha" }, MenuItem { "vm:alpha-1", "⚪ alpha-1" },
                    MenuItem { "vm:alpha2", "⚪ alpha2" } } },
            { "Templates", true, { MenuItem { "none", "(no templates yet)" } } },
        },
        {
            "templates apart, each part sorted running first",
            { vm("web", "shutoff", true), vm("db", "running"), vm("base", "running", true), vm("app", "shutoff", true) },
            { "Appliances (1/1)", true, { MenuItem { "vm:db", "🟢 db" } } },
            { "Templates (1/3)", true, { MenuItem { "vm:base", "🟢 base" }, MenuItem { "vm:app", "⚪ app" }, MenuItem { "vm:web", "⚪ web" } } },
        },
    };
    // Only the two submenus are compared here. The fixed entries around them are checked by the
    // first test.
    for (const auto& c : cases) {
        auto menu = build_menu(c.list);
        EXPECT_EQ(submenu_at(menu, 7), c.appliances) << c.what;
        EXPECT_EQ(submenu_at(menu, 8), c.templates) << c.what;
    }
}

TEST(DecodeVmList, TakesOnlyAnArrayOfCompleteEntries)
{
    struct Case {
        const char* body;
        std::optional<std::vector<VmListItem>> list;
    };
    // Unknown fields such as vcpus are ignored. Any single bad entry rejects the whole list rather
    // than being skipped: a missing is_template, a string "false", a null state, a numeric name,
    // or a bare number among the objects. A wrapping object, an HTML error page, an empty body and
    // an unterminated array all give nullopt too.
    const Case cases[] = {
        { "[]", std::vector<VmListItem> {} },
        { R"([{"name":"a","state":"running","is_template":false,"vcpus":2},{"name":"t","state":"shutoff","is_template":true}])",
            std::vector<VmListItem> { vm("a", "running"), vm("t", "shutoff", true) } },
        { R"([{"name":"a","state":"running"}])", std::nullopt },
        { R"([{"name":"a","state":"running","is_template":"false"}])", std::nullopt },
        { R"([{"name":"a","state":null,"is_template":false}])", std::nullopt },
        { R"([{"name":7,"state":"running","is_template":false}])", std::nullopt },
        { R"([{"name":"a","state":"running","is_template":false}, 3])", std::nullopt },
        { R"({"vms":[]})", std::nullopt },
        { "<html><body>502 Bad Gateway</body></html>", std::nullopt },
        { "", std::nullopt },
        { R"([{"name":"a","state":"running","is_template":false})", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_vm_list(c.body), c.list) << c.body;
}

TEST(VmPagePath, EncodesEverythingButUnreservedCharacters)
{
    struct Case {
        std::string name;
        std::string path;
    };
    // Only letters, digits and - _ . ~ pass through. Every other byte becomes %XX with uppercase
    // hex. So & = # ? / + and % itself cannot add parameters or alter the path, a space becomes
    // %20 rather than +, the two UTF-8 bytes of é become two escapes, and the embedded NUL becomes
    // %00. The length-3 string constructor keeps that NUL.
    const Case cases[] = {
        { "alpha", "/vm/?name=alpha" },
        { "A-z_0.9~", "/vm/?name=A-z_0.9~" },
        { "a&name=b", "/vm/?name=a%26name%3Db" },
        { "x#frag", "/vm/?name=x%23frag" },
        { "a+b c", "/vm/?name=a%2Bb%20c" },
        { "100%", "/vm/?name=100%25" },
        { "../admin?/", "/vm/?name=..%2Fadmin%3F%2F" },
        { "caf\xc3\xa9", "/vm/?name=caf%C3%A9" },
        { std::string("a\0b", 3), "/vm/?name=a%00b" },
        { "", "/vm/?name=" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vm_page_path(c.name), c.path) << c.name;
}

TEST(ParseMenuId, EveryIdTheMenuWritesMeansWhatItsEntrySays)
{
    using Choice = TrayMenuChoice;
    struct Case {
        std::string_view id;
        std::optional<Choice> choice;
    };
    // "none", the placeholder id in an empty submenu, opens the new-VM page. "vm:" with an empty
    // name still yields a page path. Ids are case-sensitive ("Show" fails), and "vm" without its
    // colon fails.
    const Case cases[] = {
        { "show", Choice { TrayCommand::Show, "" } },
        { "quit", Choice { TrayCommand::Quit, "" } },
        { "page:vms", Choice { TrayCommand::OpenPage, "/" } },
        { "page:networking", Choice { TrayCommand::OpenPage, "/networking/" } },
        { "page:templates", Choice { TrayCommand::OpenPage, "/templates/" } },
        { "page:new", Choice { TrayCommand::OpenPage, "/new/" } },
        { "none", Choice { TrayCommand::OpenPage, "/new/" } },
        { "vm:a&b", Choice { TrayCommand::OpenPage, "/vm/?name=a%26b" } },
        { "vm:", Choice { TrayCommand::OpenPage, "/vm/?name=" } },
        { "vm", std::nullopt },
        { "page:unknown", std::nullopt },
        { "Show", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_menu_id(c.id), c.choice) << c.id;

    // Whatever the menu holds, each item's id reads back as something.
    auto menu = build_menu({ vm("alpha", "running"), vm("base", "shutoff", true) });
    // The empty-list menu supplies the "none" placeholders, so both menu forms contribute ids.
    auto empty = build_menu({});
    std::vector<std::string> ids;
    for (const auto* each : { &menu, &empty }) {
        for (const auto& entry : each->items) {
            // Separators match neither get_if branch and add no id.
            if (const auto* item = std::get_if<MenuItem>(&entry))
                ids.push_back(item->id);
            if (const auto* submenu = std::get_if<Submenu>(&entry))
                for (const auto& inner : submenu->items)
                    ids.push_back(std::get<MenuItem>(inner).id);
        }
    }
    // Each menu has six plain items (show, four pages, quit) plus two submenu items, so two menus
    // give 16.
    EXPECT_EQ(ids.size(), 16u);
    for (const auto& id : ids)
        EXPECT_TRUE(parse_menu_id(id)) << id;
}
