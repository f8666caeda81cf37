#pragma once

#include "vm/vm_state.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vellmoor::host_api {

class Hypervisor;

// Writes the demo's in-process domains back to its node description after
// every change, so that a restart finds the fleet as the operator left it:
// definitions, run states, snapshots and autostart flags.
class DemoPersistence {
public:
    DemoPersistence(Hypervisor&, std::filesystem::path node_file);

    void save();

private:
    Hypervisor& m_hv;
    std::filesystem::path m_file;
    std::mutex m_mutex; // one save at a time
};

// The node description for the given domains; exposed for tests.
struct SavedDomain {
    std::string definition; // inactive XML
    VmState state = VmState::NoState;
    bool autostart = false;
    std::vector<std::pair<std::string, bool>> snapshots; // XML, is current
};
// `node_settings` are the node's own elements (its network, its size), as
// XML, kept as they are.
std::string demo_node_document(const std::vector<std::string>& node_settings, const std::vector<SavedDomain>&);

}
