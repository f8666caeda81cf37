#pragma once

#include "webshell/spawner.h"

#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell::sim {

// A spawner for tests. A thread is not started but held, under its name,
// until the test runs it on its own thread, where it ends before `run`
// returns; no test waits on a thread it cannot see. Threads whose names are
// given at construction start for real at once instead, for the few that
// must run beside the test (a listener the test talks to), and `stop_all`
// stops and joins those.
class SimSpawner final : public Spawner {
public:
    explicit SimSpawner(std::set<std::string, std::less<>> started_at_once = {});

    void spawn(std::string name, ThreadBody body) override;

    // The names of the held threads, oldest first.
    std::vector<std::string> held() const;
    // Runs the oldest held thread named `name` on the calling thread, with
    // `stop`; false when none is held.
    bool run(std::string_view name, std::stop_token stop = {});
    void stop_all() { m_started.stop_all(); }

private:
    std::set<std::string, std::less<>> m_started_at_once;
    mutable std::mutex m_mutex; // guards m_held
    std::vector<std::pair<std::string, ThreadBody>> m_held;
    BackgroundLoops m_started;
};

}
