#pragma once
// Layout arithmetic of the side panel: the columns of the settings box and the object list, the
// list box with its scroll bar, the rows that show and what of a row is inside the list box.
// Positions are client pixels, origin bottom-left, y up. Everything is computed in 32 bits
// (products in 64), so lists of any length lay out without wrapping.

#include <cstdint>
#include <optional>

namespace kelvor3::panel {

// Columns shared by the settings box and the object list of a client width.
struct columns {
    std::int32_t pw;  // width of the settings box and of the list: max(W / 4, 240)
    std::int32_t sx;  // left edge of both: W - 4 - pw
    std::int32_t x0;  // settings rows: label
    std::int32_t x1;  // "<"
    std::int32_t x2;  // start of the ">" stepper
    std::int32_t x3;  // ">"
    std::int32_t x4;  // centre of the value text
};

// The columns for client width `width`.
columns panel_columns(std::uint32_t width);

// Baseline of settings row k (0 "Texture Width" .. 5 "Overbright").
inline constexpr std::int32_t setting_row_baseline(int k) { return 188 - 22 * k; }

// Height of one list row and the bottom edges of the list box with and without the settings box.
inline constexpr std::int32_t list_row_height = 22;
inline constexpr std::int32_t list_bottom_with_settings = 214;
inline constexpr std::int32_t list_bottom_without_settings = 68;

// The object list of one frame.
struct list_layout {
    std::int32_t ly, lh;   // list box: bottom and height (may be 0 or negative on a low window)
    std::int32_t ch, vh;   // content height 22 n + 11 and visible height lh - 10
    std::int32_t tw;       // width of the row rectangles and of the name clip
    std::int32_t y0;       // baseline of object 0, scroll offset included
    std::int32_t scroll;   // the scroll offset of this frame (limited to ch - vh with a scroll bar)
    bool scroll_bar;       // ch > vh
    std::int32_t bar_x;    // scroll bar: left edge (width 15)
    std::int32_t thumb_h;  // thumb height
    std::int32_t thumb_y;  // thumb bottom
    std::int32_t clip_y0, clip_y1;  // rows are cut to ly + 5 .. ly + lh - 5
};

// The list of `object_count` objects in a client of height `height` with the columns `c`, below
// the toolbar and above the settings box when it is shown, scrolled by `scroll` pixels.
list_layout object_list_layout(const columns& c, std::uint32_t height, bool settings_shown,
                               std::uint32_t object_count, std::int32_t scroll);

// Baseline of object i's row.
inline std::int64_t row_baseline(const list_layout& l, std::uint32_t i)
{
    return std::int64_t(l.y0) - std::int64_t(list_row_height) * i;
}

// The objects whose rows have some height inside the list box: first and one past the last.
struct row_range {
    std::uint32_t first, end;
};
row_range visible_rows(const list_layout& l, std::uint32_t object_count);

// A rectangle of client pixels: x0, y0 at its bottom-left, x1, y1 at its top-right.
struct pixel_rect {
    std::int32_t x0, y0, x1, y1;
};

// Object i's row rectangle (x from sx + 5 over tw, y cut to the list box); nothing when its
// height inside the box is empty.
std::optional<pixel_rect> row_rect(const columns& c, const list_layout& l, std::uint32_t i);

// The part of a 14 x 14 mode icon drawn at (sx + 10, baseline - 2) that lies inside the list
// box, with the texel row it starts from moved up by what was cut at the bottom; nothing when no
// height remains.
struct icon_cut {
    std::int32_t x, y, h;  // position and remaining height (width 14)
    std::int32_t dv;       // texel rows cut at the bottom
};
std::optional<icon_cut> mode_icon_cut(const columns& c, const list_layout& l, std::uint32_t i);

}  // namespace kelvor3::panel
