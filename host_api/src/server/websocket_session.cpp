#include "server/server_shared.h"

#include "console/console_backend.h"

#include <deque>

namespace vellmoor::host_api {

namespace {

// Everything of one console socket; touched only on its strand.
struct ConsoleSocket {
    explicit ConsoleSocket(beast::tcp_stream stream)
        : ws(std::move(stream))
        , wake(ws.get_executor())
    {
        wake.expires_at(std::chrono::steady_clock::time_point::max());
    }

    websocket::stream<beast::tcp_stream> ws;
    net::steady_timer wake; // cancelled to wake the writer
    std::deque<std::string> queue;
    std::size_t queued_bytes = 0;
    Utf8Assembler utf8;
    bool closing = false;
    bool finished = false;
    websocket::close_reason reason;

    void notify() { wake.cancel(); }
    void close_with(websocket::close_code code, std::string text)
    {
        if (closing)
            return;
        closing = true;
        // A close frame's reason has room for 123 bytes.
        if (text.size() > 120)
            text.resize(120);
        reason = websocket::close_reason(code, text);
        notify();
    }
};

constexpr std::size_t kMaxQueuedOutput = 4 * 1024 * 1024;

net::awaitable<void> write_loop(std::shared_ptr<ConsoleSocket> s)
{
    while (true) {
        while (!s->queue.empty()) {
            std::string chunk = std::move(s->queue.front());
            s->queue.pop_front();
            s->queued_bytes -= chunk.size();
            s->ws.text(true);
            auto [ec, n] = co_await s->ws.async_write(net::buffer(chunk), net::as_tuple(net::use_awaitable));
            (void)n;
            if (ec) {
                s->finished = true;
                co_return;
            }
        }
        if (s->closing || s->finished)
            break;
        s->wake.expires_at(std::chrono::steady_clock::time_point::max());
        co_await s->wake.async_wait(net::as_tuple(net::use_awaitable));
    }
    if (!s->finished) {
        s->finished = true;
        co_await s->ws.async_close(s->reason, net::as_tuple(net::use_awaitable));
    }
}

}

net::awaitable<void> run_websocket_session(
    beast::tcp_stream stream, http::request<http::string_body> req, std::string vm, std::uint64_t session_id, Server::Shared* shared)
{
    auto s = std::make_shared<ConsoleSocket>(std::move(stream));
    auto executor = s->ws.get_executor();
    std::weak_ptr<ConsoleSocket> weak = s;

    // Still the HTTP session's connection, counted once: only the way
    // shutdown closes it changes.
    shared->replace_closer(session_id, [weak, executor] {
        net::post(executor, [weak] {
            if (auto sock = weak.lock())
                sock->close_with(websocket::close_code::going_away, "server shutting down");
        });
    });

    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Also bounds the closing handshake, so that a peer that never answers
    // a close cannot hold up shutdown for long.
    timeouts.handshake_timeout = std::chrono::seconds(2);
    // A quiet serial console is normal; pings tell a quiet browser from a
    // vanished one.
    timeouts.keep_alive_pings = true;
    s->ws.set_option(timeouts);
    s->ws.read_message_max(shared->limits.websocket_message_limit);
    auto [accept_ec] = co_await s->ws.async_accept(req, net::as_tuple(net::use_awaitable));
    if (accept_ec)
        co_return;

    ConsoleSink sink;
    sink.output = [weak, executor](std::string text) {
        net::post(executor, [weak, text = std::move(text)] {
            auto sock = weak.lock();
            if (!sock || sock->closing || sock->finished)
                return;
            std::string clean = sock->utf8.push(text);
            if (clean.empty())
                return;
            // A browser that stops reading must not make us hold the
            // console's whole output.
            if (sock->queued_bytes + clean.size() > kMaxQueuedOutput) {
                sock->close_with(websocket::close_code::policy_error, "console output not read fast enough");
                return;
            }
            sock->queued_bytes += clean.size();
            sock->queue.push_back(std::move(clean));
            sock->notify();
        });
    };
    sink.closed = [weak, executor](std::string reason) {
        net::post(executor, [weak, reason = std::move(reason)] {
            if (auto sock = weak.lock())
                sock->close_with(websocket::close_code::normal, reason);
        });
    };

    // Attaching may ask libvirt, so it runs on the worker pool.
    // Only references are captured: g++ 12 may destroy temporaries of a
    // co_await expression twice, so nothing with a destructor may be one.
    ConsoleBackend& backend = *shared->consoles;
    auto attaching = net::co_spawn(
        shared->pool.get_executor(),
        [&backend, &vm, &sink]() -> net::awaitable<ApiResult<std::unique_ptr<ConsoleChannel>>> { co_return backend.attach(vm, sink); },
        net::use_awaitable);
    auto channel = co_await std::move(attaching);

    if (!channel) {
        // Accepted, then closed with the reason, so the page can tell why.
        s->close_with(channel.error().status == 404 ? websocket::close_code::policy_error : websocket::close_code::try_again_later, channel.error().message);
        auto closing = write_loop(s);
        co_await std::move(closing);
        co_return;
    }

    net::co_spawn(executor, write_loop(s), net::detached);

    beast::flat_buffer buffer;
    while (!s->finished) {
        auto [ec, n] = co_await s->ws.async_read(buffer, net::as_tuple(net::use_awaitable));
        (void)n;
        if (ec)
            break;
        if (!s->ws.got_text()) {
            buffer.consume(buffer.size());
            continue;
        }
        std::string frame = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        auto kind = classify_console_frame(frame);
        if (kind.kind == ConsoleFrame::Kind::Resize)
            (*channel)->resize(kind.cols, kind.rows);
        else if (kind.kind == ConsoleFrame::Kind::Input)
            (*channel)->send(frame);
    }
    (*channel)->close();
    s->finished = true;
    s->notify();
}

}
