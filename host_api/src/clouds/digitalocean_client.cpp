/*
 * Talks to the DigitalOcean v2 API through https_get, sending the token only in an Authorization
 * header. check_token maps the replies to a TokenCheck, or to a TokenProblem whose kind tells a
 * rejected token from an unreachable provider. instances pages through the droplet list and turns
 * each droplet into a fleet record with droplet_record.
 */
#include "clouds/digitalocean_client.h"

#include "clouds/cloud_rules.h"

namespace vellmoor::host_api {

namespace {

// At most this many pages of 200 droplets are read per refresh.
constexpr int kMaxPages = 5;

// Parses without exceptions; a body that is not JSON, or lacks a non-empty string "message", gives
// the fallback.
std::string api_message(const std::string& body, std::string fallback)
{
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object())
        if (auto m = j.find("message"); m != j.end() && m->is_string() && !m->get<std::string>().empty())
            return m->get<std::string>();
    return fallback;
}

// Both 401 and 403 mean the token itself is refused, not that the provider is down.
bool refused(long status) { return status == 401 || status == 403; }

}

DigitalOceanClient::DigitalOceanClient()
    : DigitalOceanClient(Endpoint {})
{
}

DigitalOceanClient::DigitalOceanClient(Endpoint endpoint)
    : m_endpoint(std::move(endpoint))
{
}

std::expected<HttpsReply, std::string> DigitalOceanClient::get(const std::string& path, std::string_view token) const
{
    // The token only ever travels in this header, which no error text names.
    std::vector<std::string> headers { "Authorization: Bearer " + std::string(token), "Accept: application/json" };
    auto reply = https_get(m_endpoint.base_url + path, headers, m_endpoint.limits, m_endpoint.ca_file);
    // The header string that holds the token goes to wipe as soon as the reply is in, before the
    // reply is returned.
    wipe(headers.front());
    return reply;
}

std::expected<TokenCheck, TokenProblem> DigitalOceanClient::check_token(const std::string& token)
{
    // A malformed token is rejected locally, without any request.
    if (auto problem = token_problem(token))
        return std::unexpected(TokenProblem { TokenProblemKind::Rejected, *problem });
    auto account = get("/v2/account", token);
    if (!account)
        return std::unexpected(TokenProblem { TokenProblemKind::Unreachable, "DigitalOcean did not answer: " + account.error() });
    if (refused(account->status))
        return std::unexpected(TokenProblem { TokenProblemKind::Rejected, api_message(account->body, "unauthorized") });
    // Any other non-200 status, such as 500, counts as an unreachable provider, not as a bad
    // token.
    if (account->status != 200)
        return std::unexpected(TokenProblem { TokenProblemKind::Unreachable, "DigitalOcean answered " + std::to_string(account->status) });
    TokenCheck check;
    auto body = nlohmann::json::parse(account->body, nullptr, false);
    if (body.is_object() && body.contains("account") && body["account"].is_object()) {
        const auto& a = body["account"];
        if (auto email = a.find("email"); email != a.end() && email->is_string())
            check.email = email->get<std::string>();
    }
    // A token may read the account but not the droplets (a scoped token);
    // it is still good, and says so with the count it can see.
    auto droplets = get("/v2/droplets?per_page=1", token);
    if (droplets && droplets->status == 200) {
        auto list = nlohmann::json::parse(droplets->body, nullptr, false);
        if (list.is_object() && list.contains("meta") && list["meta"].is_object()) {
            const auto& meta = list["meta"];
            if (auto total = meta.find("total"); total != meta.end() && total->is_number_integer())
                check.droplets = total->get<long long>();
        }
    }
    return check;
}

std::expected<std::vector<CloudInstance>, std::string> DigitalOceanClient::instances(const CloudAccount& account, const Secret* token)
{
    if (!token)
        return std::unexpected("no token for " + account.label + " in the keyring");
    std::vector<CloudInstance> out;
    // Reads pages of 200 until a short page: 450 droplets read pages 1, 2 and 3 (50 droplets) and
    // stop. A failure on any page discards what earlier pages gave.
    for (int page = 1; page <= kMaxPages; ++page) {
        auto reply = get("/v2/droplets?per_page=200&page=" + std::to_string(page), token->reveal());
        if (!reply)
            return std::unexpected("DigitalOcean did not answer: " + reply.error());
        if (refused(reply->status))
            return std::unexpected("DigitalOcean refused the token: " + api_message(reply->body, "unauthorized"));
        if (reply->status != 200)
            return std::unexpected("DigitalOcean answered " + std::to_string(reply->status));
        auto body = nlohmann::json::parse(reply->body, nullptr, false);
        if (!body.is_object() || !body.contains("droplets") || !body["droplets"].is_array())
            return std::unexpected("DigitalOcean's answer has no droplet list");
        const auto& droplets = body["droplets"];
        for (const auto& d : droplets)
            if (d.is_object())
                out.push_back(CloudInstance { droplet_record(d, account.label), std::nullopt, false });
        if (droplets.size() < 200)
            break;
    }
    return out;
}

}
