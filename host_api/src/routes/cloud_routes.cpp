#include "routes/routes.h"

#include "clouds/cloud_service.h"
#include "core/json_body.h"
#include "vm/vm_service.h"

namespace vellmoor::host_api {

void register_cloud_routes(Router& r, Services& s)
{
    auto unconfigured = [] { return error_response(503, "public clouds are not configured"); };

    r.add("GET", "/api/clouds/health", "Public cloud accounts and their instances, for the header", [&s, unconfigured](const RouteContext&) {
        return s.clouds ? json_response(200, s.clouds->health_answer()) : unconfigured();
    });
    r.add("GET", "/api/clouds/accounts", "Public cloud accounts with their instance counts (never their tokens)", [&s, unconfigured](const RouteContext&) {
        return s.clouds ? json_response(200, s.clouds->accounts_answer()) : unconfigured();
    });
    r.add("GET", "/api/clouds/cyber", "Cloud instances under cyber monitoring: address, region, resource logs, tailnet, SSH", [&s, unconfigured](const RouteContext&) {
        return s.clouds ? json_response(200, s.clouds->cyber_answer()) : unconfigured();
    });

    r.add("POST", "/api/clouds/validate", "Check a DigitalOcean token: {\"token\"}", [&s, unconfigured](const RouteContext& c) {
        if (!s.clouds)
            return unconfigured();
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto token = string_field(*body, "token");
        if (!token)
            return token.error();
        if (!*token || (*token)->empty())
            return error_response(400, "token is required");
        return reply(s.clouds->validate(**token));
    });

    r.add("POST", "/api/clouds/accounts", "Add a DigitalOcean account: {\"label\", \"token\", \"ssh_user\"?, \"ssh_key\"?} (the token is checked first)",
        [&s, unconfigured](const RouteContext& c) {
            if (!s.clouds)
                return unconfigured();
            auto body = json_object_body(c.request);
            if (!body)
                return body.error();
            NewCloudAccount account;
            for (auto [key, target] : { std::pair { "label", &account.label }, std::pair { "token", &account.token } }) {
                auto value = string_field(*body, key);
                if (!value)
                    return value.error();
                *target = value->value_or("");
            }
            for (auto [key, target] : { std::pair { "ssh_user", &account.ssh_user }, std::pair { "ssh_key", &account.ssh_key } }) {
                auto value = string_field(*body, key);
                if (!value)
                    return value.error();
                if (*value && !(*value)->empty())
                    *target = **value;
            }
            auto added = s.clouds->add_account(account);
            if (added)
                (void)s.vms.inventory.refresh(); // the fleet shows the new instances at once
            return reply(added, 201);
        });

    r.add("DELETE", "/api/clouds/accounts/{label}", "Remove an account added here, with its token and SSH key", [&s, unconfigured](const RouteContext& c) {
        if (!s.clouds)
            return unconfigured();
        auto removed = s.clouds->remove_account(c.param("label"));
        if (removed)
            (void)s.vms.inventory.refresh();
        return reply(removed);
    });
}

}
