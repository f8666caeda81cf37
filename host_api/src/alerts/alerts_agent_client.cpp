/*
 * Implements AlertsAgent over HTTP against a base URL, sending every request through the injected
 * transport with a three-second limit. The read calls go through get, which folds an empty URL,
 * transport errors, any status but 200 and unparseable bodies into one error; catalog and devices
 * then answer empty lists marked unavailable, and health a red dot. Successful answers are cut
 * down by the alert_records helpers. subscribe posts the device's whole new list and maps the
 * agent's status onto the console's own error codes.
 */
#include "alerts/alerts_agent_client.h"

#include "alerts/alert_records.h"

#include <chrono>

namespace vellmoor::host_api {

namespace {

constexpr std::chrono::milliseconds kTimeout { 3'000 };

// An agent may answer a bare list or an object holding it.
nlohmann::json entries(const nlohmann::json& answer, const char* key)
{
    // Example: a bare array is returned as it is, {"catalog": [...]} yields the inner array, and
    // anything else an empty list.
    if (answer.is_array())
        return answer;
    if (answer.is_object())
        if (auto it = answer.find(key); it != answer.end() && it->is_array())
            return *it;
    return nlohmann::json::array();
}

class AlertsAgentClient final : public AlertsAgent {
public:
    AlertsAgentClient(std::string url, ControlServerTransport transport)
        : m_url(std::move(url))
        , m_transport(std::move(transport))
    {
        while (!m_url.empty() && m_url.back() == '/')
            m_url.pop_back();
    }

    nlohmann::json catalog() override
    {
        auto answer = get("/catalog");
        if (!answer)
            return { { "catalog", nlohmann::json::array() }, { "agent", "unavailable" } };
        return { { "catalog", alert_list(entries(*answer, "catalog"), alert_definition) }, { "agent", "ok" } };
    }

    nlohmann::json devices() override
    {
        auto answer = get("/devices");
        if (!answer)
            return { { "devices", nlohmann::json::array() }, { "agent", "unavailable" } };
        return { { "devices", alert_list(entries(*answer, "devices"), alert_device) }, { "agent", "ok" } };
    }

    nlohmann::json health() override
    {
        auto answer = get("/health");
        if (!answer)
            return { { "dot", "red" }, { "status", "agent unreachable" } };
        // A reachable agent whose answer lacks a recognised dot reads as amber with an empty
        // status; red is reported here only when the agent itself sends it.
        nlohmann::json out = { { "dot", "amber" }, { "status", "" } };
        if (answer->is_object()) {
            std::string dot = answer->value("dot", "");
            if (dot == "green" || dot == "amber" || dot == "red")
                out["dot"] = dot;
            if (auto status = answer->find("status"); status != answer->end() && status->is_string())
                out["status"] = *status;
        }
        return out;
    }

    ApiResult<nlohmann::json> subscribe(const SubscriptionChange& change) override
    {
        if (m_url.empty())
            return api_error(503, "no alerts agent is configured");
        nlohmann::json body = { { "device_id", change.device_id }, { "alert_ids", change.alert_ids } };
        auto reply = m_transport({ "POST", m_url + "/subscriptions", body.dump(), nullptr, kTimeout });
        if (!reply)
            return api_error(502, "the alerts agent did not answer: " + reply.error());
        // 404 is tested before the general range check so an unknown device is reported as such,
        // not as a refused change.
        if (reply->status == 404)
            return api_error(404, "no device \"" + change.device_id + "\" is registered");
        if (reply->status < 200 || reply->status >= 300)
            return api_error(502, "the alerts agent refused the change (status " + std::to_string(reply->status) + ")");
        // Parsing without exceptions yields a discarded value on bad JSON, which alert_device
        // turns into null.
        auto device = alert_device(nlohmann::json::parse(reply->body, nullptr, false));
        // When the reply holds no usable device, the answer is rebuilt from the request, so the
        // caller still sees the list it asked for.
        return device.is_null() ? nlohmann::json { { "device_id", change.device_id }, { "subscriptions", change.alert_ids } } : device;
    }

private:
    std::expected<nlohmann::json, std::string> get(const char* path)
    {
        if (m_url.empty())
            return std::unexpected(std::string("no alerts agent is configured"));
        auto reply = m_transport({ "GET", m_url + path, {}, nullptr, kTimeout });
        if (!reply)
            return std::unexpected(reply.error());
        if (reply->status != 200)
            return std::unexpected("status " + std::to_string(reply->status));
        auto j = nlohmann::json::parse(reply->body, nullptr, false);
        // Only a 200 with valid JSON succeeds; every failure is a short text that callers turn
        // into their fallback answers.
        if (j.is_discarded())
            return std::unexpected(std::string("an answer that is not JSON"));
        return j;
    }

    std::string m_url;
    ControlServerTransport m_transport;
};

}

std::unique_ptr<AlertsAgent> make_alerts_agent_client(std::string url, ControlServerTransport transport)
{
    return std::make_unique<AlertsAgentClient>(std::move(url), std::move(transport));
}

}
