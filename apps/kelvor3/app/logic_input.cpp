// The mouse and key handlers: clicks become pick requests, drags move the camera or the UV view,
// and the keys the views need (modifiers, the open dialog, the view modes, the camera's keys).

#include "kelvor3/app/logic.hpp"

#include "logging/log.hpp"
#include "wnd_system/help_document.hpp"
#include "wnd_system/shell_open.hpp"
#include "wnd_system/virtual_keys.hpp"

namespace kelvor3 {

namespace {

bool no_widget_holds_mouse(const gui::input_state& in)
{
    return in.active == 0 || in.active == -1;
}

}  // namespace

void logic::on_mouse_button(std::int16_t x, std::int16_t y, unsigned buttons)
{
    const bool left = (buttons & 1u) != 0;
    const bool right = (buttons & 4u) != 0;
    gui_input.left_down = left;
    if (gui_input.right_down && !right)
        gui_input.right_click = true;
    gui_input.right_down = right;

    if (no_widget_holds_mouse(gui_input)) {
        if (!mouse.left_was_down && left)
            mouse.press = {x, y};
        else if (click_ready && mouse.left_was_down && !left && x == mouse.press[0] && y == mouse.press[1])
            pick_request = pixel_pair{x, y};
    }
    // A click needs a frame between its press and its release.
    click_ready = false;
    mouse.left_was_down = left;
}

void logic::on_mouse_move(std::int16_t x, std::int16_t y, unsigned buttons)
{
    if (!mouse.moved_before) {
        mouse.moved_before = true;
        mouse.last = {x, y};
        mouse.last_buttons = buttons;
    }
    const auto dx = std::int16_t(x - mouse.last[0]);
    const auto dy = std::int16_t(y - mouse.last[1]);
    mouse.last = {x, y};
    if (no_widget_holds_mouse(gui_input) && (dx != 0 || dy != 0) && buttons == mouse.last_buttons) {
        if (uv_mode)
            uv_view.drag(dx, dy, buttons);
        else
            camera.drag(dx, dy, buttons);
    }
    gui_input.mouse = {x, y};
    mouse.last_buttons = buttons;
}

void logic::on_key_down(unsigned key)
{
    namespace vk = wnd_system::vk;
    if (key == vk::shift)
        shift = true;
    else if (key == vk::control)
        ctrl = true;
    else if (key == vk::menu)
        alt = true;
    else if (!uv_mode)
        camera.key_down(key);
}

void logic::on_key_up(unsigned key)
{
    namespace vk = wnd_system::vk;
    // The release of a fly movement key always reaches the camera, also when the key ends a
    // shortcut or the UV view is shown, so no movement stays held. Q toggles the camera mode and
    // goes to the camera only as an ordinary key.
    if (key != 'Q')
        camera.key_up(key);
    if (ctrl && !alt && !shift) {
        switch (key) {
        case 'A': select_all(); return;
        case 'D': clear_selection(); return;
        case 'I': invert_selection(); return;
        case 'O': open_dialog(); return;
        case 'S': save_model(); return;
        default: break;
        }
    }
    if (alt && !ctrl && !shift && (key == '2' || key == '3' || key == '4')) {
        if (key == '4')
            wire_mode = !wire_mode;
        else
            uv_mode = key == '2';
        return;
    }
    if (key == vk::shift)
        shift = false;
    else if (key == vk::control)
        ctrl = false;
    else if (key == vk::menu)
        alt = false;
    else if (key == vk::f1)
        open_help();
    else if (key == 'Q' && !uv_mode)
        camera.key_up(key);
}

void logic::open_help()
{
    const std::string page = wnd_system::help_document_path();
    if (!wnd_system::shell_open(page) && (logging::mask & logging::level::warn))
        logging::warn() << "Failed to open the help page " << page << logging::endl;
}

}  // namespace kelvor3
