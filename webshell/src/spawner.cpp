#include "webshell/spawner.h"

#include "webshell/panic.h"

#include <system_error>
#include <utility>

namespace webshell {

void BackgroundLoops::spawn(std::string name, ThreadBody body)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    try {
        m_threads.emplace_back([name = std::move(name), body = std::move(body)](std::stop_token stop) {
            set_thread_name(name);
            body(stop);
        });
    } catch (const std::system_error&) {
        panic("failed to spawn thread");
    }
}

void BackgroundLoops::stop_all()
{
    // A thread that is being stopped may still spawn one more (a surfacing
    // schedules the initial snap); nothing spawned after this point starts.
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.request_stop();
    // Each jthread joins as it is destroyed.
}

}
