// Time from starting the shell to its splash page on screen, under the X
// server named by DISPLAY, with a stand-in host API answering.
//
// Two moments per run: the first pixel of the splash page's background at a
// point inside the window, read from the X server (the window shows that
// colour from its first frame, before the page paints); and the page's first
// probe of the host API (its script is running). side_by_side_bench reads
// when the page's own content shows.
#include "fake_host_api.h"
#include "shell_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace vellmoor::e2e;

namespace {

// The splash page's background, #0b0b0d.
constexpr unsigned long kSplashBackground = 0x0b0b0d;

bool splash_painted(Display* display)
{
    Window root = DefaultRootWindow(display);
    // Inside the window whether or not it has been docked yet, and outside
    // the centred card.
    XImage* image = XGetImage(display, root, 20, 300, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel == kSplashBackground;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench <path to vellmoor> [runs]\n");
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_bench: no X display\n");
        return 1;
    }
    FakeHostApi api;
    if (!api.start()) {
        std::fprintf(stderr, "startup_bench: 127.0.0.1:8765 is taken\n");
        return 1;
    }
    auto scratch = std::filesystem::temp_directory_path() / "vellmoor-startup-bench";
    std::vector<double> painted_ms, probed_ms;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove_all(scratch);
        api.clear_requests();
        // A freshly painted root, so that the previous run's window is gone.
        std::this_thread::sleep_for(milliseconds(300));
        auto start = steady_clock::now();
        ShellProcess shell(argv[1], {}, scratch / std::to_string(run));
        std::optional<double> painted;
        while (!painted && steady_clock::now() - start < seconds(30)) {
            if (splash_painted(display))
                painted = duration<double, std::milli>(steady_clock::now() - start).count();
            else
                std::this_thread::sleep_for(milliseconds(2));
        }
        auto probe = api.wait_for_request([](const auto& request) { return request.origin == "vellmoor://localhost"; }, seconds(30));
        if (!painted || !probe) {
            std::fprintf(stderr, "run %d: the splash page did not appear\n%s\n", run, shell.stderr_text().c_str());
            return 1;
        }
        double probed = duration<double, std::milli>(probe->at - start).count();
        painted_ms.push_back(*painted);
        probed_ms.push_back(probed);
        std::printf("run %d: splash painted after %.0f ms, first probe after %.0f ms\n", run + 1, *painted, probed);
        shell.terminate();
    }
    std::printf("median over %d runs: splash painted %.0f ms, first probe %.0f ms\n", runs, median(painted_ms), median(probed_ms));
    std::filesystem::remove_all(scratch);
    XCloseDisplay(display);
    return 0;
}
