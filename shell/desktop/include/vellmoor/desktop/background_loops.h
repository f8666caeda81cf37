#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vellmoor::desktop {

// The long-lived loops of the shell (tray refresh, API watchdog, update
// checks). They run for the life of the process; at exit each is asked to
// stop and joined, and every wait inside them is cancellable.
class BackgroundLoops {
public:
    BackgroundLoops() = default;
    BackgroundLoops(const BackgroundLoops&) = delete;
    BackgroundLoops& operator=(const BackgroundLoops&) = delete;
    ~BackgroundLoops() { stop_all(); }

    void start(std::function<void(std::stop_token)> loop)
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(loop));
    }

    void stop_all()
    {
        std::vector<std::jthread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& thread : threads)
            thread.request_stop();
        // jthread joins on destruction.
    }

private:
    std::mutex m_mutex; // guards m_threads
    std::vector<std::jthread> m_threads;
};

}
