// Dropped files: SDL's drop events (begin, files, complete) become one call of the callback.

#include "platform/sdl_host_internal.hpp"

#include "wnd_system/drop_target.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace wnd_system {

void allow_drop_target(window_handle window, drop_callback callback)
{
    if (!detail::sdl_window_of(window))
        BOOST_THROW_EXCEPTION(
            std::runtime_error("RegisterDragDrop failed in wnd_system::allow_drop_target"));
    detail::set_drop_callback(std::move(callback));
}

void revoke_drop_target(window_handle window)
{
    if (detail::sdl_window_of(window))
        detail::set_drop_callback(nullptr);
}

namespace detail {

// SDL's own modifier state is stale while another program holds the keyboard focus (a drag from
// a file manager), so Ctrl is read from the pointer's state on the display.
bool ctrl_held_at_pointer(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x,
                          &root_y, &x, &y, &mask))
            return (mask & ControlMask) != 0;
    }
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

}  // namespace detail

}  // namespace wnd_system
