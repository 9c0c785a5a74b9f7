// Message boxes through GTK 3, or standard error without a display.

#include "wnd_system/message_box.hpp"

#include "gtk_host_window.hpp"
#include "sdl_host_internal.hpp"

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

namespace {

GtkMessageType message_type(box_icon icon)
{
    switch (icon) {
    case box_icon::information: return GTK_MESSAGE_INFO;
    case box_icon::warning: return GTK_MESSAGE_WARNING;
    case box_icon::error: return GTK_MESSAGE_ERROR;
    case box_icon::question: return GTK_MESSAGE_QUESTION;
    }
    return GTK_MESSAGE_OTHER;
}

GtkButtonsType buttons_type(box_buttons buttons)
{
    switch (buttons) {
    case box_buttons::ok: return GTK_BUTTONS_OK;
    case box_buttons::ok_cancel: return GTK_BUTTONS_OK_CANCEL;
    case box_buttons::yes_no: return GTK_BUTTONS_YES_NO;
    }
    return GTK_BUTTONS_OK;
}

box_answer closed_answer(box_buttons buttons)
{
    return buttons == box_buttons::yes_no ? box_answer::no : box_answer::cancel;
}

gint response_of(box_answer answer)
{
    switch (answer) {
    case box_answer::ok: return GTK_RESPONSE_OK;
    case box_answer::cancel: return GTK_RESPONSE_CANCEL;
    case box_answer::yes: return GTK_RESPONSE_YES;
    case box_answer::no: return GTK_RESPONSE_NO;
    }
    return GTK_RESPONSE_DELETE_EVENT;
}

// A box on screen handed to detail::message_box_hook, which answers it.
struct hooked_box {
    GtkWidget* box;
    const std::string& caption;
    const std::string& text;
    guint source = 0;
};

gboolean answer_by_hook(gpointer data)
{
    auto* hooked = static_cast<hooked_box*>(data);
    hooked->source = 0;
    gtk_dialog_response(GTK_DIALOG(hooked->box),
                        response_of(detail::message_box_hook(hooked->caption, hooked->text)));
    return G_SOURCE_REMOVE;
}

}  // namespace

namespace detail {

std::function<box_answer(const std::string& caption, const std::string& text)> message_box_hook;

}  // namespace detail

box_answer show_message_box(window_handle owner, const std::string& text, const std::string& caption,
                            box_buttons buttons, box_icon icon)
{
    if (!detail::start_desktop_services()) {
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return closed_answer(buttons);
    }
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(icon), buttons_type(buttons),
                                            "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    // OK or Yes is the default button with the keyboard, so Return answers it.
    detail::focus_default_button(box, buttons == box_buttons::yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
    gtk_widget_realize(box);
    detail::make_transient_for_host(box, owner);
    hooked_box hooked{box, caption, text};
    if (detail::message_box_hook)
        hooked.source = g_idle_add(answer_by_hook, &hooked);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    if (hooked.source)
        g_source_remove(hooked.source);
    gtk_widget_destroy(box);
    detail::pump_desktop_services();
    detail::clear_stale_input();
    switch (response) {
    case GTK_RESPONSE_OK: return box_answer::ok;
    case GTK_RESPONSE_YES: return box_answer::yes;
    case GTK_RESPONSE_NO: return box_answer::no;
    case GTK_RESPONSE_CANCEL: return box_answer::cancel;
    default: return closed_answer(buttons);
    }
}

}  // namespace wnd_system
