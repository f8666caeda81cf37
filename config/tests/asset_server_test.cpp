#include "vellmoor/assets/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace vellmoor::assets;

namespace {

std::string compress(std::string_view data)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
        reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small table shaped like the console's export.
class FixtureTable {
public:
    explicit FixtureTable(std::map<std::string, std::string> files)
    {
        for (auto& [key, body] : files) {
            std::string packed = compress(body);
            m_entries.push_back({ {}, m_blob.size(), packed.size() });
            m_keys.push_back(key);
            m_blob += packed;
        }
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_entries[i].key = m_keys[i];
    }

    AssetTable table() const { return AssetTable(m_entries, reinterpret_cast<const std::uint8_t*>(m_blob.data())); }

private:
    std::vector<std::string> m_keys;
    std::vector<AssetEntry> m_entries;
    std::string m_blob;
};

const FixtureTable& console_export()
{
    static const FixtureTable fixture({
        { "/404.html", "<html>404</html>" },
        { "/_next/static/css/9b9b328f55fd9e50.css", "body{margin:0}" },
        { "/_next/static/chunks/main.js", "console.log(1)" },
        { "/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>" },
        { "/fonts/Mono.ttf", std::string("\x00\x01\x00\x00\x00\x10", 6) + "glyphs" },
        { "/icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels" },
        { "/index.html", "<html>fleet</html>" },
        { "/index.txt", "payload" },
        { "/manifest.json", "{}" },
        { "/mobile.html", "<html>stand-alone mobile</html>" },
        { "/mobile/index.html", "<html>framed mobile</html>" },
        { "/networking/index.html", "<html>networking</html>" },
        { "/splash.html", "<html>splash</html>" },
        { "/vm/index.txt", "vm payload" },
        { "/weird name.html", "<html>spaced</html>" },
        { "/data.bin", "plain bytes" },
    });
    return fixture;
}

}

TEST(AssetServer, ResolvesPathsByTheExportRules)
{
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    const Case cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/splash.html", "/splash.html" },
        { "/splash", "/splash.html" },
        { "/networking/", "/networking/index.html" },
        { "/networking", "/networking/index.html" },
        { "/no/such/page", "/index.html" },
        { "/splash%2Ehtml", "/splash.html" },
        { "/splash%2ehtml/", "/splash.html" },
        { "/weird%20name", "/weird name.html" },
        { "/vm/index.txt", "/vm/index.txt" },
        { "//", "/index.html" },
        { "/%", "/index.html" },
        { "/%zz", "/index.html" },
        { "/%ff", "/index.html" },
        { "/favicon.ico", "/favicon.svg" },
        // A folder's index comes before a file of the same name, but only
        // when the path says it is a folder.
        { "/mobile/", "/mobile/index.html" },
        { "/mobile", "/mobile.html" },
        { "/mobile.html", "/mobile.html" },
    };
    auto table = console_export().table();
    for (const auto& c : cases) {
        auto key = resolve_asset_key(table, c.path);
        ASSERT_TRUE(key.has_value()) << c.path;
        EXPECT_EQ(*key, c.key) << "path " << c.path;
    }
}

TEST(AssetServer, WithoutTheIndexFallbackOnlyFilesAndPageFoldersResolve)
{
    struct Case {
        std::string_view path;
        std::optional<std::string_view> key;
    };
    const Case cases[] = {
        { "/", "/index.html" },
        { "/networking/", "/networking/index.html" },
        { "/splash", "/splash.html" },
        { "/vm/index.txt", "/vm/index.txt" },
        { "/favicon.ico", "/favicon.svg" },
        { "/mobile/", "/mobile/index.html" },
        { "/mobile", "/mobile.html" },
        { "/no/such/page", std::nullopt },
        { "/vm/", std::nullopt },
        { "/%ff", std::nullopt },
        { "/index.html/x", std::nullopt },
    };
    auto table = console_export().table();
    for (const auto& c : cases) {
        auto key = resolve_asset_key(table, c.path, UnknownPath::NotFound);
        if (c.key) {
            ASSERT_TRUE(key.has_value()) << c.path;
            EXPECT_EQ(*key, *c.key) << c.path;
        } else {
            ASSERT_FALSE(key.has_value()) << c.path << " -> " << *key;
            EXPECT_EQ(key.error(), ServeError::NotFound);
        }
    }
}

