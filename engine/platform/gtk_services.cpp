// GTK beside SDL: started on first use by the dialogs and the clipboard, and serviced by the
// host's main loop so that its clipboard answers other programs.

#include "platform/sdl_host_internal.hpp"

#include "logging/log.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <vector>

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

void wait_for_desktop_services(const int* extra_fds, int extra_count, int max_wait_ms)
{
    std::vector<pollfd> extra;
    for (int i = 0; i < extra_count; ++i)
        if (extra_fds[i] >= 0)
            extra.push_back({extra_fds[i], POLLIN, 0});
    GMainContext* context = g_main_context_default();
    if (state != gtk_state::running || !g_main_context_acquire(context)) {
        poll(extra.data(), nfds_t(extra.size()), max_wait_ms);
        return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = 0;
    for (;;) {
        const gint needed = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()));
        if (needed <= gint(fds.size())) {
            fds.resize(std::size_t(needed));
            break;
        }
        fds.resize(std::size_t(needed));
    }
    if (timeout < 0 || timeout > max_wait_ms)
        timeout = max_wait_ms;
    // GTK's sources and the window's, in one sleep.
    std::vector<pollfd> polled;
    for (const GPollFD& fd : fds)
        polled.push_back({fd.fd, short(fd.events), 0});
    polled.insert(polled.end(), extra.begin(), extra.end());
    if (poll(polled.data(), nfds_t(polled.size()), timeout) < 0)
        for (pollfd& fd : polled)
            fd.revents = 0;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].revents = gushort(polled[i].revents);
    if (g_main_context_check(context, priority, fds.data(), gint(fds.size())))
        g_main_context_dispatch(context);
    g_main_context_release(context);
}

}  // namespace wnd_system::detail
