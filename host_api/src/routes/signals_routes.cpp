#include "routes/routes.h"

#include "sandbox/device_inventory.h"
#include "sandbox/sandbox_store.h"
#include "sandbox/sandbox_time.h"

namespace vellmoor::host_api {

void register_signals_routes(Router& r, Services& s)
{
    // The Signals appliance's collector database, from the sandbox until
    // its agent answers.
    r.add("GET", "/api/cyber/device-inventory", "Signals' rolling device inventory: namespaces, runs, devices, observations", [&s](const RouteContext&) {
        return json_response(200, inventory_answer(advanced(s.sandbox, "device_inventory", advance_inventory, s.now())));
    });
}

}
