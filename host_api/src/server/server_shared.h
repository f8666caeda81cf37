#pragma once

#include "server/server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vellmoor::host_api {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// State shared by the listener and every session.
struct Server::Shared {
    explicit Shared(ServerLimits l)
        : limits(l)
        , io(std::make_unique<net::io_context>(l.io_threads))
        , acceptor(std::make_unique<net::ip::tcp::acceptor>(*io))
        , pool(static_cast<std::size_t>(l.worker_threads))
    {
    }

    // Sessions point at this object without owning it; it outlives them
    // because stopping the server destroys the io_context, and with it every
    // suspended session, while the rest is still in place.
    ServerLimits limits;
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<net::ip::tcp::acceptor> acceptor;
    net::thread_pool pool;
    std::vector<std::thread> io_threads;
    const RequestPipeline* pipeline = nullptr;
    ConsoleBackend* consoles = nullptr;
    std::atomic<bool> stopping { false };

    // Each live session leaves a way to close it, so that shutdown can end
    // idle keep-alive connections and consoles at once.
    std::mutex sessions_mutex; // guards closers and next_id
    std::map<std::uint64_t, std::function<void()>> closers;
    std::uint64_t next_id = 0;
    std::atomic<int> live_sessions { 0 };

    std::uint64_t add_session(std::function<void()> closer)
    {
        std::lock_guard lock(sessions_mutex);
        closers.emplace(++next_id, std::move(closer));
        ++live_sessions;
        return next_id;
    }
    void remove_session(std::uint64_t id)
    {
        std::lock_guard lock(sessions_mutex);
        closers.erase(id);
        --live_sessions;
    }
};

net::awaitable<void> run_http_session(net::ip::tcp::socket, Server::Shared*);
net::awaitable<void> run_websocket_session(beast::tcp_stream, http::request<http::string_body>, std::string vm, Server::Shared*);

}
