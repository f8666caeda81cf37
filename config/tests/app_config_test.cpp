#include "vellmoor/config/app_config.h"

#include <gtest/gtest.h>

using namespace vellmoor::config;

TEST(AppConfig, MainWindowIsTheRailColumnWithoutDecorations)
{
    const auto& config = app_config();
    EXPECT_EQ(config.version, "4.4.0");
    EXPECT_EQ(config.identifier, "group.fennaworks.ambrel-onprem-host");
    ASSERT_EQ(config.windows.size(), 1u);
    const auto* main = config.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->start_page, "splash.html");
    EXPECT_EQ(main->width, 365u);
    EXPECT_EQ(main->height, 900u);
    EXPECT_EQ(main->min_width, 360u);
    EXPECT_EQ(main->min_height, 560u);
    EXPECT_FALSE(main->decorations);
    EXPECT_TRUE(main->resizable);
    EXPECT_FALSE(main->always_on_top);
    EXPECT_FALSE(main->center);
    EXPECT_EQ(config.tray.id, "ambrel-tray");
    EXPECT_EQ(config.tray.icon_path, "icons/32x32.png");
    ASSERT_EQ(config.updater.endpoints.size(), 1u);
    EXPECT_TRUE(config.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(config.updater.endpoints[0].ends_with("/hypervisor/latest.json"));
}
