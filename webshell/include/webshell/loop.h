#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <stop_token>

namespace webshell {

// How a wait between two steps of a background loop ended.
enum class Wake {
    TimedOut,
    Notified,
    Stopped,
};

// Sleeps for `duration` unless `stop` is requested first: TimedOut or
// Stopped.
Wake wait_for(std::stop_token stop, std::chrono::milliseconds duration);

// What a loop machine answers to one input: the actions to carry out, and
// how long to wait before the next input. No wait: the loop is over.
template<typename Actions>
struct LoopStep {
    Actions actions {};
    std::optional<std::chrono::milliseconds> next_wait;
};

// The decisions of a background loop (the API watchdog, the tray refresh,
// the initial auto-snap, the update checks), free of time and threads: the
// wait before the first input, and for each input (a probe, a fetch, an
// attempt) the step to take. A machine that cares how a wait ended (a
// notification that forces work) also has `on_wake`.
template<typename M>
concept LoopMachine = requires(M machine, const typename M::Input& input) {
    typename M::Actions;
    { machine.first_wait() } -> std::convertible_to<std::chrono::milliseconds>;
    { machine.step(input) } -> std::same_as<LoopStep<typename M::Actions>>;
};

// What the thread around a machine does with the world.
template<LoopMachine M>
struct LoopIo {
    // Reads the next input; a long read ends early when the token is
    // requested.
    std::function<typename M::Input(std::stop_token)> read;
    // Carries out a step's actions.
    std::function<void(const typename M::Actions&)> act;
    // Waits between steps. A wait that can be notified ends early.
    std::function<Wake(std::stop_token, std::chrono::milliseconds)> wait = wait_for;
};

// The thin thread around a machine: wait, read, step, act, until the
// machine is done or `stop` is requested. A zero wait does not wait (and
// takes no notification). Nothing is carried out once `stop` is requested,
// so a read cut short by the stop leaves no trace.
template<LoopMachine M>
void run_loop(std::stop_token stop, M& machine, const LoopIo<M>& io)
{
    std::optional<std::chrono::milliseconds> wait = machine.first_wait();
    while (wait) {
        if (wait->count() > 0) {
            Wake wake = io.wait(stop, *wait);
            if (wake == Wake::Stopped)
                return;
            if constexpr (requires { machine.on_wake(wake); })
                machine.on_wake(wake);
        }
        if (stop.stop_requested())
            return;
        auto input = io.read(stop);
        if (stop.stop_requested())
            return;
        auto step = machine.step(input);
        io.act(step.actions);
        wait = step.next_wait;
    }
}

}