TEST(AssetServer, ServesDecompressedBodiesWithContentTypes)
{
    struct Case {
        std::string_view path;
        std::string_view type;
        std::string_view body_prefix;
    };
    const Case cases[] = {
        { "/_next/static/css/9b9b328f55fd9e50.css", "text/css", "body{" },
        { "/vm/index.txt", "text/plain", "vm payload" },
        { "/favicon.svg", "image/svg+xml", "<svg" },
        { "/fonts/Mono.ttf", "font/ttf", "" },
        { "/icon.png", "image/png", "\x89PNG" },
        { "/_next/static/chunks/main.js", "text/javascript", "console" },
        { "/manifest.json", "application/json", "{}" },
        { "/data.bin", "text/html", "plain" },
        { "/", "text/html", "<html>fleet" },
    };
    auto table = console_export().table();
    for (const auto& c : cases) {
        auto served = serve_asset(table, c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(served->content_type, c.type) << c.path;
        EXPECT_TRUE(served->body.starts_with(c.body_prefix)) << c.path;
    }
}

TEST(AssetServer, LogsEachFallback)
{
    std::vector<std::string> lines;
    auto table = console_export().table();
    auto key = resolve_asset_key(table, "/networking", [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("/networking"), std::string::npos);
    EXPECT_NE(lines[0].find("/networking.html"), std::string::npos);
    EXPECT_NE(lines[1].find("/networking/index.html"), std::string::npos);

    lines.clear();
    (void)resolve_asset_key(table, "/splash.html", [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(lines.empty());
}

TEST(AssetServer, WithoutAnIndexAnUnknownPathIsNotFound)
{
    FixtureTable only_splash(std::map<std::string, std::string> { { "/splash.html", "s" } });
    auto served = serve_asset(only_splash.table(), "/elsewhere");
    ASSERT_FALSE(served.has_value());
    EXPECT_EQ(served.error(), ServeError::NotFound);
}

TEST(AssetServer, CorruptEntryIsAnErrorNotAnEmptyPage)
{
    static const std::string garbage = "\xff\xff\xff\xff not brotli";
    static const AssetEntry entries[] = { { "/index.html", 0, garbage.size() } };
    AssetTable table(entries, reinterpret_cast<const std::uint8_t*>(garbage.data()));
    auto served = serve_asset(table, "/");
    ASSERT_FALSE(served.has_value());
    EXPECT_EQ(served.error(), ServeError::Corrupt);
}

TEST(BrotliPrefix, DecompressesOnlyTheStartAndRefusesGarbage)
{
    std::string packed = compress("hello, compressed world");
    auto span = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    EXPECT_EQ(brotli_decompress_prefix(span(packed), 5).value(), "hello");
    EXPECT_EQ(brotli_decompress_prefix(span(packed), 100).value(), "hello, compressed world");
    EXPECT_FALSE(brotli_decompress_prefix(span(std::string("\xff\xff\xff\xff not brotli")), 5).has_value());
    EXPECT_FALSE(brotli_decompress_prefix(span(packed.substr(0, packed.size() / 2)), 100).has_value());
}

TEST(PercentDecode, ReplacesInvalidUtf8AndKeepsMalformedEscapes)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        { "a%20b", "a b" },
        { "%E2%9C%93", "\xE2\x9C\x93" },
        { "%ff", "\xEF\xBF\xBD" },
        { "%C3", "\xEF\xBF\xBD" },
        { "100%", "100%" },
        { "%4", "%4" },
        { "%g1", "%g1" },
        { "%2F..%2F", "/../" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}
