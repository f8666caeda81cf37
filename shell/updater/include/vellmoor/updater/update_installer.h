#pragma once

#include "vellmoor/updater/https_download.h"
#include "vellmoor/updater/minisign_key.h"
#include "vellmoor/updater/semantic_version.h"
#include "vellmoor/updater/update_manifest.h"
#include "webshell/result.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace vellmoor::updater {

// What the installer needs to know, all fixed when the program is built.
struct UpdaterSettings {
    // The manifest: an https URL whose path is "/hypervisor/latest.json".
    std::string endpoint;
    // Base64 of the two-line minisign public key file.
    std::string pubkey;
    std::string current_version;
    HttpsSettings https;
    // The running program, which an install replaces.
    std::filesystem::path program;
    std::string machine { this_machine() };

    // The build's settings, and the path of the running program.
    static UpdaterSettings from_build();
};

// A release newer than the running one.
struct Update {
    SemanticVersion version;
    std::optional<std::string> released;
    std::optional<std::string> notes;
    UpdatePackage package;
};

// An update whose package has been downloaded, verified and unpacked; it
// lives in memory until it is installed.
struct DownloadedUpdate {
    SemanticVersion version;
    std::string program;
};

// The update installer. Every refusal is an error value with a display
// text; nothing is written before a package has verified against the
// configured key.
class UpdateInstaller {
public:
    // Fails when the build carries no endpoint or key, or an unusable one.
    static webshell::Result<UpdateInstaller> configured(const UpdaterSettings& settings);

    const SemanticVersion& current_version() const { return m_current; }

    // Reads the manifest. An update only when its version is strictly
    // greater than the running one: never a downgrade.
    webshell::Result<std::optional<Update>> check(std::stop_token stop = {}) const;
    webshell::Result<DownloadedUpdate> download_and_verify(const Update& update, std::stop_token stop = {}) const;
    webshell::Status install(const DownloadedUpdate& update) const;

private:
    UpdateInstaller(UpdaterSettings settings, MinisignKey key, SemanticVersion current);

    UpdaterSettings m_settings;
    MinisignKey m_key;
    SemanticVersion m_current;
};

}
