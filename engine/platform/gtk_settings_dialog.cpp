// The settings dialog as a GTK 3 dialog, modal over the main window.

#include "platform/gtk_host_window.hpp"
#include "platform/sdl_host_internal.hpp"

#include "logging/log.hpp"
#include "wnd_system/settings_dialog.hpp"
#include "wnd_system/shell_open.hpp"

#include <gtk/gtk.h>

#include <cstring>

namespace wnd_system {

namespace {

constexpr int response_ok = 1;
constexpr int response_cancel = 2;

// The dialog's widgets and the colours picked while it is open.
struct settings_window {
    GtkWidget* dialog = nullptr;
    GtkWidget* img_format = nullptr;
    GtkWidget* v_ao_format = nullptr;
    GtkWidget* ask_overwrite = nullptr;
    GtkWidget* up_axis = nullptr;
    GtkWidget* fov = nullptr;
    GtkWidget* select_button = nullptr;
    GtkWidget* wire_button = nullptr;
    GtkWidget* bg_button = nullptr;
    GtkWidget* auto_update = nullptr;
    GtkWidget* about = nullptr;
    std::uint32_t select_color = 0;
    std::uint32_t wire_color = 0;
    std::uint32_t bg_color = 0;
    const settings_dialog_actions* actions = nullptr;
    bool hook_done = false;
};

GtkWidget* combo(std::initializer_list<const char*> entries)
{
    GtkWidget* box = gtk_combo_box_text_new();
    for (const char* entry : entries)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(box), entry);
    return box;
}

GtkWidget* label(const char* text)
{
    GtkWidget* widget = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
    return widget;
}

// A framed group whose content is a grid; returns the grid.
GtkWidget* group(GtkWidget* parent_box, const char* title)
{
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    gtk_box_pack_start(GTK_BOX(parent_box), frame, FALSE, FALSE, 0);
    return grid;
}

void set_swatch(GtkWidget* button, std::uint32_t color)
{
    const auto pixels = color_swatch_pixels(color);
    GdkPixbuf* copy = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, swatch_width, swatch_height);
    const int stride = gdk_pixbuf_get_rowstride(copy);
    guchar* target = gdk_pixbuf_get_pixels(copy);
    for (int y = 0; y < swatch_height; ++y)
        std::memcpy(target + y * stride, &pixels[std::size_t(y * swatch_width * 4)], swatch_width * 4);
    // The button owns its image; the previous one goes with it.
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_pixbuf(copy));
    gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    g_object_unref(copy);
}

// Only digits may be typed or pasted into the field of view entry.
void digits_only(GtkEditable* editable, const gchar* text, gint length, gint*, gpointer)
{
    const std::size_t size = length < 0 ? std::strlen(text) : std::size_t(length);
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] < '0' || text[i] > '9') {
            g_signal_stop_emission_by_name(editable, "insert-text");
            return;
        }
}

void choose_color(GtkWidget* button, std::uint32_t& color, GtkWidget* owner)
{
    GtkWidget* chooser = gtk_color_chooser_dialog_new(nullptr, GTK_WINDOW(owner));
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
    const GdkRGBA start{(color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0,
                        1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &start);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK) {
        GdkRGBA chosen;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &chosen);
        auto byte = [](double v) { return std::uint32_t(v <= 0.0 ? 0.0 : v >= 1.0 ? 255.0 : v * 255.0 + 0.5); };
        const std::uint32_t picked =
            byte(chosen.red) | byte(chosen.green) << 8 | byte(chosen.blue) << 16 | 0xFF000000u;
        if (picked != color) {
            color = picked;
            set_swatch(button, color);
        }
    }
    gtk_widget_destroy(chooser);
}

void on_color(GtkButton* button, gpointer data)
{
    auto* window = static_cast<settings_window*>(data);
    GtkWidget* widget = GTK_WIDGET(button);
    std::uint32_t& color = widget == window->select_button ? window->select_color
                           : widget == window->wire_button ? window->wire_color
                                                            : window->bg_color;
    choose_color(widget, color, window->dialog);
}

