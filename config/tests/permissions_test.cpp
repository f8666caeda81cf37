#include "vellmoor/config/permissions.h"

#include <gtest/gtest.h>

using namespace vellmoor::config;

TEST(Permissions, GrantsTheNinetyEightBuiltInsToLocalMainPagesOnly)
{
    const auto& table = app_permissions();
    auto commands = table.granted_commands();
    EXPECT_EQ(commands.size(), 98u);
    for (const auto& command : commands) {
        EXPECT_TRUE(table.allows(command, OriginKind::Local, "main", "vellmoor://localhost/splash.html")) << command;
        EXPECT_FALSE(table.allows(command, OriginKind::Remote, "main", "http://127.0.0.1:8765/")) << command;
        EXPECT_FALSE(table.allows(command, OriginKind::Local, "other", "vellmoor://localhost/splash.html")) << command;
    }
}

TEST(Permissions, DecisionsForTheConsolesCalls)
{
    struct Case {
        std::string_view command;
        OriginKind origin;
        bool allowed;
    };
    const Case cases[] = {
        { "plugin:window|is_maximized", OriginKind::Local, true },
        { "plugin:window|is_maximized", OriginKind::Remote, false },
        { "plugin:window|start_dragging", OriginKind::Local, true },
        { "plugin:window|set_max_size", OriginKind::Local, true },
        { "plugin:window|set_max_size", OriginKind::Remote, false },
        { "plugin:window|current_monitor", OriginKind::Local, true },
        { "plugin:window|internal_toggle_maximize", OriginKind::Local, true },
        { "plugin:window|set_size", OriginKind::Local, false },
        { "plugin:window|hide", OriginKind::Local, false },
        { "plugin:window|close", OriginKind::Local, false },
        { "plugin:event|listen", OriginKind::Local, true },
        { "plugin:event|listen", OriginKind::Remote, false },
        { "plugin:opener|open_url", OriginKind::Local, false },
        { "plugin:window-state|save_window_state", OriginKind::Local, false },
        { "plugin:updater|check", OriginKind::Local, true },
        { "plugin:window|is_maximized ", OriginKind::Local, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_permissions().allows(c.command, c.origin, "main", "vellmoor://localhost/"), c.allowed) << c.command;
}

TEST(Permissions, DeniedTableOverridesGrantsAndRemotePatternsMatchUrls)
{
    PermissionTable table(
        {
            { "plugin:a|x", { Grant { OriginKind::Remote, { "m*" }, { "https://ok.example/*" } } } },
            { "plugin:a|y", { Grant { OriginKind::Local, { "*" }, {} } } },
        },
        { { "plugin:a|y", { Grant { OriginKind::Local, { "main" }, {} } } } });
    EXPECT_TRUE(table.allows("plugin:a|x", OriginKind::Remote, "main", "https://ok.example/page"));
    EXPECT_FALSE(table.allows("plugin:a|x", OriginKind::Remote, "main", "https://evil.example/page"));
    EXPECT_FALSE(table.allows("plugin:a|x", OriginKind::Local, "main", "https://ok.example/page"));
    EXPECT_FALSE(table.allows("plugin:a|y", OriginKind::Local, "main", "x"));
    EXPECT_TRUE(table.allows("plugin:a|y", OriginKind::Local, "side", "x"));
}

TEST(GlobMatch, Table)
{
    EXPECT_TRUE(glob_match("main", "main"));
    EXPECT_FALSE(glob_match("main", "mainx"));
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_FALSE(glob_match("a*c", "abbbd"));
    EXPECT_TRUE(glob_match("*b*", "abc"));
}
