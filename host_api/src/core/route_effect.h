#pragma once

namespace vellmoor::host_api {

// What answering a route does. Browsers let any page send a GET to any
// address (it only cannot read the answer), so a GET that makes the host do
// something, such as fetch a URL or run a program, must be held to the
// rules of a write: only the console's own pages may send it.
enum class RouteEffect {
    // Reads, and nothing a foreign page could abuse by sending it blind.
    Reads,
    // Acts on the host although its method is GET.
    Acts,
};

}
