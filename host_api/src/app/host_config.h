#pragma once

#include "mesh/control_server_mesh.h"
#include "secrets/password_manager_cli.h"
#include "telemetry/log_store_client.h"

#include <filesystem>
#include <string>

namespace vellmoor::host_api {

// The operator's settings of a real host ("host-api.json" in the config
// folder): which mesh control server to manage, where its admin key is, and
// which 1Password account and vault hold the credentials, where the log
// store and the alerts agent answer. Missing file: no
// mesh, the tool's default account and the vault "Vellmoor".
// The Security page's camera agent: its base URL (http or https, on
// loopback or the mesh); empty when none is configured.
struct SecurityAgentConfig {
    std::string agent_url;
};

struct HostConfig {
    MeshConfig mesh;
    SecurityAgentConfig security;
    PasswordManagerConfig password_manager;
    LogStoreConfig log_store;     // "telemetry": log_store_url, collectors, disk_alarm_pct
    std::string alerts_agent_url; // "alerts": agent_url
};

// A file that cannot be read as settings is logged and read as the
// defaults; a value that would be unsafe to use (a URL with a password in
// it, a reference that is not "op://...") is left out and logged.
HostConfig read_host_config(const std::filesystem::path&);

}
