#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

// What is left of a saved demo fleet that libvirt refused to load.
struct SalvagedNode {
    std::string text;
    int domains_kept = 0;
    int domains_total = 0;
    // What had to go: "scratch-vm" (the domain), or "scratch-vm's
    // snapshots" (the domain stays without them).
    std::vector<std::string> left_out;
};

// The largest part of a node description that `accepted` takes, domain by
// domain: each domain as saved, else without its snapshots, else not at
// all. Nothing when the text is not XML or even the rest is refused (a
// clash between domains, a broken network). `accepted` asks libvirt; tests
// give a stand-in.
std::optional<SalvagedNode> salvage_demo_node(std::string_view text, const std::function<bool(const std::string&)>& accepted);

}
