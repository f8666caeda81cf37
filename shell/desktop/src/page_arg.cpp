#include "vellmoor/desktop/page_arg.h"

#include "vellmoor/desktop/splash_gate.h"
#include "webshell/loop.h"

namespace vellmoor::desktop {

std::optional<std::string> parse_page_arg(std::span<const std::string> args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--page") {
            if (i + 1 < args.size())
                return args[i + 1];
            continue;
        }
        if (arg.size() > 6 && arg.starts_with("--page="))
            return arg.substr(7);
    }
    return std::nullopt;
}

void on_second_launch(const webshell::AppHandle& app, std::span<const std::string> args, const ApiProbe& probe)
{
    if (auto page = parse_page_arg(args)) {
        navigate(app, *page, probe);
        return;
    }
    if (probe())
        navigate(app, "/", probe);
    else
        surface_main(app);
}

void start_cold_start_navigation(webshell::AppHandle app, std::string page, ApiProbe probe)
{
    auto& spawner = app->spawner();
    spawner.spawn("cold-start", [app = std::move(app), page = std::move(page), probe = std::move(probe)](std::stop_token stop) {
        if (webshell::wait_for(stop, kColdStartDelay) == webshell::Wake::TimedOut)
            navigate(app, page, probe);
    });
}

}
