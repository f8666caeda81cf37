#pragma once

#include "server/connection_gate.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace vellmoor::host_api {

class RequestPipeline;
class ConsoleBackend;

struct ServerLimits {
    std::size_t body_limit = 1024 * 1024;
    std::size_t header_limit = 16 * 1024;
    std::size_t websocket_message_limit = 64 * 1024;
    // The whole request head, however it trickles in, and also how long an
    // idle keep-alive connection waits for its next request. A client that
    // sends a byte now and then must not keep its slot for long.
    std::chrono::seconds head_timeout { 10 };
    // The body, once the head is in.
    std::chrono::seconds read_timeout { 30 };
    std::chrono::seconds write_timeout { 60 };
    std::chrono::seconds shutdown_grace { 5 };
    ConnectionLimits connections;
    int io_threads = 2;
    int worker_threads = 4;
};

// The network side: HTTP/1.1 with keep-alive and WebSocket on Boost.Beast,
// one coroutine per connection. It carries bytes to the request pipeline
// (on a worker pool, because handlers may block on libvirt) and console
// frames to the console backend. Beast stays inside server/*.cpp.
// Blocks SIGINT and SIGTERM in the calling thread and every thread it
// starts later, so that Server::wait can take them synchronously.
void block_shutdown_signals();

class Server {
public:
    explicit Server(ServerLimits = {});
    ~Server();

    // Opens the listening socket; the answer is the bound port.
    std::expected<std::uint16_t, std::string> bind(const std::string& address, std::uint16_t port);
    // Starts accepting; the pipeline and backend must outlive the server.
    void start(const RequestPipeline&, ConsoleBackend&);
    // Graceful: no new connections, idle ones closed, requests in flight
    // answered (up to the grace period), consoles closed with "going away".
    void stop();
    // Blocks until stop() or, when `handle_signals`, SIGINT or SIGTERM ends
    // the server (those must have been blocked with
    // block_shutdown_signals() before any thread started).
    void wait(bool handle_signals);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}
