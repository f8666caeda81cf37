#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vellmoor::updater::test_support {

// What the feed answers for one path.
struct FeedAnswer {
    int status = 200;
    std::string body;
    std::string location;       // a redirect's target
    // Announces the whole body but closes the connection after this many
    // bytes of it: a download cut short.
    std::size_t cut_after = std::string::npos;
};

// A small HTTPS server on 127.0.0.1 answering
// GET requests from a table. One connection at a time, which is all the
// updater makes.
class TlsFeedServer {
public:
    // `port` 0: one the system chooses.
    TlsFeedServer(const std::filesystem::path& certificate, const std::filesystem::path& key, std::uint16_t port = 0);
    ~TlsFeedServer();
    TlsFeedServer(const TlsFeedServer&) = delete;
    TlsFeedServer& operator=(const TlsFeedServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(m_port) + path; }
    void answer(const std::string& path, FeedAnswer answer);
    int requests(const std::string& path) const;

private:
    void serve();
    void handle(int client);

    void* m_context = nullptr; // SSL_CTX
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex; // guards m_answers and m_requests
    std::map<std::string, FeedAnswer> m_answers;
    std::map<std::string, int> m_requests;
    std::thread m_thread;
};

}
