// The window manager's word, read from X11 window properties: what it supports and what it has
// made of the host window (SDL's window flags show only the states SDL asked for itself).

#include "platform/sdl_host_internal.hpp"
#include "platform/x11_properties.hpp"

#include <SDL_syswm.h>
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

bool full_screen_by_window_manager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    return atom_listed(display, info.info.x11.window, XInternAtom(display, "_NET_WM_STATE", False),
                       XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

}  // namespace wnd_system::detail
