/*
 * Builds an updater from the build's settings, then checks a manifest, downloads and verifies a
 * package, and installs it over the running program. configured() validates the endpoint, key and
 * current version once and yields an UpdateInstaller holding them. check() fetches and parses the
 * manifest and returns an Update only when its version is above the current one.
 * download_and_verify() turns that Update into a verified, unpacked program, and install() writes
 * it over the program path read at start-up; each call's result is the next one's input.
 */
#include "vellmoor/updater/update_installer.h"

#include "vellmoor/config/app_config.h"
#include "vellmoor/updater/minisign_signature.h"
#include "vellmoor/updater/package_archive.h"
#include "vellmoor/updater/program_install.h"

#include <span>

namespace vellmoor::updater {

namespace {

constexpr std::string_view kManifestPath = "/hypervisor/latest.json";

// Gives an empty path when /proc/self/exe cannot be read; download_and_verify() then skips its
// package-manager test, and install() fails.
std::filesystem::path running_program()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

bool has_manifest_path(std::string_view url)
{
    auto query = url.find_first_of("?#");
    return url.substr(0, query).ends_with(kManifestPath);
}

}

UpdaterSettings UpdaterSettings::from_build()
{
    const auto& config = config::app_config();
    UpdaterSettings settings;
    // Only the first listed endpoint is used; with none the endpoint stays empty and configured()
    // refuses it.
    if (!config.updater.endpoints.empty())
        settings.endpoint = std::string(config.updater.endpoints.front());
    settings.pubkey = std::string(config.updater.pubkey);
    settings.current_version = std::string(config.version);
    settings.https.ca_file = std::string(config.updater.ca_file);
    // Read now, while the path still names this program: after an install
    // it names the new one.
    settings.program = running_program();
    return settings;
}

UpdateInstaller::UpdateInstaller(UpdaterSettings settings, MinisignKey key, SemanticVersion current)
    : m_settings(std::move(settings))
    , m_key(key)
    , m_current(std::move(current))
{
}

// Fails when the endpoint or key is empty, the endpoint is not https with the manifest path, the
// key does not decode, or the build's version does not parse.
webshell::Result<UpdateInstaller> UpdateInstaller::configured(const UpdaterSettings& settings)
{
    if (settings.endpoint.empty() || settings.pubkey.empty())
        return webshell::fail("this build has no update endpoint and public key");
    if (!is_https_url(settings.endpoint) || !has_manifest_path(settings.endpoint))
        return webshell::fail("the update endpoint is not an https URL ending in /hypervisor/latest.json");
    auto key = MinisignKey::from_base64_file(settings.pubkey);
    if (!key)
        return std::unexpected(key.error());
    auto current = SemanticVersion::parse(settings.current_version);
    if (!current)
        return webshell::fail("the running version " + current.error().text);
    return UpdateInstaller(settings, *key, std::move(*current));
}

webshell::Result<std::optional<Update>> UpdateInstaller::check(std::stop_token stop) const
{
    auto text = https_get(m_settings.endpoint, UpdateManifest::kMaxBytes, m_settings.https, stop);
    if (!text)
        return std::unexpected(text.error());
    auto manifest = UpdateManifest::parse(*text, m_settings.machine);
    if (!manifest)
        return std::unexpected(manifest.error());
    // An equal or older offered version counts as no update, so a feed offering 4.4.0 to a running
    // 4.4.0 yields an empty optional, not a failure.
    if (manifest->version <= m_current)
        return std::optional<Update> {};
    return std::optional<Update>(Update { std::move(manifest->version), std::move(manifest->released), std::move(manifest->notes), std::move(manifest->package) });
}

webshell::Result<DownloadedUpdate> UpdateInstaller::download_and_verify(const Update& update, std::stop_token stop) const
{
    // Refused before the download, which may be large: the install would
    // refuse it anyway.
    if (!m_settings.program.empty() && installed_by_package(m_settings.program))
        return webshell::fail(std::string(kManagedBySystemText));
    // The manifest's size serves both as the download's limit and as its expected length.
    auto package = https_get(update.package.url, update.package.size, m_settings.https, stop);
    if (!package)
        return std::unexpected(package.error());
    // A short body, e.g. 1000 of 4096 bytes, is refused before the signature is checked.
    if (package->size() != update.package.size)
        return webshell::fail("The update download was cut short (" + std::to_string(package->size()) + " of " + std::to_string(update.package.size) + " bytes)");
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package->data()), package->size());
    // The signature is checked over the exact downloaded bytes before anything is unpacked from
    // them.
    if (auto verified = verify_minisign(m_key, update.package.minisig, bytes); !verified)
        return std::unexpected(verified.error());
    auto program = program_from_package(bytes);
    if (!program)
        return std::unexpected(program.error());
    return DownloadedUpdate { update.version, std::move(*program) };
}

webshell::Status UpdateInstaller::install(const DownloadedUpdate& update) const
{
    if (m_settings.program.empty())
        return webshell::fail("Could not find the running program");
    return install_program(update.program, m_settings.program, update.version);
}

}
