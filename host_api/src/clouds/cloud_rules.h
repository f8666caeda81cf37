#pragma once

#include "clouds/cloud_provider.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// The rules of the clouds endpoints, apart from any provider or store.

// Nothing when the label is fine, else the sentence to answer with.
std::optional<std::string> label_problem(std::string_view label);
std::optional<std::string> token_problem(std::string_view token);
std::optional<std::string> ssh_user_problem(std::string_view user);
std::optional<std::string> ssh_key_path_problem(std::string_view path);

// Labels differ by more than case, so "Prod" and "prod" never both exist.
bool same_label(std::string_view a, std::string_view b);

// The state of an instance's resource logs on the cyber page: only a
// running instance that can be reached over SSH streams them.
std::string resource_log_state(const CloudInstance&, bool ssh_key_present);

// A DigitalOcean droplet of the API's v2 answer as a VM record of the fleet.
nlohmann::json droplet_record(const nlohmann::json& droplet, const std::string& account_label);

// What every cloud record carries that a provider does not say.
nlohmann::json cloud_record_defaults();

}
