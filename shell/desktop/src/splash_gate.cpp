#include "vellmoor/desktop/splash_gate.h"

#include "ambrel_window_rail/initial_auto_snap.h"
#include "vellmoor/config/contract.h"
#include "webshell/bridge.h"
#include "webshell/log_sink.h"

namespace vellmoor::desktop {

std::string_view url_path(std::string_view url)
{
    auto scheme_end = url.find("://");
    if (scheme_end != std::string_view::npos) {
        url.remove_prefix(scheme_end + 3);
        auto path_start = url.find_first_of("/?#");
        if (path_start == std::string_view::npos)
            return {};
        url.remove_prefix(path_start);
    } else if (auto colon = url.find(':'); colon != std::string_view::npos && url.find('/') > colon) {
        url.remove_prefix(colon + 1);
    }
    return url.substr(0, url.find_first_of("?#"));
}

bool is_on_splash(webshell::Window& window)
{
    auto url = window.url();
    if (!url)
        return false;
    std::string_view path = url_path(*url);
    return path.size() >= 11 && path.ends_with("splash.html");
}

void surface(const webshell::AppHandle& app, const std::shared_ptr<webshell::Window>& window)
{
    (void)window->unminimize();
    auto visible = window->is_visible();
    if (!visible || !*visible) {
        (void)window->hide();
        (void)window->show();
    }
    (void)window->set_focus();
    if (ambrel_window_rail::take_pending_initial_snap())
        ambrel_window_rail::schedule_initial_auto_snap(app, window);
}

void surface_main(const webshell::AppHandle& app)
{
    if (auto window = app->get_window("main"))
        surface(app, window);
}

bool is_same_origin_path(std::string_view path)
{
    if (path.empty())
        return true;
    if (path.front() != '/')
        return false;
    return !(path.size() >= 2 && (path[1] == '/' || path[1] == '\\'));
}

void navigate(const webshell::AppHandle& app, std::string_view path, const ApiProbe& probe)
{
    auto window = app->get_window("main");
    if (!window)
        return;
    if (!is_same_origin_path(path)) {
        webshell::log_to_stderr("[vellmoor] navigate: refused page " + webshell::js_string_literal(path) + " (not a path of the host API)");
        surface(app, window);
        return;
    }
    if (probe()) {
        std::string url = std::string(config::kHostApiBase) + std::string(path);
        (void)window->eval("location.assign(" + webshell::js_string_literal(url) + ");");
    } else if (!is_on_splash(*window)) {
        (void)window->load_url(std::string(config::kSplashUrl));
    }
    surface(app, window);
}

}
