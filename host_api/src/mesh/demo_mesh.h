#pragma once

#include "mesh/mesh_provider.h"

#include <functional>
#include <memory>
#include <string_view>

namespace vellmoor::host_api {

class SandboxStore;

// The demo's mesh: the same answers as a control server, over state seeded
// from the bundled data and kept in `store` (key "mesh"), so that every
// control of the Networking page works. It starts locked in each run, like
// the real one, and unlocks without asking anyone.
std::unique_ptr<MeshProvider> make_demo_mesh(SandboxStore& store, std::function<long long()> now);

// The bundled seed for the demo mesh's store.
std::string_view mesh_seed();

}
