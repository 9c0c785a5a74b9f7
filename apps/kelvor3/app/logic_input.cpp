// The mouse and key handlers: clicks become pick requests, drags move the camera or the UV view,
// the shortcuts, and the keys the views need (modifiers, the view modes, the camera's keys).

#include "kelvor3/app/logic.hpp"
#include "kelvor3/app/shortcut_rules.hpp"

#include "logging/log.hpp"
#include "wnd_system/help_document.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/shell_open.hpp"
#include "wnd_system/virtual_keys.hpp"

#include <chrono>

namespace kelvor3 {

namespace {

// How long xdg-open may take to hand the help page on and end; a failure it reports later is
// that of a browser it ran in the foreground, after the page was shown.
constexpr std::chrono::seconds help_handoff{60};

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
    // The release of a fly movement key always reaches the camera, also when the key ends a
    // shortcut or the UV view is shown, so no movement stays held. Q toggles the camera mode and
    // goes to the camera only as an ordinary key.
    if (key != 'Q')
        camera.key_up(key);
    switch (key_up_action_for(key, ctrl, alt, shift)) {
    case key_up_action::select_all: select_all(); break;
    case key_up_action::clear_selection: clear_selection(); break;
    case key_up_action::invert_selection: invert_selection(); break;
    case key_up_action::open_dialog: open_dialog(); break;
    case key_up_action::save_model: save_model(); break;
    case key_up_action::uv_view: uv_mode = true; break;
    case key_up_action::view_3d: uv_mode = false; break;
    case key_up_action::toggle_wireframe: wire_mode = !wire_mode; break;
    case key_up_action::shift_released: shift = false; break;
    case key_up_action::ctrl_released: ctrl = false; break;
    case key_up_action::alt_released: alt = false; break;
    case key_up_action::help: open_help(); break;
    case key_up_action::camera:
        if (key == 'Q' && !uv_mode)
            camera.key_up(key);
        break;
    }
}

void logic::open_help()
{
    // xdg-open hands the page to the browser and ends; what it says comes to a later frame, so a
    // hanging xdg-open never holds the window.
    help_opening = wnd_system::shell_open_watched(wnd_system::help_document_path(), help_handoff,
                                                  &wnd_system::wake_main_loop);
}

void logic::report_help_failure()
{
    if (!help_opening || help_opening->outcome.load() == wnd_system::open_outcome::pending)
        return;
    const std::shared_ptr<const wnd_system::open_watch> watch = std::move(help_opening);
    help_opening.reset();
    if (watch->outcome.load() != wnd_system::open_outcome::failed)
        return;
    const std::string page = wnd_system::help_document_path();
    if (logging::mask & logging::level::warn)
        logging::warn() << "Failed to open the help page " << page << ": " << watch->reason << logging::endl;
    wnd_system::show_message_box(window,
                                 "The help page could not be opened (" + watch->reason +
                                     ").\n\nOpen this file in a web browser:\n" + page,
                                 "Help", wnd_system::box_buttons::ok, wnd_system::box_icon::warning);
}

}  // namespace kelvor3
