/*
 * Tests how HostApiClient::get sorts its results into outcomes, using a small loopback HTTP server
 * that runs on its own thread. A complete body counts as Body whatever the status, and a body
 * shorter than its Content-Length counts as BodyUnreadable. No answer within the limit, a port
 * with no listener, and a stop request all count as RequestFailed.
 */
#include "vellmoor/desktop/host_api_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vellmoor::desktop;
using Outcome = HostApiResponse::Outcome;

namespace {

// A loopback server on a free port that answers each connection with
// `reply` and then closes it, or never answers when `reply` is empty.
class OneShotServer {
public:
    explicit OneShotServer(std::string reply)
        : m_reply(std::move(reply))
    {
        // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; if any
        // step fails, m_port stays 0.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_listener, 4) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        // The thread accepts exactly one connection.
        m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~OneShotServer()
    {
        // The stop request ends a silent serve loop, and shutdown is there to end an accept that
        // is still waiting. Both happen before the join so that the join can return.
        m_thread.request_stop();
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/api/vms"; }

private:
    void serve(std::stop_token stop)
    {
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string request;
        char buffer[1024];
        // Reads only up to the blank line that ends the request headers.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // The `(void)!` discards send's result; a failed send is ignored.
        if (!m_reply.empty())
            (void)!::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        else
            while (!stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    }

    std::string m_reply;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::jthread m_thread;
};

}

TEST(HostApiClient, TellsAMissingResponseFromAnUnreadableBody)
{
    struct Case {
        const char* what;
        std::string reply;
        Outcome outcome;
        std::string body;
    };
    const Case cases[] = {
        { "a whole body, whatever the status", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]",
            Outcome::Body, "[]" },
        { "a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n[{\"name\"", Outcome::BodyUnreadable, "" },
        { "no answer within the time limit", "", Outcome::RequestFailed, "" },
    };
    for (const auto& c : cases) {
        OneShotServer server(c.reply);
        // A 500 ms limit lets the silent case end as RequestFailed within the test.
        auto client = HostApiClient::create(std::chrono::milliseconds(500));
        ASSERT_TRUE(client);
        auto response = client->get(server.url(), {});
        EXPECT_EQ(response.outcome, c.outcome) << c.what;
        EXPECT_EQ(response.body, c.body) << c.what;
    }

    // Nobody listens: the port of a server that has gone.
    std::string gone;
    {
        // Leaving the scope closes the listener, so the URL names a port on which no one is
        // listening.
        OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
        gone = server.url();
    }
    EXPECT_EQ(HostApiClient::create()->get(gone, {}).outcome, Outcome::RequestFailed);
}

TEST(HostApiClient, ARequestEndsWhenItsLoopIsStopped)
{
    OneShotServer silent("");
    // A limit far beyond the test's own: only the stop can end the request.
    auto client = HostApiClient::create(std::chrono::hours(1));
    std::stop_source stop;
    // Stops the request after 100 ms, long before the one-hour limit.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_EQ(client->get(silent.url(), stop.get_token()).outcome, Outcome::RequestFailed);
}
