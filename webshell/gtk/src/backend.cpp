#include "webshell/gtk/backend.h"

#include "gtk_app.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace webshell::gtk {

namespace {

bool g_initialised = false;

}

bool has_render_node()
{
    // Looked up once: it decides GTK's GL before the display opens and each
    // webview's acceleration after, which must agree.
    static const bool found = [] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
            if (entry.path().filename().string().starts_with("renderD"))
                return true;
        return false;
    }();
    return found;
}

namespace {

// Called once, on the thread that will run the event loop.
bool initialise_toolkit()
{
    if (g_initialised)
        return true;
    // Wayland does not let a client place its own window; the rail needs
    // to, so the X11 backend (XWayland) is used everywhere.
    gdk_set_allowed_backends("x11");
    g_set_prgname("vellmoor");
    // GTK probes the GL stack while it opens the display, to choose its
    // visuals; the shell draws nothing with GTK's GL, and without a GPU the
    // probe loads a software rasteriser ahead of the first frame. Only an
    // environment variable turns it off, and only before the display opens.
    if (!has_render_node())
        g_setenv("GDK_GL", "disable", FALSE);
    g_initialised = gtk_init_check(nullptr, nullptr);
    return g_initialised;
}

}

bool display_available()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    return initialise_toolkit();
}

Result<AppHandle> build_app(AppBuilder&& builder, int argc, char** argv)
{
    if (!initialise_toolkit())
        return fail("cannot open an X11 display (DISPLAY is unset or unreachable)");
    return std::make_shared<GtkApp>(std::move(builder), argc, argv);
}

Backend backend()
{
    return { display_available, build_app };
}

}
