#pragma once

#include "core/access_policy.h"
#include "core/router.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace vellmoor::assets {
class AssetTable;
}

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

private:
    Response route(const Request&) const;
    Response serve_static(const Request&) const;

    AccessPolicy m_policy;
    const Router& m_router;
    const assets::AssetTable& m_assets;

    // Decompressed console files, kept because the table never changes and
    // decompressing a bundle on every request costs more than the memory.
    mutable std::mutex m_cache_mutex;
    mutable std::map<std::string, std::shared_ptr<const Response>, std::less<>> m_static_cache;
};

}
