/*
 * FakeControlServer answers the REST shapes of a mesh control server from three public JSON
 * arrays, serving them on a FixtureHttpServer. The health route answers without a key. Every other
 * request goes to answer(), which first checks for the exact bearer header and then, under the
 * mutex, picks a handler by method and a full-path regex. Lists are read from users, nodes and
 * keys. Creating, expiring, renaming and deleting change those same arrays, so a later list shows
 * the change. Tests can read requests() to see what the client sent and can edit the public arrays
 * directly.
 */
#pragma once

#include "fixture_http_server.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <regex>
#include <string>

namespace vellmoor::host_api::testing {

// A mesh control server for the client's tests: the REST API's shapes
// (version 1: users, nodes, pre-auth keys, rename, delete, expire) over a
// few records in memory, its error answers ({"code", "message"} with the
// HTTP status; a plain "Unauthorized" for a wrong key) and its health check.
class FakeControlServer {
public:
    explicit FakeControlServer(std::string api_key)
        : m_api_key(std::move(api_key))
    {
        // Health is registered without a key check, so a client can probe it before it is
        // unlocked.
        m_http.on("/health", [](auto& c, auto&) { c.send(FixtureHttpServer::reply(200, R"({"status":"pass"})")); });
        // Every other path, known or not, goes through answer(), which checks the key first.
        m_http.on_any([this](auto& c, auto& r) { c.send(answer(r)); });
    }

    std::string url() const { return m_http.url(""); }
    std::vector<FixtureHttpServer::Request> requests() const { return m_http.requests(); }

    nlohmann::json users = nlohmann::json::parse(R"([
        {"id": "1", "name": "ops", "email": "ops@example.net", "createdAt": "2025-01-01T00:00:00Z"},
        {"id": "2", "name": "edda", "displayName": "Edda"}])");
    // Node 7 has an empty givenName and the zero time as lastSeen. The client tests read these as
    // "use the machine name" and "never seen".
    nlohmann::json nodes = nlohmann::json::parse(R"([
        {"id": "1", "name": "host-1", "givenName": "ambrel-host", "online": true,
         "user": {"id": "1", "name": "ops", "email": "ops@example.net"},
         "ipAddresses": ["fd7a:115c:a1e0::1", "100.64.0.1"],
         "createdAt": "2025-02-03T04:05:06.789Z", "lastSeen": "2026-01-01T00:00:00Z",
         "forcedTags": ["tag:mesh-vms"], "validTags": ["tag:mesh-vms", "tag:server"]},
        {"id": "7", "name": "phone", "givenName": "", "online": false,
         "user": {"id": "2", "name": "edda"}, "ipAddresses": ["100.64.0.7"],
         "lastSeen": "0001-01-01T00:00:00Z"}])");
    // Key 1 is usable and reusable. Key 2 is used, key 3 expired in 2001, and key 4 has no
    // expiration. A client that lists only usable keys shows keys 1 and 4.
    nlohmann::json keys = nlohmann::json::parse(R"([
        {"id": "1", "user": {"id": "1", "name": "ops"}, "key": "aaaa1111", "reusable": true, "ephemeral": false, "used": false, "expiration": "2099-01-01T00:00:00Z"},
        {"id": "2", "user": {"id": "1", "name": "ops"}, "key": "bbbb2222", "reusable": false, "ephemeral": false, "used": true, "expiration": "2099-01-01T00:00:00Z"},
        {"id": "3", "user": {"id": "2", "name": "edda"}, "key": "cccc3333", "reusable": false, "ephemeral": true, "used": false, "expiration": "2001-01-01T00:00:00Z"},
        {"id": "4", "user": {"id": "2", "name": "edda"}, "key": "dddd4444", "reusable": false, "ephemeral": false, "used": false}])");

