#include "feed_fixture.h"
#include "vellmoor/updater/program_install.h"

#include <gtest/gtest.h>

using namespace vellmoor::updater;
using namespace vellmoor::updater::test_support;

namespace {

using UpdateInstallerTest = FeedFixture;

TEST_F(UpdateInstallerTest, IsNotConfiguredWithoutAnHttpsEndpointAndAKey)
{
    struct Case {
        const char* name;
        std::function<void(UpdaterSettings&)> change;
        std::string refusal;
    };
    const Case cases[] = {
        { "no endpoint", [](UpdaterSettings& s) { s.endpoint.clear(); }, "this build has no update endpoint and public key" },
        { "no key", [](UpdaterSettings& s) { s.pubkey.clear(); }, "this build has no update endpoint and public key" },
        { "plain http endpoint", [](UpdaterSettings& s) { s.endpoint = "http://localhost/hypervisor/latest.json"; },
            "the update endpoint is not an https URL ending in /hypervisor/latest.json" },
        { "another path", [](UpdaterSettings& s) { s.endpoint = "https://localhost/latest.json"; },
            "the update endpoint is not an https URL ending in /hypervisor/latest.json" },
        { "a key that is not one", [](UpdaterSettings& s) { s.pubkey = "bm90IGEga2V5"; }, "The update public key is not a minisign public key" },
    };
    for (const auto& test : cases) {
        auto changed = settings();
        test.change(changed);
        auto installer = UpdateInstaller::configured(changed);
        EXPECT_EQ(installer ? std::string("configured") : installer.error().text, test.refusal) << test.name;
    }
    EXPECT_TRUE(UpdateInstaller::configured(settings()));
}

TEST_F(UpdateInstallerTest, OnlyAStrictlyNewerVersionIsAnUpdate)
{
    struct Case {
        const char* offered;
        bool update;
    };
    const Case cases[] = {
        { "4.3.9", false }, { "4.4.0", false }, { "4.4.0+rebuild", false }, { "4.4.0-rc.1", false }, { "3.99.99", false },
        { "4.4.1", true }, { "4.5.0-rc.1", true }, { "4.5.0", true }, { "10.0.0", true },
    };
    for (const auto& test : cases) {
        publish(test.offered);
        auto update = installer().check();
        ASSERT_TRUE(update) << test.offered << ": " << update.error().text;
        EXPECT_EQ(update->has_value(), test.update) << test.offered;
        if (*update) {
            EXPECT_EQ((*update)->version.text(), test.offered);
            EXPECT_EQ((*update)->released, "2026-12-01T10:00:00Z");
        }
    }
}

TEST_F(UpdateInstallerTest, ACheckThatCannotReadTheFeedFails)
{
    struct Case {
        const char* name;
        FeedAnswer answer;
        std::string refusal_start;
    };
    auto http_package = manifest("4.5.0", s_signature);
    http_package["packages"]["x86_64-linux"]["url"] = "http://localhost:1/vellmoor.tar.gz";
    auto no_machine = manifest("4.5.0", s_signature);
    no_machine["packages"].erase("x86_64-linux");
    std::string manifest_url = s_feed->url(kManifestPath);
    const Case cases[] = {
        { "10 MiB manifest", { .body = std::string(10 * 1024 * 1024, ' ') }, manifest_url + " is larger than 64 KiB" },
        { "plain http package URL", { .body = http_package.dump() }, "The update package's address is not an https URL" },
        { "missing machine", { .body = no_machine.dump() }, "The update has no package for this machine" },
        { "not found", { .status = 404, .body = "gone" }, "Could not download " + manifest_url + ": the server answered 404" },
        { "redirect to plain http", { .status = 302, .location = "http://localhost:1/hypervisor/latest.json" },
            manifest_url + " is not an https address, or redirects to one that is not" },
        { "not a manifest", { .body = "<html></html>" }, "The update manifest is not a JSON object" },
    };
    for (const auto& test : cases) {
        s_feed->answer(kManifestPath, test.answer);
        auto update = installer().check();
        ASSERT_FALSE(update) << test.name;
        EXPECT_TRUE(update.error().text.starts_with(test.refusal_start)) << test.name << ": " << update.error().text;
    }
}

TEST_F(UpdateInstallerTest, TrustsOnlyItsCertificateAuthority)
{
    publish("4.5.0");
    ScratchFolder folder;
    auto other_authority = TestAuthority::make(folder.path(), "other");
    auto changed = settings();
    changed.https.ca_file = other_authority.ca_file;
    auto update = UpdateInstaller::configured(changed)->check();
    ASSERT_FALSE(update);
    EXPECT_TRUE(update.error().text.starts_with("Could not download " + changed.endpoint + ": ")) << update.error().text;
}

TEST_F(UpdateInstallerTest, DownloadsAndVerifiesThePackage)
{
    for (const auto* signature : { &s_signature, &s_legacy_signature }) {
        publish(manifest("4.5.0", *signature), s_package);
        auto update = installer().check();
        ASSERT_TRUE(update && *update);
        auto downloaded = installer().download_and_verify(**update);
        ASSERT_TRUE(downloaded) << downloaded.error().text;
        EXPECT_EQ(downloaded->version.text(), "4.5.0");
        EXPECT_EQ(downloaded->program, read_file(FIXTURE_PROGRAM));
    }
}

TEST_F(UpdateInstallerTest, RefusesABadPackageAndWritesNothing)
{
    std::string flipped = s_package;
    flipped[flipped.size() / 2] ^= 0x20;
    auto forged = s_signature;
    forged.replace(forged.find("timestamp:1"), 11, "timestamp:2");
    std::string package_url = s_feed->url(kPackagePath);

    struct Case {
        const char* name;
        nlohmann::json manifest;
        FeedAnswer package;
        std::string refusal_start;
    };
    const Case cases[] = {
        { "flipped byte", manifest("4.5.0", s_signature), { .body = flipped }, "The update's signature does not match its package" },
        { "signed by another key", manifest("4.5.0", s_other_signature), { .body = s_package },
            "The update is signed with a key this copy of Vellmoor does not trust" },
        { "forged trusted comment", manifest("4.5.0", forged), { .body = s_package }, "The update's signature has a trusted comment that was not signed" },
        { "no signature", manifest("4.5.0", "untrusted comment: none\n"), { .body = s_package }, "The update's signature is not a minisign signature" },
        { "download cut short", manifest("4.5.0", s_signature), { .body = s_package, .cut_after = s_package.size() / 2 }, "Could not download " + package_url },
        { "shorter than announced", manifest("4.5.0", s_signature), { .body = s_package.substr(0, s_package.size() - 10) }, "The update download was cut short" },
        { "longer than announced", manifest("4.5.0", s_signature), { .body = s_package + "trailing" }, package_url + " is larger than" },
        { "redirect to plain http", manifest("4.5.0", s_signature), { .status = 301, .location = "http://localhost:1/p.tar.gz" },
            package_url + " is not an https address, or redirects to one that is not" },
    };
    for (const auto& test : cases) {
        s_feed->answer(kManifestPath, { .body = test.manifest.dump() });
        s_feed->answer(kPackagePath, test.package);
        auto update = installer().check();
        ASSERT_TRUE(update && *update) << test.name;
        auto downloaded = installer().download_and_verify(**update);
        ASSERT_FALSE(downloaded) << test.name;
        EXPECT_TRUE(downloaded.error().text.starts_with(test.refusal_start)) << test.name << ": " << downloaded.error().text;
        EXPECT_EQ(read_file(m_program), kOldProgram) << test.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_install->path()), {}), 1) << test.name;
    }
}

