// The action each key release takes with the modifiers held.

#include "kelvor3/app/shortcut_rules.hpp"
#include "wnd_system/virtual_keys.hpp"

#include <gtest/gtest.h>

namespace {

using kelvor3::key_up_action;
namespace vk = wnd_system::vk;

struct held {
    bool ctrl, alt, shift;
};
constexpr held none{false, false, false}, ctrl{true, false, false}, alt{false, true, false},
    shift{false, false, true}, ctrl_shift{true, false, true}, ctrl_alt{true, true, false},
    alt_shift{false, true, true}, all{true, true, true};

struct row {
    unsigned key;
    held mods;
    key_up_action action;
};

TEST(shortcut_rules, each_key_and_modifier_set_takes_its_action)
{
    const row rows[] = {
        {'A', ctrl, key_up_action::select_all},
        {'D', ctrl, key_up_action::clear_selection},
        {'I', ctrl, key_up_action::invert_selection},
        {'O', ctrl, key_up_action::open_dialog},
        {'S', ctrl, key_up_action::save_model},
        {'2', alt, key_up_action::uv_view},
        {'3', alt, key_up_action::view_3d},
        {'4', alt, key_up_action::toggle_wireframe},
        // Other modifiers with them, or none: the key is the camera's.
        {'A', ctrl_shift, key_up_action::camera},
        {'A', ctrl_alt, key_up_action::camera},
        {'A', none, key_up_action::camera},
        {'A', alt, key_up_action::camera},
        {'D', shift, key_up_action::camera},
        {'S', ctrl_shift, key_up_action::camera},
        {'O', all, key_up_action::camera},
        {'2', ctrl_alt, key_up_action::camera},
        {'3', alt_shift, key_up_action::camera},
        {'4', none, key_up_action::camera},
        {'4', ctrl, key_up_action::camera},
        {'2', ctrl, key_up_action::camera},
        // Keys without a shortcut fall through to the camera with any modifiers.
        {'W', ctrl, key_up_action::camera},
        {'Q', ctrl, key_up_action::camera},
        {'5', alt, key_up_action::camera},
        {vk::space, alt, key_up_action::camera},
        // A modifier's own release, with anything held.
        {vk::shift, all, key_up_action::shift_released},
        {vk::control, ctrl, key_up_action::ctrl_released},
        {vk::menu, alt_shift, key_up_action::alt_released},
        {vk::menu, none, key_up_action::alt_released},
        // F1 whatever is held; the other function keys are the camera's.
        {vk::f1, none, key_up_action::help},
        {vk::f1, ctrl, key_up_action::help},
        {vk::f1, alt, key_up_action::help},
        {vk::f1, shift, key_up_action::help},
        {vk::f1, all, key_up_action::help},
        {vk::f1 + 1, none, key_up_action::camera},
    };
    for (const row& r : rows)
        EXPECT_EQ(kelvor3::key_up_action_for(r.key, r.mods.ctrl, r.mods.alt, r.mods.shift), r.action)
            << "key " << r.key << " ctrl " << r.mods.ctrl << " alt " << r.mods.alt << " shift " << r.mods.shift;
}

}  // namespace
