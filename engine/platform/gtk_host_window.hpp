#pragma once
// GTK's view of the host's SDL window, for dialogs and menus that belong to it.

#include "wnd_system/app.hpp"

#include <gtk/gtk.h>

namespace wnd_system::detail {

// The X window of `owner` (the live host's window when `owner` is null) as a foreign GDK window;
// the caller unrefs it. Null when there is no such window or the display is not X11.
GdkWindow* foreign_host_window(window_handle owner);

// Keeps the realized `dialog` above the host's window (of `owner`, or the live host's when null).
void make_transient_for_host(GtkWidget* dialog, window_handle owner = nullptr);

// Makes the button of `response` the default of `dialog` and gives it the keyboard, as a message
// box's first button is: Return answers it.
void focus_default_button(GtkWidget* dialog, gint response);

}  // namespace wnd_system::detail
