#include "vellmoor/desktop/splash_gate.h"

#include "ambrel_window_rail/initial_auto_snap.h"
#include "vellmoor/config/contract.h"
#include "webshell/log_sink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmoor::desktop {

bool tcp_reachable(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (inet_pton(AF_INET, std::string(address).c_str(), &target.sin_addr) != 1)
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd waiting { fd, POLLOUT, 0 };
        int ready;
        do
            ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

bool api_alive()
{
    return tcp_reachable(config::kHostApiAddress, config::kHostApiPort, std::chrono::seconds(1));
}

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

std::string js_string_literal(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void navigate(const webshell::AppHandle& app, std::string_view path, const ApiProbe& probe)
{
    auto window = app->get_window("main");
    if (!window)
        return;
    if (!is_same_origin_path(path)) {
        webshell::log_to_stderr("[vellmoor] navigate: refused page " + js_string_literal(path) + " (not a path of the host API)");
        surface(app, window);
        return;
    }
    if (probe()) {
        std::string url = std::string(config::kHostApiBase) + std::string(path);
        (void)window->eval("location.assign(" + js_string_literal(url) + ");");
    } else if (!is_on_splash(*window)) {
        (void)window->load_url(std::string(config::kSplashUrl));
    }
    surface(app, window);
}

}
