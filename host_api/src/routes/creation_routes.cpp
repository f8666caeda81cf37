#include "routes/routes.h"

#include "core/json_body.h"
#include "vm/vm_service.h"

#include <type_traits>

namespace vellmoor::host_api {

namespace {

// A required field of the right type, or the 400 to send. An empty text
// counts as missing.
template<typename T, typename Read>
std::expected<T, Response> required(const nlohmann::json& body, const char* key, Read read)
{
    auto value = read(body, key);
    if (!value)
        return std::unexpected(value.error());
    bool empty = false;
    if constexpr (std::is_same_v<T, std::string>)
        empty = *value && (*value)->empty();
    if (!*value || empty)
        return std::unexpected(error_response(400, std::string(key) + " is required"));
    return static_cast<T>(**value);
}

}

void register_creation_routes(Router& r, Services& s)
{
    VmProvisioning& provisioning = s.vms.provisioning;

    r.add("GET", "/api/templates", "Operating system templates to clone from", [&provisioning](const RouteContext&) { return reply(provisioning.templates()); });

    r.add("POST", "/api/clones", "Clone a template: source, name, username, password, ram_mb, vcpus, role", [&provisioning](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        CloneRequest req;
        auto source = required<std::string>(*body, "source", string_field);
        auto name = required<std::string>(*body, "name", string_field);
        auto username = required<std::string>(*body, "username", string_field);
        auto password = required<std::string>(*body, "password", string_field);
        auto ram = required<long long>(*body, "ram_mb", integer_field);
        auto vcpus = required<long long>(*body, "vcpus", integer_field);
        auto role = string_field(*body, "role");
        for (auto* failed : { &source, &name, &username, &password })
            if (!*failed)
                return failed->error();
        if (!ram)
            return ram.error();
        if (!vcpus)
            return vcpus.error();
        if (!role)
            return role.error();
        req.source = *source;
        req.name = *name;
        req.username = *username;
        req.password = *password;
        req.ram_mb = *ram;
        req.vcpus = static_cast<int>(std::clamp<long long>(*vcpus, -1, 100000));
        req.role = role->value_or("");
        return reply(provisioning.clone(req), 201);
    });

    r.add("POST", "/api/vms/import", "Define a VM from a disk image on this host: name, image_path, ram_mb, vcpus, osinfo, title, description",
        [&provisioning](const RouteContext& c) {
            auto body = json_object_body(c.request);
            if (!body)
                return body.error();
            ImportRequest req;
            auto name = required<std::string>(*body, "name", string_field);
            auto path = required<std::string>(*body, "image_path", string_field);
            auto ram = required<long long>(*body, "ram_mb", integer_field);
            auto vcpus = required<long long>(*body, "vcpus", integer_field);
            auto osinfo = string_field(*body, "osinfo");
            auto title = string_field(*body, "title");
            auto description = string_field(*body, "description");
            if (!name)
                return name.error();
            if (!path)
                return path.error();
            if (!ram)
                return ram.error();
            if (!vcpus)
                return vcpus.error();
            for (auto* optional : { &osinfo, &title, &description })
                if (!*optional)
                    return optional->error();
            req.name = *name;
            req.image_path = *path;
            req.ram_mb = *ram;
            req.vcpus = static_cast<int>(std::clamp<long long>(*vcpus, -1, 100000));
            req.osinfo = osinfo->value_or("generic");
            req.title = title->value_or("");
            req.description = description->value_or("");
            return reply(provisioning.import_image(req), 201);
        });
}

}
