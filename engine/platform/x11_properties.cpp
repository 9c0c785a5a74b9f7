// Reading the window manager's X11 window properties: typed 32-bit lists and atom lists.

#include "platform/x11_properties.hpp"

#include <X11/Xatom.h>

#include <algorithm>

namespace wnd_system::detail {

std::vector<unsigned long> list_property(Display* display, Window window, Atom property, Atom type,
                                         long max_items)
{
    Atom found_type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, max_items, False, type, &found_type, &format, &count,
                           &left, &data) == Success && data) {
        // Xlib hands 32-bit items over as longs.
        if (found_type == type && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

bool atom_listed(Display* display, Window window, Atom property, Atom wanted)
{
    const std::vector<unsigned long> atoms = list_property(display, window, property, XA_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

}  // namespace wnd_system::detail
