#pragma once

#include "gref.h"

#include <gtk/gtk.h>

#include <optional>

namespace webshell::gtk {

// Without decorations the platform draws no frame to resize from. For a
// frameless, resizable window that is neither maximised nor fullscreen,
// presses near the edges start a resize before the page sees them, and the
// pointer shows the matching resize cursor there.
class EdgeResize {
public:
    // Attaches to the toplevel `window`, which must outlive this.
    explicit EdgeResize(GtkWidget* window);
    EdgeResize(const EdgeResize&) = delete;
    EdgeResize& operator=(const EdgeResize&) = delete;

private:
    std::optional<GdkWindowEdge> edge_at(double x, double y) const;
    bool on_press(double x, double y, guint button, guint32 time);
    void on_motion(double x, double y);

    GtkWidget* m_window;
    GRef<GtkGesture> m_press;
    GRef<GtkEventController> m_motion;
};

}
