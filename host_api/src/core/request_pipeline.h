#pragma once

#include "core/access_policy.h"
#include "core/router.h"
#include "core/static_files.h"

#include <string>
#include <variant>

namespace vellmoor::host_api {

// The whole answer to one request, from the access rules through the API
// routes to the console's static files. A pure function of the request and
// the services behind the routes; the network side only carries bytes.
class RequestPipeline {
public:
    RequestPipeline(AccessPolicy, const Router&, const assets::AssetTable&);

    Response handle(const Request&) const;

    // A console socket may open: the VM name, or the refusal to send.
    std::variant<std::string, Response> accept_websocket(const Request&) const;

    const AccessPolicy& policy() const { return m_policy; }
    const StaticFiles& static_files() const { return m_static; }

private:
    Response route(const Request&) const;

    AccessPolicy m_policy;
    const Router& m_router;
    StaticFiles m_static;
};

}
