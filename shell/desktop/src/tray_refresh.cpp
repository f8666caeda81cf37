#include "vellmoor/desktop/tray_refresh.h"

#include "vellmoor/config/contract.h"

#include <limits>
#include <memory>
#include <string>

namespace vellmoor::desktop {

Notify REFRESH_TRIGGER;

webshell::LoopStep<TrayRefreshMachine::Actions> TrayRefreshMachine::step(const HostApiResponse& response)
{
    return { decide(response), kPeriod };
}

TrayRefreshMachine::Actions TrayRefreshMachine::decide(const HostApiResponse& response)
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

void TrayRefreshMachine::on_wake(webshell::Wake wake)
{
    if (wake == webshell::Wake::Notified)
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

VmListFetch vm_list_over_http()
{
    return [client = std::shared_ptr<HostApiClient>()](std::stop_token stop) mutable {
        if (!client) {
            client = HostApiClient::create();
            if (!client)
                webshell::panic("cannot create the HTTP client for the tray refresh loop");
        }
        return client->get(std::string(config::kHostApiBase) + std::string(config::kVmListPath), stop);
    };
}

void run_tray_refresh_loop(std::stop_token stop, webshell::AppHandle app, const VmListFetch& fetch, Notify& trigger)
{
    TrayRefreshMachine machine;
    webshell::LoopIo<TrayRefreshMachine> io;
    io.read = fetch;
    io.act = [&app](const TrayRefreshMachine::Actions& actions) { apply_tray_actions(*app, actions); };
    io.wait = [&trigger](std::stop_token wait_stop, std::chrono::milliseconds limit) { return trigger.wait_for(wait_stop, limit); };
    webshell::run_loop(stop, machine, io);
}

}
