// GTK beside SDL: started on first use by the dialogs and the clipboard, and serviced by the
// host's main loop so that its clipboard answers other programs.

#include "platform/sdl_host_internal.hpp"

#include "logging/log.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

namespace wnd_system::detail {

namespace {

enum class gtk_state { not_started, running, failed };
gtk_state state = gtk_state::not_started;

}  // namespace

bool start_desktop_services()
{
    if (state == gtk_state::not_started) {
        // The process keeps the C locale: number formats of the model writers must not change.
        gtk_disable_setlocale();
        gdk_set_allowed_backends("x11");
        if (gtk_init_check(nullptr, nullptr)) {
            state = gtk_state::running;
        } else {
            state = gtk_state::failed;
            if (logging::mask & logging::level::warn)
                logging::warn() << "GTK could not open the display: no dialogs or clipboard"
                                << logging::endl;
        }
    }
    return state == gtk_state::running;
}

bool desktop_services_started()
{
    return state == gtk_state::running;
}

bool pump_desktop_services()
{
    if (state != gtk_state::running)
        return false;
    bool any = false;
    // Bounded, so that a stream of GTK work cannot starve the window's own events.
    for (int i = 0; i < 256 && g_main_context_pending(nullptr); ++i) {
        g_main_context_iteration(nullptr, FALSE);
        any = true;
    }
    return any;
}

}  // namespace wnd_system::detail
