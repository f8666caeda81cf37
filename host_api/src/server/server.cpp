#include "server/server.h"

#include "core/log_line.h"
#include "server/server_shared.h"

#include <csignal>
#include <thread>
#include <vector>

namespace vellmoor::host_api {

namespace {

net::awaitable<void> accept_loop(Server::Shared* shared)
{
    while (!shared->stopping) {
        // Each connection gets its own strand. Kept out of the co_await
        // expression, where g++ 12 mishandles temporaries with destructors.
        auto strand = net::make_strand(*shared->io);
        auto [ec, socket] = co_await shared->acceptor->async_accept(strand, net::as_tuple(net::use_awaitable));
        if (ec) {
            if (shared->stopping || ec == net::error::operation_aborted)
                co_return;
            // Out of descriptors or similar: breathe, then go on.
            net::steady_timer pause(*shared->io, std::chrono::milliseconds(100));
            co_await pause.async_wait(net::as_tuple(net::use_awaitable));
            continue;
        }
        beast::error_code peer_ec;
        auto peer = socket.remote_endpoint(peer_ec);
        if (peer_ec)
            continue; // gone already
        socket.set_option(net::ip::tcp::no_delay(true), peer_ec);
        // Decided here, in the order connections arrive, so that a
        // connection is never let in ahead of one that came before it.
        ConnectionTicket ticket = shared->gate.admit_connection(peer.address().to_string());
        if (ticket.evicted)
            shared->close_session(*ticket.evicted);
        auto executor = socket.get_executor();
        if (ticket.admission == Admission::Admitted)
            net::co_spawn(executor, run_http_session(std::move(socket), ticket.id, shared), net::detached);
        else
            net::co_spawn(executor, refuse_connection(std::move(socket), ticket.admission, shared), net::detached);
    }
}

}

Server::Server(ServerLimits limits)
    : m_shared(std::make_shared<Shared>(limits))
{
}

Server::~Server()
{
    stop();
}

std::expected<std::uint16_t, std::string> Server::bind(const std::string& address, std::uint16_t port)
{
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec)
        return std::unexpected("bad listen address " + address + ": " + ec.message());
    net::ip::tcp::endpoint endpoint(ip, port);
    auto& acceptor = *m_shared->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return std::unexpected("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
    return acceptor.local_endpoint().port();
}

void Server::start(const RequestPipeline& pipeline, ConsoleBackend& consoles)
{
    m_shared->pipeline = &pipeline;
    m_shared->consoles = &consoles;
    net::co_spawn(*m_shared->io, accept_loop(m_shared.get()), net::detached);
    for (int i = 0; i < m_shared->limits.io_threads; ++i)
        m_shared->io_threads.emplace_back([shared = m_shared.get()] { shared->io->run(); });
}

void Server::stop()
{
    auto& shared = *m_shared;
    if (shared.stopping.exchange(true))
        return;
    net::post(*shared.io, [&shared] {
        beast::error_code ignored;
        shared.acceptor->close(ignored);
    });
    {
        std::lock_guard lock(shared.sessions_mutex);
        for (auto& [id, close] : shared.closers)
            close();
    }
    auto deadline = std::chrono::steady_clock::now() + shared.limits.shutdown_grace;
    while (shared.live_sessions > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shared.io->stop();
    for (auto& t : shared.io_threads)
        if (t.joinable())
            t.join();
    shared.io_threads.clear();
    shared.pool.join();
    // Sessions still suspended past the grace period are destroyed with the
    // io_context, which closes their sockets.
    shared.acceptor.reset();
    shared.io.reset();
}

void block_shutdown_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Server::wait(bool handle_signals)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    while (!m_shared->stopping) {
        if (!handle_signals) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        timespec tick { 0, 100 * 1000 * 1000 };
        int signal = sigtimedwait(&set, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            log_line(signal == SIGINT ? "SIGINT" : "SIGTERM", ": shutting down");
            break;
        }
    }
    stop();
}

}
