// Keystroke to echo through the console WebSocket: types one key at a time
// into a VM's serial console and waits for the guest to echo it before the
// next, then prints the round trip's p50 and p99. A figure, not a check.
//
//   console_echo_bench <port> <vm> [<user> <password>] [--keys N]
//
// With a user and password it logs in first (the demo console echoes
// nothing at its password prompt, and only a shell echoes lines back).

#include "libvirt/guest_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using vellmoor::host_api::testing::GuestConsole;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int keys = 200;
    if (auto it = std::find(args.begin(), args.end(), "--keys"); it != args.end() && it + 1 != args.end()) {
        keys = std::max(1, std::atoi((it + 1)->c_str()));
        args.erase(it, it + 2);
    }
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: console_echo_bench <port> <vm> [<user> <password>] [--keys N]\n");
        return 2;
    }
    auto port = static_cast<unsigned short>(std::atoi(args[0].c_str()));
    const std::string& vm = args[1];

    GuestConsole console(port, vm);
    if (console.ended()) {
        std::fprintf(stderr, "cannot open the console of %s: %s\n", vm.c_str(), console.error().c_str());
        return 1;
    }
    // What the console page sends first: cancel, wake the prompt, clear.
    console.type("\x03\r\f");
    if (args.size() == 4) {
        if (!console.read_until("login: ", 15s)) {
            std::fprintf(stderr, "no login prompt: %s\n", console.seen().c_str());
            return 1;
        }
        std::size_t from = console.seen().size();
        console.type(args[2] + "\r");
        if (!console.read_until("Password: ", 10s, from))
            return 1;
        from = console.seen().size();
        console.type(args[3] + "\r");
        if (!console.read_until("$ ", 10s, from))
            return 1;
    }

    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        std::string key(1, alphabet[static_cast<std::size_t>(i) % alphabet.size()]);
        std::size_t from = console.seen().size();
        auto sent = GuestConsole::Clock::now();
        console.type(key);
        if (!console.read_until(key, 5s, from)) {
            std::fprintf(stderr, "keystroke %d was not echoed within 5 s\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(GuestConsole::Clock::now() - sent).count());
    }
    console.type("\x03");
    std::sort(ms.begin(), ms.end());
    std::printf("keystroke to echo through the console socket, %s: p50 %.2f ms, p99 %.2f ms over %d keystrokes\n", vm.c_str(),
        ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], keys);
    return 0;
}
