// The window manager's word on the host window, read from its X11 properties: whether it shows it
// full screen (SDL's window flags show only the states SDL asked for itself).

#include "platform/sdl_host_internal.hpp"
#include "platform/x11_properties.hpp"

#include <SDL_syswm.h>

namespace wnd_system::detail {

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
