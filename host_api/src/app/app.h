#pragma once

#include "cli/options.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace vellmoor::assets {
class AssetTable;
}

namespace vellmoor::host_api {

class VmService;

// The whole service assembled from the command line: libvirt (or the
// demo's in-process test driver), the stores in the state directory, the
// endpoint table, the background refresh and sampling, and the server.
class App {
public:
    static std::expected<std::unique_ptr<App>, std::string> create(const Options&, const assets::AssetTable&);
    ~App();

    std::uint16_t port() const;
    // "listening on http://127.0.0.1:8765 (libvirt qemu:///system, state /...)"
    std::string start_line() const;
    // Serves until stop() or, with `handle_signals`, SIGINT/SIGTERM.
    void run(bool handle_signals);
    void stop();

    VmService& vms();

    struct Parts;

private:
    explicit App(std::unique_ptr<Parts>);
    std::unique_ptr<Parts> m_parts;
};

}