TEST_F(UpdateInstallerTest, InstallsTheVerifiedProgram)
{
    publish("4.5.0");
    auto update = installer().check();
    ASSERT_TRUE(update && *update);
    auto downloaded = installer().download_and_verify(**update);
    ASSERT_TRUE(downloaded) << downloaded.error().text;
    auto installed = installer().install(*downloaded);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(read_file(m_program), read_file(FIXTURE_PROGRAM));
}

TEST_F(UpdateInstallerTest, RefusesAPackagedCopyBeforeDownloading)
{
    publish("4.5.0");
    auto packaged = settings();
    packaged.program = *m_install / "bin" / "vellmoor";
    std::filesystem::create_directories(packaged.program.parent_path());
    write_file(packaged.program, kOldProgram);
    std::filesystem::create_directories((m_install->path() / kPackageMarker).parent_path());
    write_file(m_install->path() / kPackageMarker, "");
    auto installer = UpdateInstaller::configured(packaged);
    ASSERT_TRUE(installer);
    auto update = installer->check();
    ASSERT_TRUE(update && *update);
    int downloads = s_feed->requests(kPackagePath);
    auto downloaded = installer->download_and_verify(**update);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().text, kManagedBySystemText);
    EXPECT_EQ(s_feed->requests(kPackagePath), downloads);
}

}
