#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace webshell {

// The body of a background thread. It ends soon after its stop token is
// requested: every wait inside it is cancellable.
using ThreadBody = std::function<void(std::stop_token)>;

// Starts background threads. Every thread of the application starts through
// the one spawner the application is declared with, so that the program can
// stop and join them all, and a test can decide which of them run and when.
class Spawner {
public:
    virtual ~Spawner() = default;

    // Starts `body` on a thread named `name` (the name appears in failure
    // reports). Failing to start a thread is unrecoverable.
    virtual void spawn(std::string name, ThreadBody body) = 0;
};

// The program's spawner: one `std::jthread` per body. `stop_all` asks every
// thread to stop and returns once all of them have ended; bodies spawned
// after that are not started.
class BackgroundLoops final : public Spawner {
public:
    BackgroundLoops() = default;
    BackgroundLoops(const BackgroundLoops&) = delete;
    BackgroundLoops& operator=(const BackgroundLoops&) = delete;
    ~BackgroundLoops() override { stop_all(); }

    void spawn(std::string name, ThreadBody body) override;
    void stop_all();

private:
    std::mutex m_mutex; // guards m_threads and m_stopping
    std::vector<std::jthread> m_threads;
    bool m_stopping = false;
};

}
