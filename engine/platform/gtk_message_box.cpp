// The fatal-error message box through GTK 3, or standard error without a display.

#include "wnd_system/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace wnd_system {

void show_error_message(const std::string& text)
{
    static const char* const caption = "tarvane engine: error";
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n%s\n", caption, text.c_str());
        std::fflush(stderr);
        return;
    }
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending())
        gtk_main_iteration();
}

}  // namespace wnd_system
