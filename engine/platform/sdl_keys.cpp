// SDL key codes as the host's key codes, and the key state the application asks for.

#include "platform/sdl_host_internal.hpp"

#include "wnd_system/app.hpp"
#include "wnd_system/virtual_keys.hpp"

#include <SDL.h>

namespace wnd_system {

namespace detail {

unsigned virtual_key(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + unsigned(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + unsigned(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return vk::f1 + unsigned(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return vk::f1 + 12 + unsigned(key - SDLK_F13);
    switch (key) {
    case SDLK_BACKSPACE: return vk::back;
    case SDLK_TAB: return vk::tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return vk::enter;
    case SDLK_ESCAPE: return vk::escape;
    case SDLK_SPACE: return vk::space;
    case SDLK_PAGEUP: return vk::prior;
    case SDLK_PAGEDOWN: return vk::next;
    case SDLK_END: return vk::end;
    case SDLK_HOME: return vk::home;
    case SDLK_LEFT: return vk::left;
    case SDLK_UP: return vk::up;
    case SDLK_RIGHT: return vk::right;
    case SDLK_DOWN: return vk::down;
    case SDLK_INSERT: return vk::insert;
    case SDLK_DELETE: return vk::del;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return vk::shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return vk::control;
    case SDLK_LALT:
    case SDLK_RALT: return vk::menu;
    default: return 0;
    }
}

}  // namespace detail

bool key_held(unsigned key)
{
    const SDL_Keymod mods = SDL_GetModState();
    switch (key) {
    case vk::shift: return (mods & KMOD_SHIFT) != 0;
    case vk::control: return (mods & KMOD_CTRL) != 0;
    case vk::menu: return (mods & KMOD_ALT) != 0;
    default: break;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // The SDL key codes that map to `key`: letters and digits are their lower-case characters.
    SDL_Keycode code = SDLK_UNKNOWN;
    if (key >= 'A' && key <= 'Z')
        code = SDLK_a + SDL_Keycode(key - 'A');
    else if (key >= '0' && key <= '9')
        code = SDLK_0 + SDL_Keycode(key - '0');
    else {
        for (SDL_Scancode scancode = SDL_SCANCODE_A; scancode < SDL_NUM_SCANCODES;
             scancode = SDL_Scancode(scancode + 1)) {
            const SDL_Keycode candidate = SDL_GetKeyFromScancode(scancode);
            if (candidate != SDLK_UNKNOWN && detail::virtual_key(candidate) == key &&
                int(scancode) < count && state[scancode])
                return true;
        }
        return false;
    }
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(code);
    return scancode != SDL_SCANCODE_UNKNOWN && int(scancode) < count && state[scancode];
}

}  // namespace wnd_system
