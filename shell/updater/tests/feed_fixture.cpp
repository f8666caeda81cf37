/*
 * Sets up, once per suite, a scratch folder, two minisign key pairs, a test certificate authority,
 * the signed package and a TLS feed, and for each test a fresh installed program to be replaced.
 * Tests call manifest() and publish() to serve a release, then settings() or installer() to point
 * an UpdateInstaller at that feed with current version 4.4.0.
 */
#include <gtest/gtest.h>

#include "feed_fixture.h"

namespace vellmoor::updater::test_support {

void FeedFixture::SetUpTestSuite()
{
    // Raw pointers keep the shared objects alive across tests until TearDownTestSuite deletes
    // them.
    s_folder = new ScratchFolder();
    s_trusted = new KeyPair(KeyPair::make(s_folder->path(), "trusted"));
    s_other = new KeyPair(KeyPair::make(s_folder->path(), "other"));
    s_authority = new TestAuthority(TestAuthority::make(s_folder->path(), "feed"));
    // make_package leaves package.tar.gz in the folder, and the signatures below are made over
    // that file.
    s_package = make_package(s_folder->path(), FIXTURE_PROGRAM);
    auto package_file = *s_folder / "package.tar.gz";
    s_signature = s_trusted->sign(package_file, MinisignSignature::Form::Prehashed, "timestamp:1 file:vellmoor-4.5.0.tar.gz");
    s_legacy_signature = s_trusted->sign(package_file, MinisignSignature::Form::Legacy);
    s_other_signature = s_other->sign(package_file, MinisignSignature::Form::Prehashed);
    s_feed = std::make_unique<TlsFeedServer>(s_authority->server_certificate, s_authority->server_key);
}

void FeedFixture::TearDownTestSuite()
{
    // The feed is stopped first and the scratch folder deleted last, after everything made inside
    // it.
    s_feed.reset();
    delete s_authority;
    delete s_other;
    delete s_trusted;
    delete s_folder;
}

void FeedFixture::SetUp()
{
    m_install = std::make_unique<ScratchFolder>();
    m_program = *m_install / "vellmoor";
    write_file(m_program, kOldProgram);
    std::filesystem::permissions(m_program, std::filesystem::perms(0755));
}

nlohmann::json FeedFixture::manifest(const std::string& version, const std::string& signature, const std::string& package_path, std::uint64_t size)
{
    // Both machine entries offer the same package and signature; a size of 0 means the real
    // package's size.
    return {
        { "version", version },
        { "released", "2026-12-01T10:00:00Z" },
        { "packages",
            { { "x86_64-linux", { { "url", s_feed->url(package_path) }, { "size", size ? size : s_package.size() }, { "minisig", signature } } },
                { "aarch64-linux", { { "url", s_feed->url(package_path) }, { "size", size ? size : s_package.size() }, { "minisig", signature } } } } },
    };
}

void FeedFixture::publish(const nlohmann::json& manifest, const std::string& package_bytes)
{
    s_feed->answer(kManifestPath, { .body = manifest.dump() });
    s_feed->answer(kPackagePath, { .body = package_bytes });
}

UpdaterSettings FeedFixture::settings() const
{
    UpdaterSettings settings;
    settings.endpoint = s_feed->url(kManifestPath);
    settings.pubkey = s_trusted->public_base64;
    settings.current_version = "4.4.0";
    settings.https.ca_file = s_authority->ca_file;
    settings.program = m_program;
    return settings;
}

UpdateInstaller FeedFixture::installer() const
{
    // Throws instead of returning a failure, so a misconfigured fixture stops the test with the
    // reason.
    auto installer = UpdateInstaller::configured(settings());
    if (!installer)
        throw std::runtime_error(installer.error().text);
    return std::move(*installer);
}

}
