#include "kelvor3/gui/widgets.hpp"

#include <algorithm>

namespace gui {

void icon_button_look(draw_lists& lists, const button_style& style, std::int16_t x, std::int16_t y, bool hot,
                      bool pressed)
{
    if (pressed)
        lists.boxes.push_back({x, y, style.box_w, style.box_h, frames::icon_pressed});
    else if (hot)
        lists.boxes.push_back({x, y, style.box_w, style.box_h, frames::icon_hot});
    lists.icons.push_back({std::int16_t(x + style.icon_dx), std::int16_t(y + style.icon_dy), style.icon_w,
                           style.icon_h, style.icon_u, style.icon_v});
}

void highlight_look(draw_lists& lists, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool hot,
                    bool pressed)
{
    if (pressed)
        lists.boxes.push_back({x, y, w, h, frames::highlight_pressed});
    else if (hot)
        lists.boxes.push_back({x, y, w, h, frames::highlight_hot});
}

void list_row_look(draw_lists& lists, const std::vector<std::uint32_t>& selection, std::uint32_t index,
                   std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool hot, bool pressed)
{
    const std::size_t word = index / 32;
    const bool selected = word < selection.size() && ((selection[word] >> (index % 32)) & 1u) != 0;
    if (selected) {
        if (!pressed)
            lists.boxes.push_back({x, y, w, h, hot ? frames::row_selected_hot : frames::row_selected});
    } else if (pressed) {
        lists.boxes.push_back({x, y, w, h, frames::row_pressed});
    } else if (hot) {
        lists.boxes.push_back({x, y, w, h, frames::row_hot});
    }
}

bool wheel(const input_state& input, std::int32_t& value, std::int32_t step, const rect& area)
{
    if (input.wheel_delta == 0 || !area.contains(input.mouse))
        return false;
    value += step * std::int32_t(input.wheel_delta) / 120;
    return true;
}

std::int32_t scroll_bar(input_state& input, draw_lists& lists, std::int32_t value, std::int32_t total,
                        std::int32_t page, std::int32_t track_top, const rect& track, const rect& thumb)
{
    const bool hot = thumb.contains(input.mouse);
    if (hot && input.left_down && input.active == 0) {
        input.drag_y = input.mouse.y;
        input.active = scroll_bar_id;
    }
    // Products of pixels and the total are taken in 64 bits: a list of many thousand objects has a
    // total of millions of pixels.
    std::int64_t v = value;
    if (input.left_down && page > 0) {
        if (input.active == scroll_bar_id) {
            const std::int64_t dy = std::int16_t(input.drag_y - input.mouse.y);
            input.drag_y = input.mouse.y;
            v += (dy * total + page / 2) / page;
        } else if (track.contains(input.mouse)) {
            const std::int64_t half = page / 2;
            v = (std::int64_t(track_top - input.mouse.y) * total + half) / page - half;
        }
    }
    value = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(v, std::int64_t(total) - page)));
    scroll_bar_look(lists, track.x0, track.y0, std::int16_t(track.x1 - track.x0), std::int16_t(track.y1 - track.y0),
                    thumb.y0, std::int16_t(thumb.y1 - thumb.y0), hot, input.active == scroll_bar_id);
    return value;
}

void scroll_bar_look(draw_lists& lists, std::int16_t x, std::int16_t track_y, std::int16_t width,
                     std::int16_t track_h, std::int16_t thumb_y, std::int16_t thumb_h, bool hot, bool dragged)
{
    lists.boxes.push_back({x, track_y, width, track_h, frames::track});
    const box_texture& thumb = dragged ? frames::thumb_dragged : hot ? frames::thumb_hot : frames::thumb_normal;
    lists.boxes.push_back({x, thumb_y, width, thumb_h, thumb});
}

void capture_area(input_state& input, std::int32_t id, const rect& area)
{
    if (input.active == 0 && input.left_down && area.contains(input.mouse))
        input.active = id;
}

bool end_frame(input_state& input)
{
    input.right_click = false;
    const bool wheel_used = input.wheel_delta != 0;
    input.wheel_delta = 0;
    bool released = false;
    if (!input.left_down) {
        released = input.active != 0;
        input.active = 0;
    } else if (input.active == 0) {
        input.active = -1;
    }
    return wheel_used || released;
}

} // namespace gui