private:
    static std::string error(int status, const std::string& message)
    {
        // Errors carry the same status and JSON body shape for every refusal, with code 5 and an
        // empty details array; the client tests check only that the status and message are passed
        // on.
        return FixtureHttpServer::reply(status, nlohmann::json { { "code", 5 }, { "message", message }, { "details", nlohmann::json::array() } }.dump());
    }

    std::string answer(const FixtureHttpServer::Request& r)
    {
        // The header must appear byte for byte, with the CRLF around it and this exact
        // capitalization, so a missing or different key gets a plain-text 401 rather than the JSON
        // error shape.
        if (r.head.find("\r\nAuthorization: Bearer " + m_api_key + "\r\n") == std::string::npos)
            return FixtureHttpServer::reply(401, "Unauthorized");
        // The lock is taken after the key check and held until the answer is built, so two
        // requests never change the arrays at once.
        std::lock_guard lock(m_mutex);
        std::smatch m;
        auto ok = [](const nlohmann::json& body) { return FixtureHttpServer::reply(200, body.dump()); };
        if (r.method == "GET" && r.path == "/api/v1/user")
            return ok({ { "users", users } });
        if (r.method == "GET" && r.path == "/api/v1/node")
            return ok({ { "nodes", nodes } });
        // regex_match covers the whole path, query included, so only "?user=<digits>" matches.
        // User ids are compared as strings.
        if (r.method == "GET" && std::regex_match(r.path, m, std::regex(R"(/api/v1/preauthkey\?user=(\d+))"))) {
            nlohmann::json mine = nlohmann::json::array();
            for (auto& k : keys)
                if (k["user"]["id"] == m[1].str())
                    mine.push_back(k);
            return ok({ { "preAuthKeys", mine } });
        }
        // An empty body is treated as {}. Invalid JSON does not throw here.
        auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
        if (r.method == "POST" && r.path == "/api/v1/preauthkey") {
            // The user is matched on the string "user" field, so a client must send the id as a
            // string, as the client test checks with "2".
            for (auto& u : users)
                if (u["id"] == body.value("user", "")) {
                    // The new id and key come from the current count: with the four seeded keys,
                    // the first new key is id 5 with key "new5key", and the next is id 6.
                    nlohmann::json k { { "id", std::to_string(keys.size() + 1) }, { "user", { { "id", u["id"] }, { "name", u["name"] } } },
                        { "key", "new" + std::to_string(keys.size() + 1) + "key" }, { "reusable", body.value("reusable", false) },
                        { "ephemeral", body.value("ephemeral", false) }, { "used", false } };
                    // Without an expiration in the request the key gets none and reads as never
                    // expiring.
                    if (body.contains("expiration"))
                        k["expiration"] = body["expiration"];
                    keys.push_back(k);
                    return ok({ { "preAuthKey", k } });
                }
            return error(404, "user not found");
        }
        if (r.method == "POST" && r.path == "/api/v1/preauthkey/expire") {
            for (auto& k : keys)
                if (k["user"]["id"] == body.value("user", "") && k["key"] == body.value("key", "")) {
                    // Expiring moves the time into the past rather than removing the key, so the
                    // key stays in the list and a client that hides expired keys drops it.
                    k["expiration"] = "2000-01-01T00:00:00Z";
                    return ok(nlohmann::json::object());
                }
            return error(404, "AuthKey not found");
        }
        if (r.method == "POST" && std::regex_match(r.path, m, std::regex(R"(/api/v1/node/(\d+)/rename/([^/]+))"))) {
            for (auto& n : nodes)
                if (n["id"] == m[1].str()) {
                    // The new name is stored exactly as taken from the path, with no decoding.
                    n["givenName"] = m[2].str();
                    return ok({ { "node", n } });
                }
            return error(404, "node not found");
        }
        if (r.method == "DELETE" && std::regex_match(r.path, m, std::regex(R"(/api/v1/node/(\d+))"))) {
            for (auto it = nodes.begin(); it != nodes.end(); ++it)
                if ((*it)["id"] == m[1].str()) {
                    // The loop returns right after the erase, so the invalidated iterator is never
                    // used again.
                    nodes.erase(it);
                    return ok(nlohmann::json::object());
                }
            return error(404, "node not found");
        }
        return error(404, "Not Found");
    }

    std::string m_api_key;
    std::mutex m_mutex; // guards the records while a request changes them
    // Declared last, the HTTP server is destroyed first, before the key and mutex its handlers
    // use.
    FixtureHttpServer m_http;
};

}
