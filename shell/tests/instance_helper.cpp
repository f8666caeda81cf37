// One start of a program that uses the single-instance guard, for the
// guard's tests:
//
//   instance_helper <folder> <starts to await> [arguments...]
//
// It prints its role on standard output and ends with code 0 when it
// handed its start over, 11 when it runs as an ordinary instance, and 10
// when it was the listening instance, after it received the awaited number
// of later starts (or gave up waiting after 30 s).
#include "vellmoor/desktop/single_instance.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace vellmoor::desktop;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: instance_helper <folder> <starts to await> [arguments...]\n", stderr);
        return 2;
    }
    InstanceChannelOptions options;
    options.folder = argv[1];
    options.name = "vellmoor-test";
    int awaited = std::atoi(argv[2]);
    SecondLaunch self;
    self.args.push_back(argv[0]);
    for (int i = 3; i < argc; ++i)
        self.args.push_back(argv[i]);
    self.cwd = std::filesystem::current_path().string();

    auto claim = claim_instance(options, self);
    switch (claim.role) {
    case InstanceRole::HandedOver:
        std::puts("handed-over");
        return 0;
    case InstanceRole::Standalone:
        std::printf("standalone: %s\n", claim.reason.c_str());
        return 11;
    case InstanceRole::Primary:
        break;
    }
    std::puts("primary");
    std::fflush(stdout);

    std::atomic<int> received = 0;
    std::stop_source stop;
    std::jthread give_up([&](std::stop_token cancelled) {
        for (int i = 0; i < 3000 && !cancelled.stop_requested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request_stop();
    });
    if (awaited > 0) {
        claim.listener->serve(stop.get_token(), [&](SecondLaunch launch) {
            std::string line = "received";
            for (const auto& arg : launch.args)
                line += " [" + arg + "]";
            std::puts(line.c_str());
            std::fflush(stdout);
            if (++received >= awaited)
                stop.request_stop();
        });
    }
    give_up.request_stop();
    std::printf("received %d\n", received.load());
    return 10;
}
