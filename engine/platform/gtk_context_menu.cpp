// The popup menu as a GTK 3 menu, run in a loop of its own until it closes.

#include "platform/gtk_host_window.hpp"
#include "platform/sdl_host_internal.hpp"

#include "wnd_system/context_menu.hpp"

#include <boost/throw_exception.hpp>
#include <gtk/gtk.h>

#include <stdexcept>

namespace wnd_system {

namespace detail {

std::function<void()> popup_menu_shown_hook;

}  // namespace detail

namespace {

struct menu_run {
    GMainLoop* loop = nullptr;
    int chosen = -1;
};

void on_activate(GtkMenuItem* item, gpointer data)
{
    static_cast<menu_run*>(data)->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "kelvor-index"));
}

// The item's activation follows the menu's deactivation in the same dispatch, so the loop
// ends only after both.
void on_deactivate(GtkMenuShell*, gpointer data)
{
    g_main_loop_quit(static_cast<menu_run*>(data)->loop);
}

// The menu widget, destroyed when the call is left by any path.
struct menu_owner {
    GtkWidget* menu = nullptr;
    ~menu_owner()
    {
        if (menu)
            gtk_widget_destroy(menu);
    }
};

}  // namespace

int detail::run_popup_menu(window_handle owner, const menu_item* items, std::size_t count)
{
    if (!start_desktop_services())
        BOOST_THROW_EXCEPTION(std::runtime_error("Failed to create context menu"));
    menu_owner menu{gtk_menu_new()};
    if (!menu.menu)
        BOOST_THROW_EXCEPTION(std::runtime_error("Failed to create context menu"));
    menu_run run;
    for (std::size_t i = 0; i < count; ++i) {
        GtkWidget* item = gtk_menu_item_new_with_label(items[i].text ? items[i].text : "");
        gtk_widget_set_sensitive(item, items[i].enabled);
        g_object_set_data(G_OBJECT(item), "kelvor-index", GINT_TO_POINTER(int(i)));
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), &run);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), item);
    }
    gtk_widget_show_all(menu.menu);

    // Anchored at the pointer inside the owner's window, or on the screen when there is none.
    GdkWindow* anchor = foreign_host_window(owner);
    if (!anchor)
        anchor = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor)));
    int x = 0;
    int y = 0;
    gdk_window_get_device_position(anchor, pointer, &x, &y, nullptr);
    const GdkRectangle at{x, y, 1, 1};
    // The menu is opened from the program, not from a GTK event: a right-button press at the
    // pointer stands in for the event that would have opened it.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = anchor;  // the event owns the anchor's reference from here on
    trigger->button.send_event = TRUE;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x = x;
    trigger->button.y = y;
    trigger->button.button = 3;
    gdk_event_set_device(trigger, pointer);
    run.loop = g_main_loop_new(nullptr, FALSE);
    const gulong closed = g_signal_connect(menu.menu, "deactivate", G_CALLBACK(on_deactivate), &run);
    gtk_menu_popup_at_rect(GTK_MENU(menu.menu), anchor, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    // A menu that could not take the pointer and keyboard is not shown: nothing was chosen.
    if (gtk_widget_get_visible(menu.menu)) {
        if (popup_menu_shown_hook)
            popup_menu_shown_hook();
        g_main_loop_run(run.loop);
    }
    g_signal_handler_disconnect(menu.menu, closed);
    gtk_widget_destroy(menu.menu);
    menu.menu = nullptr;
    g_main_loop_unref(run.loop);
    pump_desktop_services();
    clear_stale_input();
    return run.chosen;
}

}  // namespace wnd_system
