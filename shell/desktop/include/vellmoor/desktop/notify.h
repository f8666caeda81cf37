#pragma once

#include "webshell/loop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace vellmoor::desktop {

// A one-permit notification. `notify` wakes the waiter, or leaves a single
// pending wake-up that the next wait consumes at once; several
// notifications before that wait count as one.
class Notify {
public:
    using Wake = webshell::Wake;

    void notify()
    {
        {
            std::lock_guard lock(m_mutex);
            m_permit = true;
        }
        m_wake.notify_one();
    }

    // Waits at most `limit` for a notification; gives up as soon as `stop`
    // is requested. A pending wake-up is consumed without waiting.
    Wake wait_for(std::stop_token stop, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, stop, limit, [this] { return m_permit; })) {
            m_permit = false;
            return Wake::Notified;
        }
        return stop.stop_requested() ? Wake::Stopped : Wake::TimedOut;
    }

private:
    std::mutex m_mutex; // guards m_permit
    std::condition_variable_any m_wake;
    bool m_permit = false;
};

}
