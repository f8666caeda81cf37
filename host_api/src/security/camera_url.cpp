/*
 * Checks a camera URL against its type and splits the login out of the address. Both public
 * functions find the authority the same way, through authority_of: the text between "://" and the
 * first "/", "?" or "#". In that text, everything up to the last "@" is treated as user
 * information.
 */
#include "security/camera_url.h"

#include "core/text_rules.h"

namespace vellmoor::host_api {

namespace {

// With no "://" this returns empty and leaves *start untouched. Otherwise *start is the offset
// just after "://", which split_camera_url needs to splice the URL back together.
std::string_view authority_of(std::string_view url, std::size_t* start)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    *start = scheme_end + 3;
    auto end = url.find_first_of("/?#", *start);
    return url.substr(*start, end == std::string_view::npos ? std::string_view::npos : end - *start);
}

}

ApiResult<CameraUrl> split_camera_url(std::string_view type, std::string_view url)
{
    if (url.empty())
        return api_error(400, "url is required for this camera type");
    if (url.size() > 512)
        return api_error(400, "url is longer than 512 characters");
    if (auto problem = text_problem(url, LineBreaks::Refused))
        return api_error(400, "url " + *problem);
    if (url.find_first_of(" \t") != std::string_view::npos)
        return api_error(400, "url must not hold blanks");
    bool scheme_ok = type == "rtsp" ? (url.starts_with("rtsp://") || url.starts_with("rtsps://"))
                                    : (url.starts_with("http://") || url.starts_with("https://"));
    if (!scheme_ok)
        return api_error(400, type == "rtsp" ? "url must start with rtsp:// or rtsps://" : "url must start with http:// or https://");

    std::size_t start = 0;
    std::string_view authority = authority_of(url, &start);
    CameraUrl out;
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        auto colon = info.find(':');
        out.username = std::string(info.substr(0, colon));
        if (colon != std::string_view::npos)
            out.password = std::string(info.substr(colon + 1));
        authority.remove_prefix(at + 1);
        out.url = std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
    } else {
        out.url = std::string(url);
    }
    if (authority.empty())
        return api_error(400, "url has no host");
    return out;
}

std::string url_host_part(std::string_view url)
{
    std::size_t start = 0;
    std::string_view authority = authority_of(url, &start);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        // An IPv6 literal such as "[fe80::1]:554" yields "fe80::1"; a bracket that is never closed
        // yields empty.
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}
