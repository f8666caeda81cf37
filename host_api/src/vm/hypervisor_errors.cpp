#include "vm/hypervisor_errors.h"

#include <string>

namespace vellmoor::host_api {

ApiError to_api_error(const HypervisorError& e, std::string_view name)
{
    switch (e.kind) {
    case HypervisorError::Kind::NoDomain:
        return { 404, name.empty() ? e.message : "no VM named " + std::string(name) };
    case HypervisorError::Kind::NoSnapshot: return { 404, e.message };
    case HypervisorError::Kind::WrongState: return { 409, e.message };
    case HypervisorError::Kind::AlreadyExists: return { 409, e.message };
    case HypervisorError::Kind::Unsupported: return { 501, "not supported by this host: " + e.message };
    case HypervisorError::Kind::InvalidArgument: return { 400, e.message };
    case HypervisorError::Kind::Unavailable: return { 503, "libvirt is not reachable: " + e.message };
    case HypervisorError::Kind::Failed: break;
    }
    return { 500, "libvirt: " + e.message };
}

}
