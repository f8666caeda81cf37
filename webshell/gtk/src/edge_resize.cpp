#include "edge_resize.h"

namespace webshell::gtk {

namespace {

// How close to an edge, in logical pixels, a press starts a resize.
constexpr int kResizeBorder = 5;

}

EdgeResize::EdgeResize(GtkWidget* window)
    : m_window(window)
    , m_press(GRef<GtkGesture>::adopt(gtk_gesture_multi_press_new(window)))
    , m_motion(GRef<GtkEventController>::adopt(gtk_event_controller_motion_new(window)))
{
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_press.get()), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_press.get()), GTK_PHASE_CAPTURE);
    g_signal_connect(m_press.get(), "pressed", G_CALLBACK(+[](GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self) {
        GdkEvent* event = gtk_get_current_event();
        guint32 time = event ? gdk_event_get_time(event) : GDK_CURRENT_TIME;
        if (event)
            gdk_event_free(event);
        bool resizing = static_cast<EdgeResize*>(self)->on_press(x, y, GDK_BUTTON_PRIMARY, time);
        gtk_gesture_set_state(GTK_GESTURE(gesture), resizing ? GTK_EVENT_SEQUENCE_CLAIMED : GTK_EVENT_SEQUENCE_DENIED);
    }), this);
    gtk_event_controller_set_propagation_phase(m_motion.get(), GTK_PHASE_CAPTURE);
    g_signal_connect(m_motion.get(), "motion", G_CALLBACK(+[](GtkEventControllerMotion*, gdouble x, gdouble y, gpointer self) {
        static_cast<EdgeResize*>(self)->on_motion(x, y);
    }), this);
}

std::optional<GdkWindowEdge> EdgeResize::edge_at(double x, double y) const
{
    if (!gtk_window_get_resizable(GTK_WINDOW(m_window)) || gtk_window_get_decorated(GTK_WINDOW(m_window)))
        return std::nullopt;
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (!gdk_window || (gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)))
        return std::nullopt;
    int width = gtk_widget_get_allocated_width(m_window);
    int height = gtk_widget_get_allocated_height(m_window);
    bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
    bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
    if (top && left)
        return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right)
        return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left)
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right)
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (left)
        return GDK_WINDOW_EDGE_WEST;
    if (right)
        return GDK_WINDOW_EDGE_EAST;
    if (top)
        return GDK_WINDOW_EDGE_NORTH;
    if (bottom)
        return GDK_WINDOW_EDGE_SOUTH;
    return std::nullopt;
}

bool EdgeResize::on_press(double x, double y, guint button, guint32 time)
{
    auto edge = edge_at(x, y);
    if (!edge)
        return false;
    int root_x = 0, root_y = 0;
    gdk_window_get_root_coords(gtk_widget_get_window(m_window), static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
    gtk_window_begin_resize_drag(GTK_WINDOW(m_window), *edge, static_cast<int>(button), root_x, root_y, time);
    return true;
}

void EdgeResize::on_motion(double x, double y)
{
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (!gdk_window)
        return;
    // By GdkWindowEdge, from north-west to south-east.
    static constexpr const char* kCursorNames[] = { "nw-resize", "n-resize", "ne-resize", "w-resize", "e-resize", "sw-resize", "s-resize", "se-resize" };
    auto edge = edge_at(x, y);
    auto cursor = edge ? GRef<GdkCursor>::adopt(gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), kCursorNames[*edge])) : GRef<GdkCursor>();
    // Only the edges set a cursor; elsewhere the page's own cursor stays.
    if (cursor || gdk_window_get_cursor(gdk_window))
        gdk_window_set_cursor(gdk_window, cursor.get());
}

}
