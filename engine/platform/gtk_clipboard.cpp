// The clipboard image through GTK's clipboard.

#include "platform/sdl_host_internal.hpp"

#include "wnd_system/clipboard.hpp"

#include <gtk/gtk.h>

#include <cstddef>

namespace wnd_system {

void copy_image_to_clipboard(unsigned width, unsigned height, const unsigned char* pixels)
{
    if (width == 0 || height == 0 || !pixels || width > 0x7fffu || height > 0x7fffu)
        return;
    if (!detail::start_desktop_services())
        return;
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(width), int(height));
    if (!image)
        return;
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* rows = gdk_pixbuf_get_pixels(image);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* source = pixels + std::size_t(y) * width;
        guchar* row = rows + std::size_t(y) * std::size_t(stride);
        for (unsigned x = 0; x < width; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = source[x];
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(clipboard, image);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    g_object_unref(image);
    detail::pump_desktop_services();
}

namespace detail {

void store_clipboard()
{
    if (desktop_services_started())
        gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace detail

}  // namespace wnd_system