void on_website(GtkButton*, gpointer data)
{
    auto* window = static_cast<settings_window*>(data);
    shell_open(window->actions->home_page);
}

void on_check_now(GtkButton*, gpointer data)
{
    auto* window = static_cast<settings_window*>(data);
    const unsigned result = window->actions->check_for_update ? window->actions->check_for_update() : 2u;
    const update_check_report report = manual_update_report(result);
    if (report.warning) {
        if (logging::mask & logging::level::warn)
            logging::warn() << report.log_line << logging::endl;
    } else if (logging::mask & logging::level::info) {
        logging::info() << report.log_line << logging::endl;
    }
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window->dialog), GTK_DIALOG_MODAL,
                                            report.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                                            report.offers_website ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            report.message);
    gtk_window_set_title(GTK_WINDOW(box), "Check for Updates");
    detail::focus_default_button(box, GTK_RESPONSE_OK);
    const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(box);
    if (report.offers_website && ok)
        shell_open(window->actions->home_page);
}

void show_fields(settings_window& window, const settings_dialog_fields& fields)
{
    gtk_combo_box_set_active(GTK_COMBO_BOX(window.img_format), fields.img_format);
    gtk_combo_box_set_active(GTK_COMBO_BOX(window.v_ao_format), fields.v_ao_format);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window.ask_overwrite), fields.ask_overwrite);
    gtk_combo_box_set_active(GTK_COMBO_BOX(window.up_axis), fields.y_up ? 1 : 0);
    gtk_entry_set_text(GTK_ENTRY(window.fov), fields.fov_text.c_str());
    window.select_color = fields.select_color;
    window.wire_color = fields.wire_color;
    window.bg_color = fields.bg_color;
    set_swatch(window.select_button, window.select_color);
    set_swatch(window.wire_button, window.wire_color);
    set_swatch(window.bg_button, window.bg_color);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window.auto_update), fields.auto_update);
    gtk_label_set_text(GTK_LABEL(window.about), fields.about_text.c_str());
}

settings_dialog_fields read_fields(const settings_window& window)
{
    settings_dialog_fields fields;
    fields.img_format = gtk_combo_box_get_active(GTK_COMBO_BOX(window.img_format));
    fields.v_ao_format = gtk_combo_box_get_active(GTK_COMBO_BOX(window.v_ao_format));
    fields.ask_overwrite = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(window.ask_overwrite));
    fields.y_up = gtk_combo_box_get_active(GTK_COMBO_BOX(window.up_axis)) == 1;
    fields.fov_text = gtk_entry_get_text(GTK_ENTRY(window.fov));
    fields.select_color = window.select_color;
    fields.wire_color = window.wire_color;
    fields.bg_color = window.bg_color;
    fields.auto_update = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(window.auto_update));
    fields.about_text = gtk_label_get_text(GTK_LABEL(window.about));
    return fields;
}

// Runs the test hook once the dialog is on screen.
gboolean run_test_hook(gpointer data)
{
    auto* window = static_cast<settings_window*>(data);
    if (!gtk_widget_get_mapped(window->dialog))
        return G_SOURCE_CONTINUE;
    window->hook_done = true;
    settings_dialog_fields shown = read_fields(*window);
    const int response = detail::settings_dialog_test_hook(shown);
    show_fields(*window, shown);
    gtk_dialog_response(GTK_DIALOG(window->dialog), response);
    return G_SOURCE_REMOVE;
}

