#include "vellmoor/updater/update_manifest.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using vellmoor::updater::UpdateManifest;
using Json = nlohmann::json;

namespace {

Json good_manifest()
{
    return {
        { "version", "4.5.0" },
        { "released", "2026-12-01T10:00:00Z" },
        { "notes", "Faster dashboard." },
        { "packages",
            {
                { "x86_64-linux", { { "url", "https://downloads.example.test/vellmoor-4.5.0-x86_64-linux.tar.gz" }, { "size", 1234 }, { "minisig", "untrusted comment: x\n" } } },
                { "aarch64-linux", { { "url", "https://downloads.example.test/vellmoor-4.5.0-aarch64-linux.tar.gz" }, { "size", 1200 }, { "minisig", "untrusted comment: y\n" } } },
            } },
    };
}

TEST(UpdateManifest, ReadsThePackageOfTheMachine)
{
    auto manifest = UpdateManifest::parse(good_manifest().dump(), "aarch64-linux");
    ASSERT_TRUE(manifest) << manifest.error().text;
    EXPECT_EQ(manifest->version.text(), "4.5.0");
    EXPECT_EQ(manifest->released, "2026-12-01T10:00:00Z");
    EXPECT_EQ(manifest->notes, "Faster dashboard.");
    EXPECT_EQ(manifest->package.url, "https://downloads.example.test/vellmoor-4.5.0-aarch64-linux.tar.gz");
    EXPECT_EQ(manifest->package.size, 1200u);
    EXPECT_EQ(manifest->package.minisig, "untrusted comment: y\n");

    Json bare = { { "version", "4.5.0" }, { "packages", { { "x86_64-linux", good_manifest()["packages"]["x86_64-linux"] } } } };
    auto minimal = UpdateManifest::parse(bare.dump(), "x86_64-linux");
    ASSERT_TRUE(minimal) << minimal.error().text;
    EXPECT_FALSE(minimal->released);
    EXPECT_FALSE(minimal->notes);
}

TEST(UpdateManifest, Refusals)
{
    auto changed = [](const std::function<void(Json&)>& change) {
        Json manifest = good_manifest();
        change(manifest);
        return manifest.dump();
    };
    struct Case {
        const char* name;
        std::string text;
        std::string refusal;
    };
    const Case cases[] = {
        { "10 MiB manifest", changed([](Json& m) { m["notes"] = std::string(10 * 1024 * 1024, 'n'); }), "The update manifest is larger than 64 KiB" },
        { "not JSON", "<html>", "The update manifest is not a JSON object" },
        { "a JSON list", "[]", "The update manifest is not a JSON object" },
        { "no version", changed([](Json& m) { m.erase("version"); }), "The update manifest has no version" },
        { "version not semantic", changed([](Json& m) { m["version"] = "4.5"; }), "The update manifest's version \"4.5\" is not a semantic version" },
        { "version a number", changed([](Json& m) { m["version"] = 5; }), "The update manifest has no version" },
        { "release date not RFC 3339", changed([](Json& m) { m["released"] = "1 December 2026"; }),
            "The update manifest's release date is not an RFC 3339 time" },
        { "notes not text", changed([](Json& m) { m["notes"] = Json::array(); }), "The update manifest's \"notes\" is not text" },
        { "no packages", changed([](Json& m) { m.erase("packages"); }), "The update manifest lists no packages" },
        { "missing machine", changed([](Json& m) { m["packages"].erase("x86_64-linux"); }), "The update has no package for this machine (x86_64-linux)" },
        { "plain http package URL", changed([](Json& m) { m["packages"]["x86_64-linux"]["url"] = "http://downloads.example.test/v.tar.gz"; }),
            "The update package's address is not an https URL" },
        { "relative package URL", changed([](Json& m) { m["packages"]["x86_64-linux"]["url"] = "/v.tar.gz"; }),
            "The update package's address is not an https URL" },
        { "no size", changed([](Json& m) { m["packages"]["x86_64-linux"].erase("size"); }),
            "The update package's size is not a positive whole number" },
        { "negative size", changed([](Json& m) { m["packages"]["x86_64-linux"]["size"] = -1; }),
            "The update package's size is not a positive whole number" },
        { "package over 256 MiB", changed([](Json& m) { m["packages"]["x86_64-linux"]["size"] = 256ull * 1024 * 1024 + 1; }),
            "The update package is larger than 256 MiB" },
        { "no signature", changed([](Json& m) { m["packages"]["x86_64-linux"].erase("minisig"); }), "The update package has no signature" },
    };
    for (const auto& test : cases) {
        auto manifest = UpdateManifest::parse(test.text, "x86_64-linux");
        EXPECT_EQ(manifest ? std::string("accepted") : manifest.error().text, test.refusal) << test.name;
    }
}

}
