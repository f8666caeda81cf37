#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

// Whether the host API answers, as the shell's loops and window helpers ask
// it: a TCP connect and nothing more.
namespace vellmoor::desktop {

// True when a TCP connection to `address`:`port` is established within
// `timeout`; the connection is closed at once and no bytes are sent.
bool tcp_reachable(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout);

// The host API's reachability: a TCP connect to its address and port
// within 1 s.
bool api_alive();

// How the window helpers probe the host API. Tests replace it.
using ApiProbe = std::function<bool()>;

}
