#pragma once

#include "mesh/control_server_http.h"
#include "mesh/mesh_provider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vellmoor::host_api {

class PasswordManagerCli;

struct MeshConfig {
    std::string url;           // the control server's base URL; empty: no mesh
    std::string endpoint;      // shown as a badge ("on-prem", "aws-failover")
    std::string admin_key_ref; // 1Password secret reference of the admin key
    nlohmann::json dns;        // the DNS and relay settings the console shows
    // For each exchange with the control server; a request worker waits no
    // longer than this for a server that does not answer.
    std::chrono::milliseconds timeout { 5'000 };
    ClientInstaller installer; // for the install command of a new device
};

// The mesh's control server through its REST API (version 1: users, nodes,
// pre-auth keys). The admin key is read from 1Password on unlock() and kept
// in memory for this run of the service only; a control server that refuses
// it drops it, so that the page asks for it again.
std::unique_ptr<MeshProvider> make_control_server_mesh(MeshConfig, std::shared_ptr<PasswordManagerCli>,
    ControlServerTransport = curl_control_server_transport, std::function<long long()> now = {});

}
