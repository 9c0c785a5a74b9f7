// Widget rules of the GUI: clicks across frames, the wheel, the scroll bar, the end of a frame.

#include "kelvor3/gui/widgets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gui::input_state;

// Rectangles leave out their border, so over at (20, 20) lies inside the button and off at (100,
// 100) lies outside.
constexpr gui::rect button_area{10, 10, 50, 40};
constexpr gui::point over{20, 20};
constexpr gui::point off{100, 100};

// One GUI frame with one button: the events since the last frame are applied first.
struct frame_result {
    bool fired;
    bool pressed_look;
    bool wants_frame;
};

// The button is called before end_frame, as in a real frame, under id 7; the look callback's
// pressed flag is kept as pressed_look, and end_frame's result as wants_frame.
frame_result run_frame(input_state& input, gui::point mouse, bool left_down)
{
    input.mouse = mouse;
    input.left_down = left_down;
    bool pressed_look = false;
    const bool fired = gui::button(input, 7, button_area, [&](bool, bool pressed) { pressed_look = pressed; });
    return {fired, pressed_look, gui::end_frame(input)};
}

TEST(gui_widgets, a_button_fires_on_release_over_it_after_a_press_over_it)
{
    // Each row is a sequence of frames (mouse position, left button) and what the last one returns.
    struct step { gui::point mouse; bool down; bool fires; };
    struct scenario { const char* name; std::vector<step> frames; };
    // Only the left_down seen at each frame counts, so a press and release both falling between
    // two frames are never seen, and a press that starts off the button never fires it.
    const scenario scenarios[] = {
        {"press, release over it", {{over, true, false}, {over, false, true}}},
        {"press, drag off, release", {{over, true, false}, {off, true, false}, {off, false, false}}},
        {"press, drag off and back, release", {{over, true, false}, {off, true, false}, {over, false, true}}},
        {"press elsewhere, slide on, release", {{off, true, false}, {over, true, false}, {over, false, false}}},
        {"press and release between frames", {{over, false, false}, {over, false, false}}},
        {"hover only", {{off, false, false}, {over, false, false}}},
    };
    for (const scenario& s : scenarios) {
        // A fresh input_state per scenario, so no press carries over from the one before.
        input_state input;
        for (std::size_t i = 0; i < s.frames.size(); ++i) {
            const frame_result r = run_frame(input, s.frames[i].mouse, s.frames[i].down);
            EXPECT_EQ(r.fired, s.frames[i].fires) << s.name << ", frame " << i;
        }
    }
}

TEST(gui_widgets, dragging_off_shows_pressed_and_asks_for_a_frame_on_release)
{
    input_state input;
    EXPECT_TRUE(run_frame(input, over, true).pressed_look);
    // Once pressed over the button, the pressed look stays while the mouse is held off it; the
    // release off it fires nothing, asks for one more frame and sets active back to 0.
    const frame_result held = run_frame(input, off, true);
    EXPECT_TRUE(held.pressed_look);
    EXPECT_FALSE(held.wants_frame);
    const frame_result released = run_frame(input, off, false);
    EXPECT_FALSE(released.fired);
    EXPECT_TRUE(released.wants_frame);
    EXPECT_EQ(input.active, 0);
}

TEST(gui_widgets, a_press_on_empty_space_is_marked_and_released)
{
    input_state input;
    // A press over no widget sets active to -1; its release asks for one more frame and resets
    // active to 0, and the idle frame after that asks for none.
    EXPECT_FALSE(run_frame(input, off, true).wants_frame);
    EXPECT_EQ(input.active, -1);
    EXPECT_TRUE(run_frame(input, off, false).wants_frame);
    EXPECT_EQ(input.active, 0);
    EXPECT_FALSE(run_frame(input, off, false).wants_frame);
}

TEST(gui_widgets, rectangles_exclude_their_border)
{
    EXPECT_FALSE(button_area.contains({10, 20}));
    EXPECT_FALSE(button_area.contains({50, 20}));
    EXPECT_FALSE(button_area.contains({20, 40}));
    EXPECT_TRUE(button_area.contains({11, 11}));
}

