#pragma once
// Reading the X11 window properties through which the window manager speaks (_NET_SUPPORTED,
// _NET_WM_STATE, _NET_FRAME_EXTENTS); only for the platform files that talk to X11 themselves.

#include <X11/Xlib.h>

#include <vector>

namespace wnd_system::detail {

// The items of `window`'s 32-bit list `property` of type `type` (XA_ATOM, XA_CARDINAL), at most
// `max_items`; empty when the window has no such property or it has another type.
std::vector<unsigned long> list_property(Display* display, Window window, Atom property, Atom type,
                                         long max_items);

// Whether `window`'s atom list `property` holds `wanted`.
bool atom_listed(Display* display, Window window, Atom property, Atom wanted);

}  // namespace wnd_system::detail
