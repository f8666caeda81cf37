#pragma once

#include "console/console_backend.h"

#include <atomic>
#include <thread>

namespace vellmoor::host_api {

class Hypervisor;
class VmInventory;

// Runs libvirt's event loop, which stream callbacks need. It must be
// registered before the first connection is opened.
class LibvirtEventLoop {
public:
    LibvirtEventLoop();
    ~LibvirtEventLoop();

    static bool register_default();

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Bridges a domain's serial console: virDomainOpenConsole into a
// non-blocking libvirt stream, read on readiness callbacks.
class LibvirtConsoleBackend final : public ConsoleBackend {
public:
    LibvirtConsoleBackend(Hypervisor&, VmInventory&);
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) override;

private:
    Hypervisor& m_hv;
    VmInventory& m_inventory;
};

}
