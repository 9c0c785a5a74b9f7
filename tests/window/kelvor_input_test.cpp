// The application object's input handlers in a real window: the selection shortcuts on a scene of
// 33 objects, Ctrl+Shift+A going to the camera, the view switches, a fly key released with Ctrl
// held or in the UV view stopping the camera, and the mouse rules of clicks and drags.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kelvor3/app/logic.hpp"
#include "support/logic_host.hpp"
#include "support/process.hpp"
#include "wnd_system/virtual_keys.hpp"

namespace {

namespace vk = wnd_system::vk;
constexpr int width = 640, height = 480;

// `count` separate quads side by side, one group each.
std::string quads_obj(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string x0 = std::to_string(3 * i), x1 = std::to_string(3 * i + 2);
        text += "g part" + std::to_string(i) + "\n";
        text += "v " + x0 + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 2 0\nv " + x0 + " 2 0\n";
        const std::string b = std::to_string(4 * i + 1), c = std::to_string(4 * i + 2), d = std::to_string(4 * i + 3),
                          e = std::to_string(4 * i + 4);
        text += "f " + b + " " + c + " " + d + " " + e + "\n";
    }
    return text;
}

bool same_view(const vmath::transform& a, const vmath::transform& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the fly camera has a velocity to apply in the next frame.
bool moving(const kelvor3::fly_camera& fly)
{
    return fly.velocity.x != 0.0f || fly.velocity.y != 0.0f || fly.velocity.z != 0.0f || fly.climb != 0.0f;
}

class kelvor_input : public ::testing::Test, protected test_support::logic_host {
protected:
    void SetUp() override
    {
        app = start(width, height);
        ASSERT_NE(app, nullptr);
    }

    void TearDown() override { host.reset(); }

    void load_quads(int count)
    {
        ASSERT_TRUE(test_support::write_file(dir.file("quads.obj"), quads_obj(count)));
        app->open_files({dir.file("quads.obj")});
        app->update();
        ASSERT_EQ(app->scene.object_count, std::uint32_t(count));
    }

    // The key released while `modifier` is held (pressed before, released after it).
    void with_modifier(unsigned modifier, unsigned key)
    {
        app->on_key_down(modifier);
        app->on_key_up(key);
        app->on_key_up(modifier);
    }

    kelvor3::logic* app = nullptr;
};

TEST_F(kelvor_input, ctrl_a_i_and_d_select_all_invert_and_clear_within_the_object_count)
{
    load_quads(33);
    with_modifier(vk::control, 'A');
    ASSERT_EQ(app->scene.selection.size(), 2u);
    EXPECT_EQ(app->scene.selection[0], 0xFFFFFFFFu);
    EXPECT_EQ(app->scene.selection[1], 1u);
    EXPECT_EQ(app->scene.selection_settings.mode, app->scene.objects[0].second.settings.mode);

    with_modifier(vk::control, 'I');
    EXPECT_EQ(app->scene.selection[0], 0u);
    EXPECT_EQ(app->scene.selection[1], 0u);
    EXPECT_EQ(app->scene.selection_settings.mode, 0);

    app->scene.set_selected(5, true);
    app->scene.set_selected(32, true);
    with_modifier(vk::control, 'I');
    EXPECT_EQ(app->scene.selection[0], ~(1u << 5));
    EXPECT_EQ(app->scene.selection[1], 0u);

    with_modifier(vk::control, 'D');
    EXPECT_EQ(app->scene.selection[0], 0u);
    EXPECT_EQ(app->scene.selection[1], 0u);
}

TEST_F(kelvor_input, ctrl_shift_a_goes_to_the_camera_and_selects_nothing)
{
    load_quads(33);
    app->on_key_up('Q');  // fly mode: A is a movement key
    ASSERT_TRUE(app->camera.fly_mode);
    app->on_key_down(vk::control);
    app->on_key_down(vk::shift);
    app->on_key_down('A');
    EXPECT_NE(app->camera.keys_held, 0u);
    app->on_key_up('A');
    EXPECT_EQ(app->camera.keys_held, 0u);
    EXPECT_EQ(app->scene.selection[0], 0u);
    EXPECT_EQ(app->scene.selection[1], 0u);
    // Alt with Ctrl is no shortcut either.
    app->on_key_down(vk::menu);
    app->on_key_up('A');
    app->on_key_up('4');
    EXPECT_EQ(app->scene.selection[0], 0u);
    EXPECT_FALSE(app->wire_mode);
}

TEST_F(kelvor_input, alt_2_3_and_4_switch_the_views_and_twice_alt_4_restores_the_wireframe)
{
    const bool wire = app->wire_mode;
    with_modifier(vk::menu, '4');
    EXPECT_EQ(app->wire_mode, !wire);
    with_modifier(vk::menu, '4');
    EXPECT_EQ(app->wire_mode, wire);

    with_modifier(vk::menu, '2');
    EXPECT_TRUE(app->uv_mode);
    with_modifier(vk::menu, '2');
    EXPECT_TRUE(app->uv_mode);
    with_modifier(vk::menu, '3');
    EXPECT_FALSE(app->uv_mode);
    // Without Alt the digits are the camera's.
    app->on_key_up('2');
    EXPECT_FALSE(app->uv_mode);
}

// A fly movement key pressed alone and released as part of a shortcut, or after the view was
// switched to UV: the camera stops at once and the frames stop asking for more.
struct release_case {
    const char* name;
    unsigned key;
    unsigned modifier;  // held from before the release until after it
    bool to_uv_first;   // Alt+2 between press and release
    bool opens_dialog;  // the shortcut runs a modal dialog, cancelled from outside
};

// While it lives, cancels with Escape (from outside, as a person would) every window of this
// process that is not the main window: the modal dialog a shortcut runs inside its handler.
class dialog_canceller {
public:
    dialog_canceller() : worker([this] { run(); }) {}
    ~dialog_canceller()
    {
        done = true;
        worker.join();
    }

private:
    void run()
    {
        const std::string pid = std::to_string(::getpid());
        while (!done) {
            const std::string found =
                test_support::run_process({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", pid}, {},
                                          "/dev/null", 10)
                    .out;
            std::istringstream ids(found);
            for (std::string id; ids >> id;) {
                const std::string name =
                    test_support::run_process({"/usr/bin/xdotool", "getwindowname", id}, {}, "/dev/null", 10).out;
                if (name.rfind("Kelvor 3.0.54", 0) != 0)
                    test_support::run_process({"/usr/bin/xdotool", "windowfocus", "--sync", id, "key", "Escape"}, {},
                                              "/dev/null", 10);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::atomic<bool> done{false};
    std::thread worker;
};

TEST_F(kelvor_input, a_fly_key_released_in_a_shortcut_or_in_the_uv_view_leaves_the_camera_still)
{
    const release_case cases[] = {
        {"Ctrl+A", 'A', vk::control, false, false},
        {"Ctrl+D", 'D', vk::control, false, false},
        {"Ctrl+S", 'S', vk::control, false, true},
        {"W after Alt+2", 'W', 0, true, false},
        {"Space after Alt+2", vk::space, 0, true, false},
    };
    app->update();
    app->on_key_up('Q');
    ASSERT_TRUE(app->camera.fly_mode);
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        app->on_key_down(c.key);
        ASSERT_NE(app->camera.keys_held, 0u);
        EXPECT_TRUE(app->update());  // moving asks for the next frame
        EXPECT_TRUE(moving(app->camera.fly));
        if (c.to_uv_first)
            with_modifier(vk::menu, '2');
        if (c.modifier)
            app->on_key_down(c.modifier);
        {
            std::optional<dialog_canceller> canceller;
            if (c.opens_dialog)
                canceller.emplace();
            app->on_key_up(c.key);
        }
        if (c.modifier)
            app->on_key_up(c.modifier);
        EXPECT_EQ(app->camera.keys_held, 0u);
        with_modifier(vk::menu, '3');
        // The frame after the release still applies the last velocity; from then on nothing moves
        // and no frame asks for another.
        app->update();
        EXPECT_FALSE(moving(app->camera.fly));
        const vmath::transform still = app->camera.view();
        EXPECT_FALSE(app->update());
        EXPECT_FALSE(app->update());
        EXPECT_TRUE(same_view(still, app->camera.view()));
    }
}

TEST_F(kelvor_input, a_press_on_a_widget_picks_nothing_on_release)
{
    load_quads(1);
    const std::int16_t x = width / 2, y = height / 2;
    app->on_mouse_move(x, y, 0);
    app->on_mouse_button(x, y, 1);
    app->update();
    // The frame's widgets took the press: a widget holds the mouse until the release.
    app->gui_input.active = 42;
    app->on_mouse_button(x, y, 0);
    EXPECT_FALSE(app->pick_request);
    app->update();
    EXPECT_FALSE(app->scene.is_selected(0));

    // The same click with no widget holding the mouse is a pick.
    app->on_mouse_button(x, y, 1);
    app->update();
    app->on_mouse_button(x, y, 0);
    ASSERT_TRUE(app->pick_request);
    EXPECT_EQ(*app->pick_request, (kelvor3::pixel_pair{x, y}));
}

TEST_F(kelvor_input, a_second_click_before_the_next_frame_is_ignored)
{
    load_quads(1);
    app->on_mouse_button(10, 20, 1);
    app->update();
    app->on_mouse_button(10, 20, 0);
    app->on_mouse_button(300, 200, 1);
    app->on_mouse_button(300, 200, 0);
    ASSERT_TRUE(app->pick_request);
    EXPECT_EQ(*app->pick_request, (kelvor3::pixel_pair{10, 20}));
    // A press and release at different pixels is no click either.
    app->update();
    app->on_mouse_button(300, 200, 1);
    app->update();
    app->on_mouse_button(301, 200, 0);
    EXPECT_FALSE(app->pick_request);
}

TEST_F(kelvor_input, the_first_move_and_a_move_that_changes_the_buttons_move_nothing)
{
    const vmath::transform start = app->camera.view();
    app->on_mouse_move(300, 300, 1);
    EXPECT_TRUE(same_view(start, app->camera.view()));
    EXPECT_EQ(app->gui_input.mouse.x, 300);
    EXPECT_EQ(app->gui_input.mouse.y, 300);

    app->on_mouse_move(320, 300, 0);  // the left button went up on the way
    EXPECT_TRUE(same_view(start, app->camera.view()));
    app->on_mouse_move(360, 330, 1);  // and down again
    EXPECT_TRUE(same_view(start, app->camera.view()));
    app->on_mouse_move(380, 330, 1);  // a drag with the same buttons turns the camera
    EXPECT_FALSE(same_view(start, app->camera.view()));

    // The same rules hold for the UV view's drag.
    with_modifier(vk::menu, '2');
    const kelvor3::uv_view_state uv = app->uv_view;
    app->on_mouse_move(380, 400, 4);
    EXPECT_EQ(std::memcmp(&uv, &app->uv_view, sizeof uv), 0);
    app->on_mouse_move(380, 380, 4);
    EXPECT_NE(std::memcmp(&uv, &app->uv_view, sizeof uv), 0);
}

}  // namespace
