#include "telemetry/log_store_client.h"

#include "sandbox/utc_time.h"
#include "telemetry/telemetry_health.h"

#include <algorithm>
#include <chrono>

namespace vellmoor::host_api {

namespace {

constexpr std::chrono::milliseconds kTimeout { 3'000 };
constexpr long long kStreamingWithin = 300;

std::optional<long long> unix_time(const nlohmann::json& t)
{
    if (t.is_number())
        return static_cast<long long>(t.get<double>());
    if (!t.is_string())
        return std::nullopt;
    // "2026-01-02T03:04:05.123Z" and "2026-01-02T03:04:05Z" alike.
    std::string text = t.get<std::string>();
    if (text.size() > 20 && text[19] == '.' && text.back() == 'Z')
        text = text.substr(0, 19) + "Z";
    return parse_utc_text(text);
}

class LogStoreClient final : public LogStore {
public:
    LogStoreClient(LogStoreConfig config, std::function<long long()> now, ControlServerTransport transport)
        : m_config(std::move(config))
        , m_now(std::move(now))
        , m_transport(std::move(transport))
    {
        while (!m_config.url.empty() && m_config.url.back() == '/')
            m_config.url.pop_back();
    }

    nlohmann::json health() override
    {
        TelemetryReadings r;
        r.expected = m_config.collectors;
        r.disk_alarm_pct = m_config.disk_alarm_pct;
        if (m_config.url.empty())
            return telemetry_health(r);
        auto up = m_transport({ "GET", m_config.url + "/health", {}, nullptr, kTimeout });
        r.store_up = up && up->status == 200;
        if (!r.store_up)
            return telemetry_health(r);
        const long long now = m_now();
        auto hits = get_hits(now - kStreamingWithin, now, kStreamingWithin, "host");
        if (hits) {
            auto counts = bucket_hits(*hits, "host", { now - kStreamingWithin }, kStreamingWithin + 1);
            for (auto& [host, points] : counts.items())
                if (!points.empty() && points[0][1].get<long long>() > 0)
                    r.streaming.push_back(host);
        }
        return telemetry_health(r);
    }

    ApiResult<nlohmann::json> series(const SeriesWindow& window) override
    {
        if (m_config.url.empty())
            return api_error(503, "no log store is configured");
        const long long now = m_now();
        auto starts = bucket_starts(window, now);
        if (starts.empty())
            return nlohmann::json { { "series", nlohmann::json::object() } };
        auto hits = get_hits(starts.front(), now, window.step_sec, "kind");
        if (!hits)
            return api_error(502, "the log store did not answer: " + hits.error());
        auto counted = bucket_hits(*hits, "kind", starts, window.step_sec);
        nlohmann::json series = nlohmann::json::object();
        for (const char* kind : kSeriesKinds)
            series[kind] = counted.contains(kind) ? counted[kind] : nlohmann::json::array();
        return nlohmann::json { { "series", std::move(series) }, { "window_sec", window.window_sec }, { "step_sec", window.step_sec } };
    }

private:
    std::expected<nlohmann::json, std::string> get_hits(long long start, long long end, long long step, const char* field)
    {
        std::string url = m_config.url + "/select/logsql/hits?query=*&start=" + std::to_string(start) + "&end=" + std::to_string(end)
            + "&step=" + std::to_string(step) + "s&field=" + field;
        auto reply = m_transport({ "GET", url, {}, nullptr, kTimeout });
        if (!reply)
            return std::unexpected(reply.error());
        if (reply->status != 200)
            return std::unexpected("status " + std::to_string(reply->status));
        auto j = nlohmann::json::parse(reply->body, nullptr, false);
        if (!j.is_object())
            return std::unexpected(std::string("an answer that is not JSON"));
        return j;
    }

    LogStoreConfig m_config;
    std::function<long long()> m_now;
    ControlServerTransport m_transport;
};

}

nlohmann::json bucket_hits(const nlohmann::json& answer, const std::string& field, const std::vector<long long>& starts, long long step)
{
    nlohmann::json out = nlohmann::json::object();
    auto hits = answer.is_object() ? answer.find("hits") : answer.end();
    if (hits == answer.end() || !hits->is_array() || starts.empty() || step <= 0)
        return out;
    for (auto& hit : *hits) {
        if (!hit.is_object())
            continue;
        auto fields = hit.find("fields");
        auto ts = hit.find("timestamps");
        auto values = hit.find("values");
        if (fields == hit.end() || !fields->is_object() || ts == hit.end() || !ts->is_array() || values == hit.end() || !values->is_array())
            continue;
        auto name = fields->find(field);
        if (name == fields->end() || !name->is_string())
            continue;
        std::vector<long long> sums(starts.size(), 0);
        for (std::size_t i = 0; i < ts->size() && i < values->size(); ++i) {
            auto t = unix_time((*ts)[i]);
            const auto& v = (*values)[i];
            if (!t || !v.is_number() || *t < starts.front() || *t >= starts.back() + step)
                continue;
            std::size_t at = static_cast<std::size_t>((*t - starts.front()) / step);
            sums[std::min(at, sums.size() - 1)] += static_cast<long long>(v.get<double>());
        }
        auto& points = out[name->get<std::string>()];
        if (points.is_null())
            for (std::size_t i = 0; i < starts.size(); ++i)
                points.push_back({ starts[i], sums[i] });
        else
            for (std::size_t i = 0; i < starts.size(); ++i)
                points[i][1] = points[i][1].get<long long>() + sums[i];
    }
    return out;
}

std::unique_ptr<LogStore> make_log_store_client(LogStoreConfig config, std::function<long long()> now, ControlServerTransport transport)
{
    return std::make_unique<LogStoreClient>(std::move(config), std::move(now), std::move(transport));
}

}
