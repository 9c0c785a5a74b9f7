// The desktop's size, and the window settings readers that need it.

#include "wnd_system/window_settings.hpp"

#include <SDL.h>

namespace wnd_system {

screen_size desktop_size()
{
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return {800, 600};
    SDL_DisplayMode mode{};
    screen_size size{800, 600};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        size = {mode.w, mode.h};
    if (!started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return size;
}

view_parameters read_view_parameters(const boost::property_tree::ptree& tree)
{
    return read_view_parameters(tree, desktop_size());
}

window_placement default_window_placement(const view_parameters& view)
{
    return default_window_placement(view, desktop_size());
}

window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view)
{
    return read_window_placement(tree, view, desktop_size());
}

}  // namespace wnd_system
