#include "server/server_shared.h"

#include "core/log_line.h"
#include "core/request_pipeline.h"

#include <array>
#include <chrono>
#include <utility>

namespace vellmoor::host_api {

namespace {

struct HttpSessionState {
    explicit HttpSessionState(net::ip::tcp::socket socket)
        : stream(std::move(socket))
    {
    }
    beast::tcp_stream stream;
    bool reading = false; // only touched on the session's strand
    bool close_requested = false;
};

Request to_core(const http::request<http::string_body>& req)
{
    Request r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    r.host = std::string(req[http::field::host]);
    if (auto it = req.find(http::field::origin); it != req.end()) {
        r.has_origin = true;
        r.origin = std::string(it->value());
    }
    r.content_type = std::string(req[http::field::content_type]);
    r.access_control_request_method = std::string(req[http::field::access_control_request_method]);
    if (auto it = req.find("Sec-Fetch-Site"); it != req.end())
        r.sec_fetch_site = std::string(it->value());
    r.accept_encoding = std::string(req[http::field::accept_encoding]);
    r.if_none_match = std::string(req[http::field::if_none_match]);
    r.range = std::string(req[http::field::range]);
    r.body = req.body();
    r.websocket_upgrade = websocket::is_upgrade(req);
    return r;
}

http::response<http::string_body> to_beast(Response response, unsigned version, bool head)
{
    http::response<http::string_body> res { static_cast<http::status>(response.status), version };
    res.set(http::field::server, "ambrel-onprem-host-api");
    if (!response.content_type.empty())
        res.set(http::field::content_type, response.content_type);
    for (auto& [name, value] : response.headers)
        res.set(name, value);
    if (head) {
        res.content_length(response.body.size());
    } else {
        res.body() = std::move(response.body);
        res.prepare_payload();
    }
    return res;
}

Response limit_response(const beast::error_code& ec)
{
    if (ec == http::error::body_limit)
        return error_response(413, "request body too large");
    if (ec == http::error::header_limit)
        return error_response(431, "request headers too large");
    return error_response(400, "malformed request");
}

// Closing a socket with unread input resets the connection, and the reset
// can overtake the answer just written: a client still sending a body that
// was refused would see a broken connection instead of the refusal. So the
// rest of its input is read and dropped, for a little while, first.
net::awaitable<void> linger(beast::tcp_stream& stream, std::chrono::seconds for_at_most = std::chrono::seconds(2))
{
    beast::error_code ignored;
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    stream.expires_after(for_at_most);
    std::array<char, 16 * 1024> scratch;
    std::size_t dropped = 0;
    while (dropped < 8 * 1024 * 1024) {
        auto [ec, n] = co_await stream.async_read_some(net::buffer(scratch), net::as_tuple(net::use_awaitable));
        if (ec)
            break;
        dropped += n;
    }
}

bool quiet_error(const beast::error_code& ec)
{
    return ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == beast::error::timeout || ec == net::error::eof
        || ec == net::error::connection_reset || ec == net::error::broken_pipe;
}

}

net::awaitable<void> refuse_connection(net::ip::tcp::socket socket, Admission admission, Server::Shared* shared)
{
    beast::tcp_stream stream(std::move(socket));
    // Written before the request is read: the answer is the same whatever
    // it asks, and a refused client gets no time to send a slow one.
    auto res = to_beast(refusal_response(admission), 11, false);
    res.keep_alive(false);
    stream.expires_after(shared->limits.write_timeout);
    auto [ec, written] = co_await http::async_write(stream, res, net::as_tuple(net::use_awaitable));
    (void)written;
    if (!ec)
        co_await linger(stream, std::chrono::seconds(1));
}

net::awaitable<void> run_http_session(net::ip::tcp::socket socket, ConnectionId id, Server::Shared* shared)
{
    // The client's address, for the limits some routes keep per client.
    beast::error_code peer_error;
    auto remote = socket.remote_endpoint(peer_error);
    const std::string peer = peer_error ? std::string() : remote.address().to_string();
    auto state = std::make_shared<HttpSessionState>(std::move(socket));
    auto executor = state->stream.get_executor();
    std::weak_ptr<HttpSessionState> weak = state;
    shared->add_session(id, [weak, executor] {
        net::post(executor, [weak] {
            if (auto s = weak.lock()) {
                s->close_requested = true;
                if (s->reading)
                    s->stream.cancel();
            }
        });
    });
    struct Leave {
        Server::Shared& shared;
        ConnectionId id;
        bool left = false;
        void now()
        {
            if (std::exchange(left, true))
                return;
            shared.remove_session(id);
            shared.gate.release_connection(id);
        }
        ~Leave() { now(); }
    } leave { *shared, id };

    beast::flat_buffer buffer;
    // Between requests the connection is one the gate may give to a
    // newcomer of its address; it stops waiting here once it was.
    while (!state->close_requested && shared->gate.wait_for_request(id)) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(shared->limits.header_limit));
        parser.body_limit(shared->limits.body_limit);
        // The head has a deadline of its own, however slowly it trickles
        // in; only then does the body get the longer one.
        state->stream.expires_after(shared->limits.head_timeout);
        state->reading = true;
        auto [ec, head_bytes] = co_await http::async_read_header(state->stream, buffer, parser, net::as_tuple(net::use_awaitable));
        (void)head_bytes;
        // Its slot went to a newcomer while the head came in: the request is
        // dropped as though the connection had closed a moment earlier.
        if (!ec && !shared->gate.start_request(id))
            break;
        if (!ec && !parser.is_done()) {
            state->stream.expires_after(shared->limits.read_timeout);
            auto [body_ec, body_bytes] = co_await http::async_read(state->stream, buffer, parser, net::as_tuple(net::use_awaitable));
            (void)body_bytes;
            ec = body_ec;
        }
        state->reading = false;
        if (ec) {
            if (!quiet_error(ec)) {
                // Too big or malformed: say so once, then hang up.
                auto res = to_beast(limit_response(ec), 11, false);
                res.keep_alive(false);
                state->stream.expires_after(shared->limits.write_timeout);
                co_await http::async_write(state->stream, res, net::as_tuple(net::use_awaitable));
                co_await linger(state->stream);
                co_return;
            }
            break;
        }

