#pragma once

#include "webshell/app.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webshell::sim {

class SimApp;

struct SimWindowState {
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool focused = false;
    bool always_on_top = false;
    bool on_all_workspaces = false;
    bool resizable = true;
    bool decorated = true;
    bool destroyed = false;
    bool dragging = false;
    std::string title;
    PhysicalPosition position;
    PhysicalSize size;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    std::string url;
    std::vector<std::string> scripts;
};

class SimWindow final : public Window, public std::enable_shared_from_this<SimWindow> {
public:
    SimWindow(SimApp& app, const WindowSpec& spec);

    SimWindowState snapshot() const;
    // Changes state directly, as the platform or the user would, without
    // recording an operation or firing an event.
    void modify(const std::function<void(SimWindowState&)>& change);

private:
    bool destroyed() const override;
    Result<bool> is_visible_impl() override;
    Status show_impl() override;
    Status hide_impl() override;
    Result<bool> is_minimized_impl() override;
    Status minimize_impl() override;
    Status unminimize_impl() override;
    Result<bool> is_maximized_impl() override;
    Status maximize_impl() override;
    Status unmaximize_impl() override;
    Result<bool> is_fullscreen_impl() override;
    Status set_fullscreen_impl(bool) override;
    Result<bool> is_focused_impl() override;
    Status set_focus_impl() override;
    Result<double> scale_factor_impl() override;
    Result<PhysicalSize> outer_size_impl() override;
    Result<PhysicalSize> inner_size_impl() override;
    Result<PhysicalPosition> outer_position_impl() override;
    Result<PhysicalPosition> inner_position_impl() override;
    Status set_size_impl(LogicalSize) override;
    Status set_position_impl(LogicalPosition) override;
    Status set_min_size_impl(std::optional<LogicalSize>) override;
    Status set_max_size_impl(std::optional<LogicalSize>) override;
    Status center_impl() override;
    Result<std::optional<Monitor>> current_monitor_impl() override;
    Result<std::optional<Monitor>> primary_monitor_impl() override;
    Result<std::vector<Monitor>> available_monitors_impl() override;
    Result<bool> is_always_on_top_impl() override;
    Status set_always_on_top_impl(bool) override;
    Status set_visible_on_all_workspaces_impl(bool) override;
    Result<bool> is_resizable_impl() override;
    Status set_resizable_impl(bool) override;
    Result<bool> is_decorated_impl() override;
    Result<std::string> title_impl() override;
    Status start_dragging_impl() override;
    Result<std::string> url_impl() override;
    Status load_url_impl(const std::string& url) override;
    Status eval_impl(const std::string& script) override;


    Status begin(const std::string& operation);
    std::optional<Monitor> monitor_at_centre() const;
    double current_scale() const;
    void geometry_changed(bool resized, bool moved);

    SimApp& m_app;
    SimWindowState m_state;
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_restore_geometry;
};

}
