#include "vellmoor/desktop/tray_refresh.h"

#include <limits>

namespace vellmoor::desktop {

Notify REFRESH_TRIGGER;

TrayRefreshMachine::Actions TrayRefreshMachine::on_response(const HostApiResponse& response)
{
    switch (response.outcome) {
    case HostApiResponse::Outcome::RequestFailed:
        return on_request_failed();
    case HostApiResponse::Outcome::BodyUnreadable:
        return {};
    case HostApiResponse::Outcome::Body:
        break;
    }
    // A body that is not the expected list (an error page, an entry without
    // `is_template`) leaves everything as it is.
    auto list = decode_vm_list(response.body);
    if (!list)
        return {};
    return on_list(*list);
}

TrayRefreshMachine::Actions TrayRefreshMachine::on_request_failed()
{
    std::uint32_t before = m_misses;
    if (m_misses < std::numeric_limits<std::uint32_t>::max())
        ++m_misses;
    TrayImage image = before == 0 ? TrayImage::Checking : TrayImage::Unreachable;
    Actions actions;
    if (m_current_image != image)
        actions.show_image = image;
    m_current_image = image;
    return actions;
}

TrayRefreshMachine::Actions TrayRefreshMachine::on_list(const std::vector<VmListItem>& list)
{
    m_misses = 0;
    Actions actions;
    auto summary = summarise(list);
    if (m_force_rebuild || summary != m_summary)
        actions.install_menu = build_menu(list);
    m_summary = std::move(summary);
    m_force_rebuild = false;
    if (m_current_image != TrayImage::Normal)
        actions.show_image = TrayImage::Normal;
    m_current_image = TrayImage::Normal;
    return actions;
}

void TrayRefreshMachine::on_wake(Notify::Wake wake)
{
    if (wake == Notify::Wake::Notified)
        m_force_rebuild = true;
}

void apply_tray_actions(webshell::App& app, const TrayRefreshMachine::Actions& actions)
{
    if (!actions.install_menu && !actions.show_image)
        return;
    auto tray = app.tray_by_id(kMainTrayId);
    if (!tray)
        return;
    if (actions.install_menu)
        (void)tray->set_menu(*actions.install_menu);
    if (actions.show_image) {
        (void)tray->set_icon(tray_image(*actions.show_image));
        (void)tray->set_tooltip(std::string(tray_tooltip(*actions.show_image)));
    }
}

void run_tray_refresh_loop(std::stop_token stop, webshell::AppHandle app, const VmListFetch& fetch, Notify& trigger)
{
    webshell::set_thread_name("tray-refresh");
    TrayRefreshMachine machine;
    while (!stop.stop_requested()) {
        auto response = fetch(stop);
        if (stop.stop_requested())
            return;
        apply_tray_actions(*app, machine.on_response(response));
        auto wake = trigger.wait_for(stop, TrayRefreshMachine::kPeriod);
        if (wake == Notify::Wake::Stopped)
            return;
        machine.on_wake(wake);
    }
}

}
