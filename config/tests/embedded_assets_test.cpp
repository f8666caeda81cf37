#include "inline_scripts.h"
#include "vellmoor/assets/asset_server.h"

#include <gtest/gtest.h>

using namespace vellmoor::assets;

TEST(EmbeddedAssets, EveryEntryDecompressesAndTheSplashPageIsPresent)
{
    const auto& table = embedded_assets();
    ASSERT_TRUE(table.contains("/splash.html"));
    std::string_view previous;
    for (const auto& entry : table.entries()) {
        EXPECT_LT(previous, entry.key) << "keys must be sorted for the lookup";
        previous = entry.key;
        auto body = brotli_decompress(table.compressed_bytes(entry));
        EXPECT_TRUE(body.has_value()) << entry.key;
    }
    auto splash = serve_asset(table, "/splash.html");
    ASSERT_TRUE(splash.has_value());
    EXPECT_EQ(splash->content_type, "text/html");
    EXPECT_NE(splash->body.find("Starting Vellmoor"), std::string::npos);
    // The generator names the page's inline script for the host API's
    // Content-Security-Policy.
    auto entry = table.find("/splash.html");
    EXPECT_NE(entry->script_hashes, "");
    EXPECT_EQ(entry->script_hashes, script_hash_sources(splash->body));
}
