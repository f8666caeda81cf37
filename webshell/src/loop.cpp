/*
 * Waits out a duration on a private condition variable whose predicate never holds, so only a stop
 * request or the timeout ends the wait.
 */
#include "webshell/loop.h"

#include <condition_variable>
#include <mutex>

namespace webshell {

Wake wait_for(std::stop_token stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return stop.stop_requested() ? Wake::Stopped : Wake::TimedOut;
}

}
