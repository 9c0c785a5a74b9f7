/*
 * Maps a released key and the held modifiers to one key_up_action through three checks in turn:
 * Ctrl-only letters, Alt-only digits, then keys matched whatever is held.
 */
#include "kelvor3/app/shortcut_rules.hpp"

#include "wnd_system/virtual_keys.hpp"

namespace kelvor3 {

key_up_action key_up_action_for(unsigned key, bool ctrl, bool alt, bool shift)
{
    namespace vk = wnd_system::vk;
    // Letters and digits are matched by their character codes.
    if (ctrl && !alt && !shift) {
        switch (key) {
        case 'A': return key_up_action::select_all;
        case 'D': return key_up_action::clear_selection;
        case 'I': return key_up_action::invert_selection;
        case 'O': return key_up_action::open_dialog;
        case 'S': return key_up_action::save_model;
        default: break;
        }
    }
    if (alt && !ctrl && !shift) {
        switch (key) {
        case '2': return key_up_action::uv_view;
        case '3': return key_up_action::view_3d;
        case '4': return key_up_action::toggle_wireframe;
        default: break;
        }
    }
    // Also reached by shortcut keys with other modifiers: Ctrl+Shift+A or a bare A gives camera.
    switch (key) {
    case vk::shift: return key_up_action::shift_released;
    case vk::control: return key_up_action::ctrl_released;
    case vk::menu: return key_up_action::alt_released;
    case vk::f1: return key_up_action::help;
    default: return key_up_action::camera;
    }
}

}  // namespace kelvor3
