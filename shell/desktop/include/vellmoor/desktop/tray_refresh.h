#pragma once

#include "vellmoor/desktop/host_api_client.h"
#include "vellmoor/desktop/notify.h"
#include "vellmoor/desktop/tray_icons.h"
#include "vellmoor/desktop/tray_menu.h"
#include "webshell/app.h"
#include "webshell/loop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

namespace vellmoor::desktop {

inline constexpr std::string_view kMainTrayId = "vellmoor-main";

// Wakes the tray refresh loop at once (a click on the tray icon), so that
// the menu is fetched and rebuilt without waiting for the next period.
extern Notify REFRESH_TRIGGER;

// The tray refresh loop's decisions, as a loop machine free of time,
// threads and the tray: it is told what each request came to and answers
// what to change on the icon. The first request goes out at once, the next
// 30 s later or when a click wakes the loop. The menu is rebuilt only when
// the fleet's names or states changed or a click forced it, and the image
// and tooltip only change with the health state.
class TrayRefreshMachine {
public:
    static constexpr std::chrono::milliseconds kPeriod { 30000 };

    using Input = HostApiResponse;
    struct Actions {
        std::optional<webshell::Menu> install_menu;
        // Set this image, then its tooltip.
        std::optional<TrayImage> show_image;
        bool operator==(const Actions&) const = default;
    };

    std::chrono::milliseconds first_wait() const { return std::chrono::milliseconds(0); }
    webshell::LoopStep<Actions> step(const HostApiResponse& response);
    // After each wait: a notification forces the next decoded list into
    // the menu.
    void on_wake(webshell::Wake wake);

    std::uint32_t misses() const { return m_misses; }
    bool force_rebuild() const { return m_force_rebuild; }
    std::optional<TrayImage> current_image() const { return m_current_image; }

private:
    Actions decide(const HostApiResponse& response);
    Actions on_request_failed();
    Actions on_list(const std::vector<VmListItem>& list);

    std::uint32_t m_misses = 0;
    VmListSummary m_summary;
    bool m_force_rebuild = true;
    std::optional<TrayImage> m_current_image;
};

// Carries out a decision on the tray icon "vellmoor-main"; tray errors are
// ignored, and nothing is done when the icon does not exist.
void apply_tray_actions(webshell::App& app, const TrayRefreshMachine::Actions& actions);

using VmListFetch = std::function<HostApiResponse(std::stop_token)>;

// Reads the VM list from the host API over HTTP. The client is made at the
// first read, on the loop's thread; failing to make one is unrecoverable.
VmListFetch vm_list_over_http();

// Fetches the VM list every 30 s, or at once when `trigger` is notified,
// until `stop` is requested.
void run_tray_refresh_loop(std::stop_token stop, webshell::AppHandle app, const VmListFetch& fetch, Notify& trigger);

}
