#pragma once
// Widgets of the immediate-mode GUI and the input state they share. A widget is a function called
// every frame with an id, a rectangle and a look: it reads the input state, decides whether the
// mouse is over it (hot) and whether it holds the mouse (active), appends its records and returns
// its result at once.

#include "kelvor3/gui/draw_lists.hpp"

#include <cstdint>
#include <vector>

namespace gui {

struct point {
    std::int16_t x, y;
};

// Input of the GUI, kept by the application between frames; all zero at the start.
struct input_state {
    std::int32_t active = 0;  // widget holding the mouse; 0 none; -1 a press that no widget took
    point mouse{0, 0};        // client pixels, origin bottom-left
    std::int16_t wheel_delta = 0;  // wheel deltas (120 a notch, positive away) since the last frame
    std::int16_t drag_y = 0;       // mouse y at the last movement of the dragged scroll-bar thumb
    bool left_down = false;
    bool right_down = false;
    bool right_click = false;  // the right button went up since the last frame
};

// Id of the object list's scroll bar.
inline constexpr std::int32_t scroll_bar_id = 1242;

struct rect {
    std::int16_t x0, y0, x1, y1;
    // Strictly inside: the border pixels belong to no widget.
    bool contains(point p) const { return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1; }
};

// Box size, icon texel, icon size and icon offset from the box's bottom-left corner.
struct button_style {
    std::int16_t box_w, box_h, icon_u, icon_v, icon_w, icon_h, icon_dx, icon_dy;
};

// Frames of the widget looks in the atlas.
namespace frames {
inline constexpr box_texture icon_pressed{{{0, 158}, {14, 172}, {15, 173}, {29, 187}}};
inline constexpr box_texture icon_hot{{{149, 43}, {163, 57}, {164, 58}, {178, 72}}};
inline constexpr box_texture highlight_pressed{{{149, 18}, {159, 18}, {160, 19}, {170, 19}}};
inline constexpr box_texture highlight_hot{{{149, 16}, {159, 16}, {160, 17}, {170, 17}}};
inline constexpr box_texture track{{{29, 158}, {36, 165}, {37, 166}, {44, 173}}};
inline constexpr box_texture thumb_dragged{{{75, 36}, {82, 39}, {83, 40}, {90, 43}}};
inline constexpr box_texture thumb_hot{{{90, 36}, {97, 39}, {98, 40}, {105, 43}}};
inline constexpr box_texture thumb_normal{{{105, 36}, {112, 39}, {113, 40}, {120, 43}}};
inline constexpr box_texture row_selected_hot{{{149, 17}, {159, 17}, {160, 18}, {170, 18}}};
inline constexpr box_texture row_selected{{{149, 18}, {159, 18}, {160, 19}, {170, 19}}};
inline constexpr box_texture row_pressed{{{149, 18}, {159, 18}, {160, 19}, {170, 19}}};
inline constexpr box_texture row_hot{{{149, 16}, {159, 16}, {160, 17}, {170, 17}}};
} // namespace frames

// A button: arms when the left button goes down over it while no widget holds the mouse, draws
// with look(hot, pressed) and fires on the first frame that sees the button up over it while it
// still holds the mouse. Dragging off and releasing does not fire.
template <typename Look>
bool button(input_state& input, std::int32_t id, const rect& area, Look&& look)
{
    const bool hot = area.contains(input.mouse);
    if (hot && input.left_down && input.active == 0)
        input.active = id;
    look(hot, input.active == id);
    return hot && !input.left_down && input.active == id;
}

// Icon button: the pressed or hot frame as a box of the style's size at (x, y), then the icon.
void icon_button_look(draw_lists& lists, const button_style& style, std::int16_t x, std::int16_t y, bool hot,
                      bool pressed);

// Stepper highlight: the pressed frame when pressed, the hot one when hot, else nothing.
void highlight_look(draw_lists& lists, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool hot,
                    bool pressed);

// Object-list row of object `index` (selection bit i % 32 of word i / 32).
void list_row_look(draw_lists& lists, const std::vector<std::uint32_t>& selection, std::uint32_t index,
                   std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool hot, bool pressed);

// Over `area` with the wheel turned: value += step * wheel_delta / 120 (truncating) and true.
// The wheel counter is left for end_frame.
bool wheel(const input_state& input, std::int32_t& value, std::int32_t step, const rect& area);

// Scroll bar of the object list: returns the new value within 0..total - page. Dragging the thumb
// moves it by the mouse's movement scaled by total / page; holding the button in the track centres
// the page on the mouse. A page of 0 or less (a list box of 10 pixels or less) moves nothing.
std::int32_t scroll_bar(input_state& input, draw_lists& lists, std::int32_t value, std::int32_t total,
                        std::int32_t page, std::int32_t track_top, const rect& track, const rect& thumb);

// Scroll-bar look: the track box, then the thumb box (dragged, hot or normal frame).
void scroll_bar_look(draw_lists& lists, std::int16_t x, std::int16_t track_y, std::int16_t width,
                     std::int16_t track_h, std::int16_t thumb_y, std::int16_t thumb_h, bool hot, bool dragged);

// A panel area that keeps a press from falling through to the views: takes the mouse with `id`.
void capture_area(input_state& input, std::int32_t id, const rect& area);

// End of a GUI frame, after flush: clears the right click and the wheel counter, frees the mouse
// when the button is up, marks a press on empty space with -1. True when the wheel was turned or a
// widget (or empty-space press) was released, so another frame is wanted.
bool end_frame(input_state& input);

} // namespace gui
