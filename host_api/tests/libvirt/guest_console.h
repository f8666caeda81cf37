#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api::testing {

// A console WebSocket to a real guest. Every wait has a deadline: a guest
// that never answers fails the test instead of hanging it. One read is kept
// pending the whole time, so nothing the guest prints between two waits is
// lost. The socket is serviced only inside the waits, though: a test waits
// for the server's close soon after it is due, since the server gives the
// closing handshake a couple of seconds before it drops the connection.
class GuestConsole {
public:
    using Clock = std::chrono::steady_clock;

    GuestConsole(unsigned short port, std::string_view vm)
        : m_ws(m_io)
    {
        namespace net = boost::asio;
        m_ws.next_layer().connect({ net::ip::make_address("127.0.0.1"), port });
        bool done = false;
        m_ws.async_handshake("127.0.0.1:" + std::to_string(port), "/api/vms/" + std::string(vm) + "/console", [&](boost::beast::error_code ec) {
            m_error = ec;
            done = true;
        });
        pump([&] { return done; }, std::chrono::seconds(10));
        if (!done || m_error) {
            m_ended = true;
            return;
        }
        read_next();
    }

    ~GuestConsole()
    {
        if (m_ended)
            return;
        m_ws.async_close(boost::beast::websocket::close_code::normal, [](boost::beast::error_code) { });
        pump([&] { return m_ended; }, std::chrono::seconds(2));
    }

    GuestConsole(const GuestConsole&) = delete;
    GuestConsole& operator=(const GuestConsole&) = delete;

    // Reads until the output from `from` on holds `needle`.
    bool read_until(std::string_view needle, Clock::duration within, std::size_t from = 0)
    {
        return pump([&] { return m_seen.find(needle, from) != std::string::npos; }, within);
    }

    void type(std::string_view text)
    {
        if (m_ended)
            return;
        bool done = false;
        m_ws.text(true);
        m_ws.async_write(boost::asio::buffer(text), [&](boost::beast::error_code ec, std::size_t) {
            if (ec)
                m_error = ec;
            done = true;
        });
        pump([&] { return done; }, std::chrono::seconds(10));
    }

    // Types a command line and answers what came back for it, the echoed
    // line included. The end marker is worked out by the guest's shell, so
    // it appears only once the command has run; the echo of what was typed
    // holds the expression, never its value.
    std::optional<std::string> run(std::string_view command, Clock::duration within = std::chrono::seconds(15))
    {
        int n = ++m_commands;
        std::string marker = "<<" + std::to_string(1000 + n) + ">>";
        std::size_t from = m_seen.size();
        type(std::string(command) + "; echo \"<<$((1000+" + std::to_string(n) + "))>>\"\r");
        if (!read_until(marker, within, from))
            return std::nullopt;
        return m_seen.substr(from, m_seen.find(marker, from) - from);
    }

    // Waits for the server to close the socket; the reason it gave, or
    // nothing when the socket stayed open (or broke without a close frame).
    std::optional<boost::beast::websocket::close_reason> wait_closed(Clock::duration within)
    {
        pump([&] { return m_ended; }, within);
        return m_close;
    }

    bool ended() const { return m_ended; }
    const std::string& seen() const { return m_seen; }
    std::string error() const { return m_error ? m_error.message() : std::string(); }

private:
    void read_next()
    {
        m_ws.async_read(m_buffer, [this](boost::beast::error_code ec, std::size_t) {
            if (ec) {
                m_ended = true;
                // The close frame may have come whole and the tearing down
                // of the connection after it fail: the server closing
                // first races our shutdown of the socket.
                if (ec == boost::beast::websocket::error::closed || m_ws.reason().code != boost::beast::websocket::close_code::none)
                    m_close = m_ws.reason();
                if (ec != boost::beast::websocket::error::closed)
                    m_error = ec;
                return;
            }
            m_seen += boost::beast::buffers_to_string(m_buffer.data());
            m_buffer.consume(m_buffer.size());
            read_next();
        });
    }

    template<typename Done>
    bool pump(Done done, Clock::duration within)
    {
        auto deadline = Clock::now() + within;
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            m_io.restart();
            // Nothing left to wait for: the socket is gone.
            if (m_io.run_one_until(deadline) == 0 && m_io.stopped())
                return done();
        }
        return true;
    }

    boost::asio::io_context m_io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_ws;
    boost::beast::flat_buffer m_buffer;
    std::string m_seen;
    bool m_ended = false;
    std::optional<boost::beast::websocket::close_reason> m_close;
    boost::beast::error_code m_error;
    int m_commands = 0;
};

}
