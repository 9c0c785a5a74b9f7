// The popup menu over the host window, driven with real key presses: greyed items cannot be
// chosen, Escape dismisses it, and the choice comes back once the menu has closed.

#include "support/host_frame.hpp"

#include "wnd_system/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct context_menu_window : ::testing::Test, test_support::host_frame_fixture {
    void TearDown() override { wnd_system::detail::popup_menu_shown_hook = nullptr; }
};

struct menu_case {
    const char* name;
    bool enabled[4];
    std::vector<std::string> keys;
    int chosen;
};

class context_menu_keys : public context_menu_window, public ::testing::WithParamInterface<menu_case> {};

TEST_P(context_menu_keys, returns_the_index_of_the_item_chosen)
{
    const menu_case& c = GetParam();
    int shown = 0;
    int frames_while_open = -1;
    int frames_after = -1;
    int chosen = -2;
    test_support::recording_app* running = nullptr;
    wnd_system::detail::popup_menu_shown_hook = [&] {
        ++shown;
        frames_while_open = running->frames;
        std::vector<std::string> command{"xdotool", "key"};
        command.insert(command.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(display.run(command).exit_code, 0);
    };
    run_in_first_frame([&](test_support::recording_app& app) {
        running = &app;
        chosen = wnd_system::context_menu(app.window, c.enabled[0], "Copy AO Texture to Clipboard", c.enabled[1],
                                          "Save AO Texture", c.enabled[2], "Save Vertex AO", c.enabled[3],
                                          "Unwrap UV coordinates");
        frames_after = app.frames;
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(chosen, c.chosen);
    // The menu ran inside the first frame and no other frame ran until it closed.
    EXPECT_EQ(frames_while_open, 1);
    EXPECT_EQ(frames_after, 1);
}

INSTANTIATE_TEST_SUITE_P(
    menus, context_menu_keys,
    ::testing::Values(menu_case{"first", {true, true, true, true}, {"Down", "Return"}, 0},
                      menu_case{"third", {true, true, true, true}, {"Down", "Down", "Down", "Return"}, 2},
                      // Greyed items are passed over: the first key reaches the first enabled one.
                      menu_case{"greyed_passed_over", {false, false, true, true}, {"Down", "Return"}, 2},
                      menu_case{"only_unwrap", {false, false, false, true}, {"Down", "Return"}, 3},
                      menu_case{"escape", {true, true, true, true}, {"Escape"}, -1},
                      menu_case{"escape_after_moving", {false, false, false, true}, {"Down", "Escape"}, -1}),
    [](const ::testing::TestParamInfo<menu_case>& info) { return std::string(info.param.name); });

}  // namespace
