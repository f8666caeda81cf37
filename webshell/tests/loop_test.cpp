/*
 * Tests run_loop with a scripted machine and scripted I/O, wait_for's stop handling, how
 * BackgroundLoops stops and names its threads, and the simulated spawner that holds threads until
 * a test runs them. CountingMachine records each step's input as its action and each wake it is
 * told about, and stops asking for a wait once its step count reaches limit.
 */
#include "webshell/loop.h"
#include "webshell/panic.h"
#include "webshell/sim/sim_spawner.h"
#include "webshell/spawner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace webshell;
using namespace std::chrono_literals;

namespace {

// Counts inputs up to a limit; waits 0 ms, then 5 ms, then 7 ms.
struct CountingMachine {
    using Input = int;
    struct Actions {
        int seen = 0;
    };

    std::chrono::milliseconds first_wait() const { return 0ms; }
    LoopStep<Actions> step(int input)
    {
        ++steps;
        // Returning no wait ends the loop after this step's actions: with limit 3, the third step
        // is the last.
        if (steps == limit)
            return { { input }, std::nullopt };
        // The first step asks for 5 ms and later ones for 7 ms, which the first test expects to
        // see waited in that order.
        return { { input }, steps == 1 ? 5ms : 7ms };
    }
    void on_wake(Wake wake) { wakes.push_back(wake); }

    int limit = 3;
    int steps = 0;
    std::vector<Wake> wakes;
};

}

TEST(RunLoop, WaitsReadsStepsAndActsUntilTheMachineIsDone)
{
    CountingMachine machine;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<int> acted;
    int reads = 0;
    LoopIo<CountingMachine> io;
    // Reads yield 10, 20 and 30 in turn, so the acted values show that each read's input reached
    // act.
    io.read = [&](std::stop_token) { return ++reads * 10; };
    io.act = [&](const CountingMachine::Actions& actions) { acted.push_back(actions.seen); };
    io.wait = [&](std::stop_token, std::chrono::milliseconds wait) {
        waits.push_back(wait);
        // The first wait reports Notified and the rest TimedOut, to show that each wake's reason
        // reaches on_wake.
        return waits.size() == 1 ? Wake::Notified : Wake::TimedOut;
    };
    run_loop({}, machine, io);
    EXPECT_EQ(acted, (std::vector<int> { 10, 20, 30 }));
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds> { 5ms, 7ms })) << "the zero first wait is not waited";
    EXPECT_EQ(machine.wakes, (std::vector<Wake> { Wake::Notified, Wake::TimedOut }));
}

TEST(RunLoop, AStopDuringAWaitOrAReadEndsItWithoutActing)
{
    struct Case {
        const char* what;
        bool stop_in_wait;
        int reads;
        int acts;
    };
    // A stop during the first wait ends the loop after one read and one act; a stop during the
    // second read ends it before that input is acted on.
    for (const Case c : { Case { "in the wait", true, 1, 1 }, Case { "in the read", false, 2, 1 } }) {
        CountingMachine machine;
        machine.limit = 100;
        std::stop_source stop;
        int reads = 0;
        int acts = 0;
        LoopIo<CountingMachine> io;
        io.read = [&](std::stop_token) {
            if (++reads == 2 && !c.stop_in_wait)
                stop.request_stop();
            return reads;
        };
        io.act = [&](const CountingMachine::Actions&) { ++acts; };
        io.wait = [&](std::stop_token token, std::chrono::milliseconds) {
            if (c.stop_in_wait)
                stop.request_stop();
            return token.stop_requested() ? Wake::Stopped : Wake::TimedOut;
        };
        run_loop(stop.get_token(), machine, io);
        EXPECT_EQ(reads, c.reads) << c.what;
        EXPECT_EQ(acts, c.acts) << c.what;
    }
}

TEST(WaitFor, EndsAtOnceWhenStopped)
{
    std::stop_source stop;
    // A zero wait with no stop times out at once.
    EXPECT_EQ(wait_for(stop.get_token(), 0ms), Wake::TimedOut);
    stop.request_stop();
    EXPECT_EQ(wait_for(stop.get_token(), std::chrono::hours(1)), Wake::Stopped);
}

TEST(BackgroundLoops, StopAllReturnsOnceEveryThreadHasEnded)
{
    std::mutex mutex;
    std::vector<std::string> names;
    std::atomic<int> ended = 0;
    BackgroundLoops loops;
    for (const char* name : { "first", "second" }) {
        // Each body records its thread name, then waits up to an hour, so only stop_all's stop
        // request can end it in time.
        loops.spawn(name, [&](std::stop_token stop) {
            {
                std::lock_guard lock(mutex);
                names.push_back(thread_name());
            }
            (void)wait_for(stop, std::chrono::hours(1));
            ++ended;
        });
    }
    loops.stop_all();
    EXPECT_EQ(ended.load(), 2);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "first", "second" })) << "each thread carries its name";

    bool ran = false;
    // A spawn after stop_all is dropped without running, so the body never runs.
    loops.spawn("late", [&](std::stop_token) { ran = true; });
    loops.stop_all();
    EXPECT_FALSE(ran) << "nothing starts once the loops are stopped";
}

TEST(SimSpawner, HoldsThreadsUntilTheTestRunsThem)
{
    sim::SimSpawner spawner;
    std::vector<std::string> ran;
    spawner.spawn("a", [&](std::stop_token) { ran.push_back("a1:" + thread_name()); });
    spawner.spawn("b", [&](std::stop_token) { ran.push_back("b"); });
    spawner.spawn("a", [&](std::stop_token) { ran.push_back("a2"); });
    EXPECT_EQ(spawner.held(), (std::vector<std::string> { "a", "b", "a" }));
    EXPECT_TRUE(ran.empty());
    // run starts the first held thread with that name, under that name, and removes only that one
    // from the held list.
    ASSERT_TRUE(spawner.run("a"));
    EXPECT_EQ(ran, (std::vector<std::string> { "a1:a" }));
    EXPECT_EQ(spawner.held(), (std::vector<std::string> { "b", "a" }));
    // With no thread of that name held, run answers false.
    EXPECT_FALSE(spawner.run("c"));
}
