// The host's SDL window as GTK sees it.

#include "platform/gtk_host_window.hpp"

#include "platform/sdl_host_internal.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>

namespace wnd_system::detail {

GdkWindow* foreign_host_window(window_handle owner)
{
    SDL_Window* host = owner ? sdl_window_of(owner) : host_sdl_window();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    GdkDisplay* display = gdk_display_get_default();
    if (!host || !display || !GDK_IS_X11_DISPLAY(display) || SDL_GetWindowWMInfo(host, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return gdk_x11_window_foreign_new_for_display(display, info.info.x11.window);
}

void make_transient_for_host(GtkWidget* dialog, window_handle owner)
{
    GdkWindow* host = foreign_host_window(owner);
    if (!host)
        return;
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), host);
    g_object_unref(host);
}

void focus_default_button(GtkWidget* dialog, gint response)
{
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response))
        gtk_widget_grab_focus(button);
}

}  // namespace wnd_system::detail
