#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellmoor::host_api::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

struct HttpReply {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpCall {
    std::string method = "GET";
    std::string target = "/";
    std::string body;
    std::string content_type;
    std::optional<std::string> host; // default 127.0.0.1:<port>
    std::optional<std::string> origin;
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Any of 127.0.0.0/8 reaches the server as a client address of its own.
    std::string source = "127.0.0.1";
};

inline void set_receive_timeout(net::ip::tcp::socket& socket, int seconds)
{
    timeval tv { seconds, 0 };
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

inline net::ip::tcp::socket connect(net::io_context& io, unsigned short port, const std::string& source = "127.0.0.1")
{
    net::ip::tcp::socket socket(io);
    socket.open(net::ip::tcp::v4());
    socket.bind({ net::ip::make_address(source), 0 });
    socket.connect({ net::ip::make_address("127.0.0.1"), port });
    set_receive_timeout(socket, 10);
    return socket;
}

// One request on an open connection; keeps it open.
inline HttpReply exchange(net::ip::tcp::socket& socket, unsigned short port, const HttpCall& call)
{
    http::request<http::string_body> req { http::string_to_verb(call.method), call.target, 11 };
    req.set(http::field::host, call.host.value_or("127.0.0.1:" + std::to_string(port)));
    if (call.origin)
        req.set(http::field::origin, *call.origin);
    if (!call.content_type.empty())
        req.set(http::field::content_type, call.content_type);
    for (auto& [name, value] : call.headers)
        req.set(name, value);
    req.body() = call.body;
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    if (call.method == "HEAD")
        parser.skip(true);
    http::read(socket, buffer, parser);
    auto res = parser.release();
    HttpReply reply { static_cast<int>(res.result_int()), res.body(), {} };
    for (auto& field : res)
        reply.headers[std::string(field.name_string())] = std::string(field.value());
    return reply;
}

inline HttpReply request(unsigned short port, const HttpCall& call)
{
    net::io_context io;
    auto socket = connect(io, port, call.source);
    return exchange(socket, port, call);
}

// The upgrade request a browser opens a console socket with; answered 101
// when the console may open.
inline HttpCall console_upgrade(const std::string& target, const std::string& source = "127.0.0.1")
{
    HttpCall call { "GET", target };
    call.headers = { { "Connection", "Upgrade" }, { "Upgrade", "websocket" }, { "Sec-WebSocket-Version", "13" },
        { "Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==" } };
    call.source = source;
    return call;
}

// Reads until the server ends the connection; false when it stays open
// past the receive timeout.
inline bool wait_for_close(net::ip::tcp::socket& socket)
{
    char scratch[512];
    beast::error_code ec;
    while (!ec)
        socket.read_some(net::buffer(scratch), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
}

inline HttpReply get(unsigned short port, const std::string& target)
{
    return request(port, { "GET", target });
}

inline HttpReply post_json(unsigned short port, const std::string& target, const std::string& body = {}, const std::string& method = "POST")
{
    return request(port, { method, target, body, body.empty() ? std::string() : "application/json" });
}

// A console socket with a read deadline, so that a silent server fails the
// test instead of hanging it.
class ConsoleClient {
public:
    ConsoleClient(unsigned short port, const std::string& target, std::optional<std::string> origin = std::nullopt,
        const std::string& source = "127.0.0.1")
        : m_ws(connect(m_io, port, source))
    {
        if (origin)
            m_ws.set_option(websocket::stream_base::decorator([o = *origin](websocket::request_type& r) { r.set(http::field::origin, o); }));
        m_ws.handshake("127.0.0.1:" + std::to_string(port), target);
    }

    // Reads frames until the text seen so far contains `needle`; everything
    // read is kept.
    bool read_until(const std::string& needle)
    {
        while (m_seen.find(needle) == std::string::npos) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            m_ws.read(buffer, ec);
            if (ec) {
                m_error = ec;
                return false;
            }
            m_seen += beast::buffers_to_string(buffer.data());
        }
        return true;
    }

    void send(const std::string& text)
    {
        m_ws.text(true);
        m_ws.write(net::buffer(text));
    }

    // Reads until the server closes; answers the close reason.
    websocket::close_reason wait_closed()
    {
        while (true) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            m_ws.read(buffer, ec);
            if (ec == websocket::error::closed)
                return m_ws.reason();
            if (ec) {
                m_error = ec;
                return {};
            }
            m_seen += beast::buffers_to_string(buffer.data());
        }
    }

    const std::string& seen() const { return m_seen; }
    beast::error_code error() const { return m_error; }
    void forget() { m_seen.clear(); }

private:
    net::io_context m_io;
    websocket::stream<net::ip::tcp::socket> m_ws;
    std::string m_seen;
    beast::error_code m_error;
};

}
