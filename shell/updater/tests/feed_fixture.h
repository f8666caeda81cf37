#pragma once

#include "fixtures.h"

#include <gtest/gtest.h>
#include "tls_feed_server.h"
#include "vellmoor/updater/update_installer.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace vellmoor::updater::test_support {

// One signed release on a local TLS feed, made once per suite: the package
// holds the fixture program (which reports 4.5.0), signed by the trusted key
// in both forms, and by another key. The installed program is a file of its
// own per test.
class FeedFixture : public ::testing::Test {
protected:
    static constexpr const char* kManifestPath = "/hypervisor/latest.json";
    static constexpr const char* kPackagePath = "/packages/vellmoor-4.5.0.tar.gz";

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The manifest offering `version` with `signature` for the package at
    // `package_path`.
    static nlohmann::json manifest(const std::string& version, const std::string& signature, const std::string& package_path = kPackagePath,
        std::uint64_t size = 0);
    // Serves `manifest` and the package.
    void publish(const nlohmann::json& manifest, const std::string& package_bytes);
    void publish(const std::string& version) { publish(manifest(version, s_signature), s_package); }

    UpdaterSettings settings() const;
    UpdateInstaller installer() const;

    static inline ScratchFolder* s_folder = nullptr;
    static inline KeyPair* s_trusted = nullptr;
    static inline KeyPair* s_other = nullptr;
    static inline TestAuthority* s_authority = nullptr;
    static inline std::string s_package;
    static inline std::string s_signature;        // ED form
    static inline std::string s_legacy_signature; // Ed form
    static inline std::string s_other_signature;
    static inline std::unique_ptr<TlsFeedServer> s_feed;

    std::unique_ptr<ScratchFolder> m_install;
    std::filesystem::path m_program;
    static inline const std::string kOldProgram = "#!/bin/sh\necho Vellmoor 4.4.0\n";
};

}
