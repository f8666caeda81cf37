#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellmoor::e2e {

// A stand-in for the host API on 127.0.0.1:8765 (the address the shell is
// built against). It answers "/api/vms" and the console's pages like the
// real one, and every page is a driver page: it fetches commands from this
// server, runs them through the shell's bridge object and reports the
// answers back, so that a test can call the bridge from a page of either
// origin.
class FakeHostApi {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string origin; // empty when the request carried none
        std::chrono::steady_clock::time_point at;
    };

    struct Report {
        bool ok = false;
        nlohmann::json value;
        std::string page_url;
    };

    ~FakeHostApi() { stop(); }

    // Binds 127.0.0.1:<port>; false when the port is taken.
    bool start(std::uint16_t port = 8765);
    void stop();
    bool running() const { return m_running; }

    std::vector<Request> requests() const;
    void clear_requests();
    // Waits until a request matching `match` arrives (or has arrived since
    // the log was last cleared).
    std::optional<Request> wait_for_request(const std::function<bool(const Request&)>& match, std::chrono::milliseconds limit);

    // Queues a bridge call for the driver page and waits for its answer.
    std::optional<Report> call(const std::string& command, nlohmann::json args, std::chrono::milliseconds limit);
    // Asks the driver page to load `url`.
    void send_page_to(const std::string& url);

    // Every page is a driver page. Besides bridge calls it takes "__goto"
    // (load a URL) and "__eval" (run a script; its value, awaited, is the
    // answer).
    static std::string driver_page();
    // "/frame-probe": a page for a subframe that posts a built-in call
    // straight to the shell's message handler and passes the answer to its
    // parent as a message {ok, value}.
    static std::string frame_probe_page();

private:
    void accept_loop();
    void serve(int fd);
    std::string answer(const std::string& method, const std::string& target, const std::string& origin);

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
    std::deque<nlohmann::json> m_commands;
    std::map<int, Report> m_reports;
    int m_next_id = 1;

    int m_listener = -1;
    std::atomic<bool> m_running { false };
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

}