TEST(gui_widgets, the_wheel_steps_by_whole_notches)
{
    struct wheel_case { std::int16_t delta; std::int32_t step; gui::point mouse; std::int32_t value; bool used; };
    // The value moves by whole notches of 120 times step: 60 moves nothing yet still counts as
    // used, -240 with step 1 gives 10 - 2 = 8, and 120 with step -22 gives 10 - 22 = -12; off the
    // area or with no delta the wheel is not used.
    const wheel_case cases[] = {
        {120, 1, over, 11, true},  {60, 1, over, 10, true},   {-240, 1, over, 8, true},
        {120, -22, over, -12, true}, {120, 1, off, 10, false}, {0, 1, over, 10, false},
    };
    for (const wheel_case& c : cases) {
        input_state input;
        input.mouse = c.mouse;
        input.wheel_delta = c.delta;
        std::int32_t value = 10;
        EXPECT_EQ(gui::wheel(input, value, c.step, button_area), c.used) << c.delta;
        EXPECT_EQ(value, c.value) << c.delta;
        EXPECT_EQ(input.wheel_delta, c.delta) << "the wheel is consumed by end_frame only";
        // end_frame asks for another frame exactly when wheel movement was pending, then zeroes
        // it.
        EXPECT_EQ(gui::end_frame(input), c.delta != 0);
        EXPECT_EQ(input.wheel_delta, 0);
    }
}

TEST(gui_widgets, end_frame_delivers_a_right_click_once)
{
    input_state input;
    input.right_click = true;
    gui::end_frame(input);
    EXPECT_FALSE(input.right_click);
}

// The object list's scroll bar: track from y 0 to 100 at x 0..15, thumb at its top.
struct scroll_case {
    const char* name;
    std::int32_t value, total, page;
    gui::point mouse;
    bool down;
    std::int32_t active;  // before the call
    // The mouse y where the drag began; during a drag the value moves with the mouse's travel from
    // it.
    std::int16_t drag_y;
    std::int32_t result;
};

TEST(gui_widgets, scroll_bar_drags_centres_and_clamps)
{
    // A 100-high track and a 50-high thumb leave 50 pixels of travel for total - page = 100, so 2
    // per pixel, with y growing upward: drag 10 down goes from 70 to 60, 30 + 10 * 2 = 50; a track
    // press at 60 puts the thumb's middle there, its top at 85, 15 pixels down, giving 30.
    const gui::rect track{0, 0, 15, 100};
    const gui::rect thumb{0, 50, 15, 100};
    // Results stay within 0 .. total - page: 190 becomes 100, -55 becomes 0, and 500 is cut to 100
    // even with no button; a page of 0 or less keeps the value, and a list shorter than its page
    // gives 0.
    const scroll_case cases[] = {
        {"drag 10 down", 30, 200, 100, {5, 60}, true, gui::scroll_bar_id, 70, 50},
        {"drag up past the start", 5, 200, 100, {5, 90}, true, gui::scroll_bar_id, 60, 0},
        {"drag down past the end", 90, 200, 100, {5, 10}, true, gui::scroll_bar_id, 60, 100},
        {"press in the track centres", 0, 200, 100, {5, 60}, true, -1, 0, 30},
        {"press in the track at the top", 50, 200, 100, {5, 95}, true, -1, 0, 0},
        {"no button keeps the value", 40, 200, 100, {5, 20}, false, 0, 0, 40},
        {"a value beyond the end is clamped", 500, 200, 100, {200, 200}, false, 0, 0, 100},
        {"tiny list: page 0", 10, 200, 0, {5, 20}, true, gui::scroll_bar_id, 70, 10},
        {"tiny list: negative page", 10, 200, -4, {5, 20}, true, -1, 0, 10},
        {"list shorter than the page", 10, 50, 100, {5, 20}, true, -1, 0, 0},
        // Five million rows of 22 pixels: pixel offsets times the total pass 32 bits.
        {"long list: press in the track", 0, 110000011, 732, {5, 60}, true, -1, 0, 6010564},
        {"long list: drag 30 down", 30, 110000011, 732, {5, 40}, true, gui::scroll_bar_id, 70, 4508227},
    };
    for (const scroll_case& c : cases) {
        input_state input;
        input.mouse = c.mouse;
        input.left_down = c.down;
        // Here -1 stands for a press already marked on empty space, 0 for no press, and
        // scroll_bar_id for a drag under way.
        input.active = c.active;
        input.drag_y = c.drag_y;
        gui::draw_lists lists;
        EXPECT_EQ(gui::scroll_bar(input, lists, c.value, c.total, c.page, 100, track, thumb), c.result) << c.name;
        // Two boxes are drawn on every call, whatever the input; the second is the thumb.
        EXPECT_EQ(lists.boxes.size(), 2u) << c.name;
    }
}

