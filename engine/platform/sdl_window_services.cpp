// The wait and arrow cursors through SDL.

#include "wnd_system/window_services.hpp"

#include <SDL.h>

namespace wnd_system {

void show_wait_cursor(bool wait)
{
    // System cursors are made once and kept: SDL_SetCursor holds on to the one in use.
    static SDL_Cursor* const arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    static SDL_Cursor* const busy = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    if (SDL_Cursor* chosen = wait ? busy : arrow)
        SDL_SetCursor(chosen);
}

}  // namespace wnd_system
