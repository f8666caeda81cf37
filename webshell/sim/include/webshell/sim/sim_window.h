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

    const std::string& label() const override { return m_label; }
    Result<bool> is_visible() override;
    Status show() override;
    Status hide() override;
    Result<bool> is_minimized() override;
    Status minimize() override;
    Status unminimize() override;
    Result<bool> is_maximized() override;
    Status maximize() override;
    Status unmaximize() override;
    Result<bool> is_fullscreen() override;
    Status set_fullscreen(bool) override;
    Result<bool> is_focused() override;
    Status set_focus() override;
    Result<double> scale_factor() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalPosition> inner_position() override;
    Status set_size(LogicalSize) override;
    Status set_position(LogicalPosition) override;
    Status set_min_size(std::optional<LogicalSize>) override;
    Status set_max_size(std::optional<LogicalSize>) override;
    Status center() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::vector<Monitor>> available_monitors() override;
    Result<bool> is_always_on_top() override;
    Status set_always_on_top(bool) override;
    Status set_visible_on_all_workspaces(bool) override;
    Result<bool> is_resizable() override;
    Status set_resizable(bool) override;
    Result<bool> is_decorated() override;
    Result<std::string> title() override;
    Status start_dragging() override;
    Result<std::string> url() override;
    Status load_url(const std::string& url) override;
    Status eval(const std::string& script) override;

private:
    Status begin(const std::string& operation);
    std::optional<Monitor> monitor_at_centre() const;
    double current_scale() const;
    PhysicalSize clamp_to_limits(PhysicalSize size, double scale) const;
    void geometry_changed(bool resized, bool moved);

    SimApp& m_app;
    std::string m_label;
    SimWindowState m_state;
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_restore_geometry;
};

}
