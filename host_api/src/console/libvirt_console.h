#pragma once

#include "console/console_backend.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

struct LibvirtConsoleState;

// Bridges a domain's serial console: virDomainOpenConsole into a
// non-blocking libvirt stream, read on readiness callbacks. When libvirt
// goes away (its daemon stops or stops answering), every console of that
// connection is closed at once, so that nobody types into a dead line.
class LibvirtConsoleBackend final : public ConsoleBackend {
public:
    LibvirtConsoleBackend(Hypervisor&, VmInventory&);
    ~LibvirtConsoleBackend() override;
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) override;

private:
    void connection_lost(const std::string& uri);

    Hypervisor& m_hv;
    VmInventory& m_inventory;
    std::uint64_t m_listener = 0;
    std::mutex m_mutex; // guards m_consoles
    std::multimap<std::string, std::weak_ptr<LibvirtConsoleState>> m_consoles; // by connection URI
};

}