        http::request<http::string_body> req = parser.release();
        Request core = to_core(req);
        core.peer = peer;

        if (core.websocket_upgrade) {
            auto decision = shared->pipeline->accept_websocket(core);
            Admission admission = Admission::Admitted;
            if (std::holds_alternative<std::string>(decision))
                admission = shared->gate.admit_console(id);
            if (auto* vm = std::get_if<std::string>(&decision); vm && admission == Admission::Admitted) {
                struct ConsoleSlot {
                    Server::Shared& shared;
                    ConnectionId id;
                    ~ConsoleSlot() { shared.gate.release_console(id); }
                } slot { *shared, id };
                state->stream.expires_never();
                auto console = run_websocket_session(std::move(state->stream), std::move(req), std::move(*vm), id, shared);
                co_await std::move(console);
                co_return;
            }
            Response refusal = admission == Admission::Admitted ? std::get<Response>(decision) : refusal_response(admission);
            auto res = to_beast(std::move(refusal), req.version(), false);
            res.keep_alive(false);
            state->stream.expires_after(shared->limits.write_timeout);
            co_await http::async_write(state->stream, res, net::as_tuple(net::use_awaitable));
            break;
        }

        // Handlers may wait on libvirt, so they run on the worker pool and
        // the I/O threads stay free for other connections.
        const RequestPipeline& pipeline = *shared->pipeline;
        auto handling = net::co_spawn(
            shared->pool.get_executor(),
            [&pipeline, &core]() -> net::awaitable<Response> {
                try {
                    co_return pipeline.handle(core);
                } catch (const std::exception& e) {
                    log_line(core.method, ' ', core.path(), " failed: ", e.what());
                    co_return error_response(500, "internal error");
                }
            },
            net::use_awaitable);
        Response response = co_await std::move(handling);

        auto res = to_beast(std::move(response), req.version(), core.method == "HEAD");
        bool keep_alive = req.keep_alive() && !state->close_requested && !shared->stopping;
        res.keep_alive(keep_alive);
        state->stream.expires_after(shared->limits.write_timeout);
        auto [write_ec, written] = co_await http::async_write(state->stream, res, net::as_tuple(net::use_awaitable));
        (void)written;
        if (write_ec || !keep_alive)
            break;
    }
    // The slot is free before the client can see the connection end, so a
    // client that waits for the end may count on it.
    leave.now();
    beast::error_code ignored;
    state->stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

}