void build(settings_window& window)
{
    window.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(window.dialog), "Kelvor Settings");
    gtk_window_set_modal(GTK_WINDOW(window.dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window.dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(window.dialog), GTK_WIN_POS_CENTER_ON_PARENT);

    GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(columns), 8);
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(columns), left, FALSE, FALSE, 0);
    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(columns), right, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window.dialog))), columns, TRUE, TRUE,
                       0);

    GtkWidget* saving = group(left, "Saving");
    window.img_format = combo({"PNG", "TGA", "HDR"});
    window.v_ao_format = combo({"Vertex Color", "U texcoord", "W texcoord"});
    window.ask_overwrite = gtk_check_button_new_with_label("Ask texture overwrite");
    gtk_grid_attach(GTK_GRID(saving), label("Image save format:"), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(saving), window.img_format, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(saving), label("Save vertex AO as*:"), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(saving), window.v_ao_format, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(saving),
                    label("*Vertex Color isn't supported by OBJ files\nW texcoord is supported only by OBJ"), 0, 2,
                    2, 1);
    gtk_grid_attach(GTK_GRID(saving), window.ask_overwrite, 0, 3, 2, 1);

    GtkWidget* scene = group(left, "Scene");
    window.up_axis = combo({"Z", "Y"});
    window.fov = gtk_entry_new();
    gtk_entry_set_input_purpose(GTK_ENTRY(window.fov), GTK_INPUT_PURPOSE_DIGITS);
    gtk_entry_set_width_chars(GTK_ENTRY(window.fov), 6);
    g_signal_connect(window.fov, "insert-text", G_CALLBACK(digits_only), nullptr);
    // Return in the field presses the default button, OK.
    gtk_entry_set_activates_default(GTK_ENTRY(window.fov), TRUE);
    gtk_grid_attach(GTK_GRID(scene), label("Up axis*:"), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(scene), window.up_axis, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(scene), label("*reload the current scene for this setting to take effect"), 0, 1,
                    2, 1);
    gtk_grid_attach(GTK_GRID(scene), label("Field of View angle:"), 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(scene), window.fov, 1, 2, 1, 1);

    GtkWidget* colors = group(left, "Colors");
    window.select_button = gtk_button_new_with_label("Selection");
    window.wire_button = gtk_button_new_with_label("Wireframe");
    window.bg_button = gtk_button_new_with_label("Background");
    gtk_grid_attach(GTK_GRID(colors), window.select_button, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(colors), window.wire_button, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(colors), window.bg_button, 0, 1, 1, 1);
    for (GtkWidget* button : {window.select_button, window.wire_button, window.bg_button})
        g_signal_connect(button, "clicked", G_CALLBACK(on_color), &window);

    GtkWidget* other = group(left, "Other");
    window.auto_update = gtk_check_button_new_with_label("Automatically check for new version");
    gtk_grid_attach(GTK_GRID(other), window.auto_update, 0, 0, 1, 1);

    GtkWidget* about = group(right, "About");
    window.about = label("");
    GtkWidget* website = gtk_button_new_with_label("Visit Website");
    GtkWidget* check_now = gtk_button_new_with_label("Check for Updates Now");
    g_signal_connect(website, "clicked", G_CALLBACK(on_website), &window);
    g_signal_connect(check_now, "clicked", G_CALLBACK(on_check_now), &window);
    gtk_grid_attach(GTK_GRID(about), window.about, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(about), website, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(about), check_now, 0, 2, 1, 1);

    gtk_dialog_add_button(GTK_DIALOG(window.dialog), "OK", response_ok);
    gtk_dialog_add_button(GTK_DIALOG(window.dialog), "Cancel", response_cancel);
    gtk_dialog_set_default_response(GTK_DIALOG(window.dialog), response_ok);
}

}  // namespace

bool settings_dialog(window_handle owner, settings_dialog_fields& fields, const settings_dialog_actions& actions)
{
    if (!detail::start_desktop_services())
        return false;
    settings_window window;
    window.actions = &actions;
    build(window);
    show_fields(window, fields);
    gtk_widget_show_all(window.dialog);
    gtk_widget_realize(window.dialog);
    detail::make_transient_for_host(window.dialog, owner);
    guint hook_source = 0;
    if (detail::settings_dialog_test_hook)
        hook_source = g_timeout_add(10, run_test_hook, &window);
    const int response = gtk_dialog_run(GTK_DIALOG(window.dialog));
    if (hook_source && !window.hook_done)
        g_source_remove(hook_source);
    const bool accepted = response == response_ok;
    if (accepted)
        fields = read_fields(window);
    gtk_widget_destroy(window.dialog);
    // GTK's pending work finishes before the window takes input again, and what the window
    // missed meanwhile is forgotten.
    detail::pump_desktop_services();
    detail::clear_stale_input();
    return accepted;
}

}  // namespace wnd_system