TEST(gui_widgets, pressing_the_thumb_starts_a_drag)
{
    input_state input;
    input.mouse = {5, 70};
    input.left_down = true;
    gui::draw_lists lists;
    const gui::rect track{0, 0, 15, 100}, thumb{0, 50, 15, 100};
    // A press inside the thumb with nothing active keeps the value, claims active and records 70
    // in drag_y; the next call reads 10 pixels of downward travel as 20.
    EXPECT_EQ(gui::scroll_bar(input, lists, 0, 200, 100, 100, track, thumb), 0);
    EXPECT_EQ(input.active, gui::scroll_bar_id);
    EXPECT_EQ(input.drag_y, 70);
    ASSERT_EQ(lists.boxes.size(), 2u);
    EXPECT_EQ(lists.boxes[1].texture.p[0].u, gui::frames::thumb_dragged.p[0].u);
    input.mouse.y = 60;
    EXPECT_EQ(gui::scroll_bar(input, lists, 0, 200, 100, 100, track, thumb), 20);
}

TEST(gui_widgets, looks_pick_their_frames)
{
    gui::draw_lists lists;
    const gui::button_style style{60, 60, 0, 121, 52, 37, 6, 9};
    // The icon sits at the origin plus the style's last two fields (4 + 6 = 10, 100 + 9 = 109)
    // with the style's atlas region; neither hot nor pressed, no frame box is added.
    gui::icon_button_look(lists, style, 4, 100, false, false);
    EXPECT_TRUE(lists.boxes.empty());
    ASSERT_EQ(lists.icons.size(), 1u);
    EXPECT_EQ((std::vector<int>{lists.icons[0].x, lists.icons[0].y, lists.icons[0].w, lists.icons[0].h,
                                lists.icons[0].u, lists.icons[0].v}),
              (std::vector<int>{10, 109, 52, 37, 0, 121}));
    gui::icon_button_look(lists, style, 4, 100, true, true);
    ASSERT_EQ(lists.boxes.size(), 1u);
    EXPECT_EQ(lists.boxes[0].texture.p[0].v, 158);

    // Rows: selected rows show a frame unless pressed; unselected ones only when hot or pressed.
    struct row_case { bool selected, hot, pressed; int frames; std::int16_t first_v; };
    const row_case rows[] = {
        {true, false, false, 1, 18}, {true, true, false, 1, 17}, {true, true, true, 0, 0},
        {false, false, false, 0, 0}, {false, true, false, 1, 16}, {false, true, true, 1, 18},
    };
    for (const row_case& r : rows) {
        gui::draw_lists row_lists;
        // The selection holds one bit per row, so row 5 is bit 5 of the first word.
        const std::vector<std::uint32_t> selection{r.selected ? 1u << 5 : 0u};
        gui::list_row_look(row_lists, selection, 5, 0, 0, 100, 22, r.hot, r.pressed);
        ASSERT_EQ(int(row_lists.boxes.size()), r.frames);
        if (r.frames) {
            EXPECT_EQ(row_lists.boxes[0].texture.p[0].v, r.first_v);
        }
    }
}

TEST(gui_widgets, capture_areas_take_presses_on_free_space_only)
{
    input_state input;
    input.mouse = over;
    input.left_down = true;
    // A press over the area with nothing active claims it under the area's id; when another widget
    // already holds active, the area leaves it.
    gui::capture_area(input, 1183, button_area);
    EXPECT_EQ(input.active, 1183);
    input.active = 7;
    gui::capture_area(input, 1183, button_area);
    EXPECT_EQ(input.active, 7);
}

} // namespace
