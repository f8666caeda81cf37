#include "webshell/sim/sim_spawner.h"

#include "webshell/panic.h"

#include <algorithm>

namespace webshell::sim {

SimSpawner::SimSpawner(std::set<std::string, std::less<>> started_at_once)
    : m_started_at_once(std::move(started_at_once))
{
}

void SimSpawner::spawn(std::string name, ThreadBody body)
{
    if (m_started_at_once.contains(name)) {
        m_started.spawn(std::move(name), std::move(body));
        return;
    }
    std::lock_guard lock(m_mutex);
    m_held.emplace_back(std::move(name), std::move(body));
}

std::vector<std::string> SimSpawner::held() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, body] : m_held)
        names.push_back(name);
    return names;
}

bool SimSpawner::run(std::string_view name, std::stop_token stop)
{
    ThreadBody body;
    {
        // The body may spawn again, so it runs outside the lock.
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_held.begin(), m_held.end(), [&](const auto& held) { return held.first == name; });
        if (it == m_held.end())
            return false;
        body = std::move(it->second);
        m_held.erase(it);
    }
    std::string previous = thread_name();
    set_thread_name(std::string(name));
    body(stop);
    set_thread_name(previous);
    return true;
}

}
