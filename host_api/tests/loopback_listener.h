#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vellmoor::host_api::testing {

// Accepts connections on a loopback port of its own and hands each to
// `serve` on a thread of its own, closing it when `serve` returns. The
// fixture servers build on it; declare it as their last member, so that it
// stops (and every connection with it) before what `serve` uses goes away.
class LoopbackListener {
public:
    explicit LoopbackListener(std::function<void(int fd)> serve)
        : m_serve(std::move(serve))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_accepting = std::thread([this] { accept_loop(); });
    }

    ~LoopbackListener()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        m_stopped.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accepting.join();
        for (auto& t : m_workers)
            t.join();
    }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }

    // Blocks until the listener stops: a server that never answers.
    void hold() const
    {
        std::unique_lock lock(m_mutex);
        m_stopped.wait(lock, [this] { return m_stopping; });
    }

private:
    void accept_loop()
    {
        while (true) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_open.push_back(fd);
            m_workers.emplace_back([this, fd] {
                m_serve(fd);
                std::lock_guard done(m_mutex);
                std::erase(m_open, fd);
                ::close(fd);
            });
        }
    }

    std::function<void(int fd)> m_serve;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex; // guards the fields below
    mutable std::condition_variable m_stopped;
    bool m_stopping = false;
    std::vector<int> m_open;
    std::vector<std::thread> m_workers;
    std::thread m_accepting;
};

}
