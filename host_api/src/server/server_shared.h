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
        , gate(l.connections)
        , io(std::make_unique<net::io_context>(l.io_threads))
        , acceptor(std::make_unique<net::ip::tcp::acceptor>(*io))
        , pool(static_cast<std::size_t>(l.worker_threads))
    {
    }

    // Sessions point at this object without owning it; it outlives them
    // because stopping the server destroys the io_context, and with it every
    // suspended session, while the rest is still in place.
    ServerLimits limits;
    ConnectionGate gate;
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<net::ip::tcp::acceptor> acceptor;
    net::thread_pool pool;
    std::vector<std::thread> io_threads;
    const RequestPipeline* pipeline = nullptr;
    ConsoleBackend* consoles = nullptr;
    std::atomic<bool> stopping { false };

    // Each live connection leaves a way to close it, so that shutdown can
    // end idle keep-alive connections and consoles at once, and the gate can
    // take a waiting connection's slot for a newcomer. Keyed by the gate's
    // id of the connection. A connection that becomes a console keeps its
    // entry and swaps the way to close it.
    std::mutex sessions_mutex; // guards closers
    std::map<ConnectionId, std::function<void()>> closers;
    std::atomic<int> live_sessions { 0 };

    void add_session(ConnectionId id, std::function<void()> closer)
    {
        std::lock_guard lock(sessions_mutex);
        closers.emplace(id, std::move(closer));
        ++live_sessions;
    }
    void replace_closer(ConnectionId id, std::function<void()> closer)
    {
        std::lock_guard lock(sessions_mutex);
        if (auto it = closers.find(id); it != closers.end())
            it->second = std::move(closer);
    }
    void remove_session(ConnectionId id)
    {
        std::lock_guard lock(sessions_mutex);
        closers.erase(id);
        --live_sessions;
    }
    // A session that has not registered yet finds out from the gate before
    // it reads anything.
    void close_session(ConnectionId id)
    {
        std::lock_guard lock(sessions_mutex);
        if (auto it = closers.find(id); it != closers.end())
            it->second();
    }
};

// A connection the gate admitted as `id`, whose slot the session gives back
// when it ends.
net::awaitable<void> run_http_session(net::ip::tcp::socket, ConnectionId id, Server::Shared*);
// A connection the gate turned away: told so, then closed.
net::awaitable<void> refuse_connection(net::ip::tcp::socket, Admission, Server::Shared*);
// Runs on the HTTP session's connection and registration (`session_id`).
net::awaitable<void> run_websocket_session(
    beast::tcp_stream, http::request<http::string_body>, std::string vm, ConnectionId session_id, Server::Shared*);

}
