#pragma once

#include "loopback_listener.h"

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vellmoor::host_api::testing {

// A small HTTP/1.1 server on a loopback port of its own, for the probe's and
// the mesh client's tests: each request is answered by the handler
// registered for its path (the fallback, or 404, otherwise), on its own
// thread, and every request is recorded.
class FixtureHttpServer {
public:
    struct Request {
        std::string path;
        std::string head; // request line and headers, as received
        std::string method;
        std::string body; // as long as Content-Length says
    };
    // Writes a whole reply (status line, headers, body) to the connection;
    // `hold` blocks until the server stops, for a server that never answers.
    struct Connection {
        int fd;
        FixtureHttpServer& server;
        void send(const std::string& bytes) const { (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
        void hold() const { server.m_listener.hold(); }
    };
    using Handler = std::function<void(const Connection&, const Request&)>;

    FixtureHttpServer()
        : m_listener([this](int fd) { serve(fd); })
    {
    }

    FixtureHttpServer(const FixtureHttpServer&) = delete;
    FixtureHttpServer& operator=(const FixtureHttpServer&) = delete;

    void on(const std::string& path, Handler h) { m_handlers[path] = std::move(h); }
    // Answers every path without a handler of its own.
    void on_any(Handler h) { m_fallback = std::move(h); }
    std::uint16_t port() const { return m_listener.port(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    static std::string reply(int status, const std::string& body, const std::string& extra_headers = {})
    {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers
            + "\r\n" + body;
    }

private:
    void serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        auto first_space = head.find(' ');
        auto second_space = head.find(' ', first_space + 1);
        Request r { first_space == std::string::npos ? "" : head.substr(first_space + 1, second_space - first_space - 1), head };
        r.method = first_space == std::string::npos ? "" : head.substr(0, first_space);
        auto head_end = head.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            r.body = head.substr(head_end + 4);
            r.head = head.substr(0, head_end + 4);
            std::size_t length = 0;
            auto lower = r.head;
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                length = std::stoul(lower.substr(at + 17));
            while (r.body.size() < length) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                r.body.append(buffer, static_cast<std::size_t>(n));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(r);
        }
        auto h = m_handlers.find(r.path);
        Connection c { fd, *this };
        if (h != m_handlers.end())
            h->second(c, r);
        else if (m_fallback)
            m_fallback(c, r);
        else
            c.send(reply(404, "not found"));
        ::shutdown(fd, SHUT_WR);
        // Drain whatever the client still sends, so closing never resets the reply.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    std::map<std::string, Handler> m_handlers; // set before the first request
    Handler m_fallback;                        // likewise
    mutable std::mutex m_mutex;                // guards the field below
    std::vector<Request> m_requests;
    LoopbackListener m_listener;
};

}
