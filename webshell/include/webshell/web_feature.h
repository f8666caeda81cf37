#pragma once

#include "webshell/bridge.h"

#include <functional>
#include <string_view>

namespace webshell {

// A browser feature that a page must be granted before it may use it.
enum class WebFeature {
    Notifications,
    Camera,
    Microphone,
    Geolocation,
    // Any other request the webview makes (pointer lock, storage access,
    // media keys, ...).
    Other,
};

// Decides a page's request for a feature, from the URL of the document
// the webview has committed. Without a check every request is denied.
using WebFeatureCheck = std::function<bool(WebFeature, PageOrigin, std::string_view page_url)>;

}
