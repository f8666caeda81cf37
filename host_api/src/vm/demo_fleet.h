#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

class Hypervisor;

// The demo runs libvirt's in-process test driver on a node description:
// the bundled one on the first start, afterwards the one the demo saved,
// so that demo changes survive restarts like a real host's do.
struct DemoNode {
    std::filesystem::path file;
    std::string uri; // "test:///<file>"
    std::set<std::string> autostart;
};

inline constexpr std::string_view kDemoNodeFileName = "demo-node.xml";

// Replaces "@NOW-<seconds>@" with now minus seconds.
std::string expand_demo_times(std::string_view text, long long now);

std::expected<DemoNode, std::string> prepare_demo_node(const std::filesystem::path& state_dir, long long now);

// The test driver keeps no autostart flags in its node description; the
// demo keeps them in an element of its own.
std::set<std::string> demo_autostart_names(std::string_view node_xml);

// Adds running domains "bench-0001" ... for load tests.
std::expected<void, std::string> add_generated_domains(Hypervisor&, int count);

}
