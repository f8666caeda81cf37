/*
 * Parses and validates the JSON update manifest the installer fetches, and supplies the URL and
 * machine checks it relies on. parse() requires a version that parses as a SemanticVersion,
 * accepts optional "released" and "notes" texts, and picks the package entry keyed by the given
 * machine name. That entry needs an https URL, a positive size within the package limit and a
 * non-empty signature. Each rejection becomes a failure with a readable message rather than an
 * exception.
 */
#include "vellmoor/updater/update_manifest.h"

#include <nlohmann/json.hpp>

#include <curl/curl.h>

#include <memory>
#include <regex>

namespace vellmoor::updater {

namespace {

using Json = nlohmann::json;

// A missing key is not an error and gives an empty optional; a present key holding anything but a
// string is.
webshell::Result<std::optional<std::string>> optional_text(const Json& manifest, const char* key)
{
    auto found = manifest.find(key);
    if (found == manifest.end())
        return std::optional<std::string> {};
    if (!found->is_string())
        return webshell::fail(std::string("The update manifest's \"") + key + "\" is not text");
    return std::optional<std::string>(found->get<std::string>());
}

// A member of an object, or null when it is missing (a const JSON object
// must not be indexed with a missing key).
const Json& member(const Json& object, const char* key)
{
    // Default-constructed, so it is JSON null and fails every is_string, is_object and is_number
    // check the callers make.
    static const Json missing;
    auto found = object.find(key);
    return found == object.end() ? missing : *found;
}

bool is_rfc3339(const std::string& text)
{
    // Checks the shape only, not the ranges: "2026-13-40T99:00:00Z" matches; both a Z suffix and
    // an offset such as +02:00 are accepted, and the whole text must match.
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");
    return std::regex_match(text, pattern);
}

}

// Chosen at compile time; a build for any other architecture does not compile.
std::string_view this_machine()
{
#if defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#else
#    error "no update packages are published for this machine"
#endif
}

bool is_https_url(std::string_view url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // Text that curl_url_set cannot parse as a URL counts as not https.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    // The scheme must be exactly https and the host non-empty; && stops at the first failed test,
    // so the host is read only for an https URL.
    bool https = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "https"
        && curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0';
    curl_free(scheme);
    curl_free(host);
    return https;
}

webshell::Result<UpdateManifest> UpdateManifest::parse(std::string_view text, std::string_view machine)
{
    // The size limit is tested before any JSON parsing.
    if (text.size() > kMaxBytes)
        return webshell::fail("The update manifest is larger than 64 KiB");
    // The third argument turns off exceptions: malformed text yields a discarded value, tested
    // next.
    Json manifest = Json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return webshell::fail("The update manifest is not a JSON object");

    const Json& version_text = member(manifest, "version");
    if (!version_text.is_string())
        return webshell::fail("The update manifest has no version");
    auto version = SemanticVersion::parse(version_text.get<std::string>());
    if (!version)
        return webshell::fail("The update manifest's version " + version.error().text);

    auto released = optional_text(manifest, "released");
    if (!released)
        return std::unexpected(released.error());
    // A missing release date is accepted; one that is present must have the RFC 3339 shape.
    if (*released && !is_rfc3339(**released))
        return webshell::fail("The update manifest's release date is not an RFC 3339 time");
    auto notes = optional_text(manifest, "notes");
    if (!notes)
        return std::unexpected(notes.error());

    const Json& packages = member(manifest, "packages");
    if (!packages.is_object())
        return webshell::fail("The update manifest lists no packages");
    // Only the entry for the requested machine is examined; entries for other machines are never
    // validated.
    auto entry = packages.find(std::string(machine));
    if (entry == packages.end())
        return webshell::fail("The update has no package for this machine (" + std::string(machine) + ")");
    if (!entry->is_object())
        return webshell::fail("The update manifest's package for " + std::string(machine) + " is not an object");

    UpdatePackage package;
    const Json& url = member(*entry, "url");
    if (!url.is_string() || !is_https_url(url.get<std::string>()))
        return webshell::fail("The update package's address is not an https URL");
    package.url = url.get<std::string>();
    const Json& size = member(*entry, "size");
    // is_number_unsigned excludes negative numbers and fractions such as 12.5, and zero is refused
    // separately.
    if (!size.is_number_unsigned() || size.get<std::uint64_t>() == 0)
        return webshell::fail("The update package's size is not a positive whole number");
    package.size = size.get<std::uint64_t>();
    // Together with the test above, only sizes from 1 to kMaxPackageBytes get through.
    if (package.size > kMaxPackageBytes)
        return webshell::fail("The update package is larger than 256 MiB");
    const Json& minisig = member(*entry, "minisig");
    if (!minisig.is_string() || minisig.get<std::string>().empty())
        return webshell::fail("The update package has no signature");
    package.minisig = minisig.get<std::string>();

    return UpdateManifest { std::move(*version), std::move(*released), std::move(*notes), std::move(package) };
}

}
