/*
 * Computes the side panel's geometry each frame from the client size, the object count and the
 * scroll offset the caller kept. panel_columns fixes the horizontal columns from the width, and
 * object_list_layout derives the list box, the capped scroll, the thumb and the clip band from
 * them. visible_rows, row_rect and mode_icon_cut then work only from that layout's y0 and clip
 * band. None of them keeps state: the caller stores the returned scroll and passes it back next
 * frame.
 */
#include "kelvor3/app/panel_layout.hpp"

#include <algorithm>

namespace kelvor3::panel {

namespace {

// Floor of a / b for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // C++ division truncates toward zero, so a negative quotient with a remainder is one too high:
    // floor_div(-5, 22) is 0 - 1 = -1.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

columns panel_columns(std::uint32_t width)
{
    columns c{};
    // For example, W = 1600 gives pw 400, sx 1196, x0 = 1196 + 10 + 80 = 1286, x1 1406, x2 1441,
    // x3 1491 and x4 1453.
    c.pw = std::int32_t(std::max(width / 4u, 240u));
    c.sx = std::int32_t(width) - 4 - c.pw;
    c.x0 = c.sx + 10 + (c.pw - 240) / 2;
    c.x1 = c.x0 + 120;
    c.x2 = c.x1 + 35;
    c.x3 = c.x2 + 50;
    c.x4 = c.x2 + 12;
    return c;
}

list_layout object_list_layout(const columns& c, std::uint32_t height, bool settings_shown,
                               std::uint32_t object_count, std::int32_t scroll)
{
    list_layout l{};
    const std::int32_t top = std::int32_t(height) - 68;
    l.ly = settings_shown ? list_bottom_with_settings : list_bottom_without_settings;
    l.lh = top - l.ly;
    // The content height of a very long list saturates instead of wrapping.
    const std::int64_t content = std::int64_t(list_row_height) * object_count + 11;
    l.ch = std::int32_t(std::min<std::int64_t>(content, INT32_MAX));
    l.vh = l.lh - 10;
    l.tw = c.pw - 10;
    l.y0 = top - 22;
    l.scroll = scroll;
    l.scroll_bar = l.ch > l.vh;
    l.clip_y0 = l.ly + 5;
    l.clip_y1 = l.ly + l.lh - 5;
    l.bar_x = c.sx + c.pw - 20;
    if (l.scroll_bar) {
        l.tw = c.pw - 30;
        // The cap lets the last row end at the box bottom. With 30 objects ch is 671, so with vh
        // 300 the offset stops at 371.
        l.scroll = std::min(scroll, l.ch - l.vh);
        l.y0 += l.scroll;
        const std::int64_t ch = l.ch, vh = l.vh;
        // The thumb's share of vh is vh / ch, rounded: vh 300 and ch 671 give (90000 + 335) / 671
        // = 134. At scroll 371 the offset is 166, so thumb_y = clip_y1 - 300 = clip_y0, and the
        // thumb meets the track bottom at the end.
        l.thumb_h = std::int32_t((vh * vh + ch / 2) / ch);
        const std::int32_t offset = std::int32_t((std::int64_t(l.scroll) * vh + ch / 2) / ch);
        l.thumb_y = l.clip_y1 - offset - l.thumb_h;
    }
    return l;
}

row_range visible_rows(const list_layout& l, std::uint32_t object_count)
{
    if (l.clip_y0 >= l.clip_y1 || object_count == 0)
        return {0, 0};
    // Row i (baseline Y = y0 - 22 i) spans Y - 6 .. Y + 16; it shows when Y - 6 < clip_y1 and
    // Y + 16 > clip_y0.
    const std::int64_t first = floor_div(std::int64_t(l.y0) - 6 - l.clip_y1, list_row_height) + 1;
    const std::int64_t end = floor_div(std::int64_t(l.y0) + 16 - l.clip_y0 - 1, list_row_height) + 1;
    // Clamping first before end keeps lo <= hi, so a list scrolled wholly past the box gives an
    // empty range.
    const std::int64_t lo = std::clamp<std::int64_t>(first, 0, object_count);
    const std::int64_t hi = std::clamp<std::int64_t>(end, lo, object_count);
    return {std::uint32_t(lo), std::uint32_t(hi)};
}

std::optional<pixel_rect> row_rect(const columns& c, const list_layout& l, std::uint32_t i)
{
    const std::int64_t y = row_baseline(l, i);
    const std::int64_t y0 = std::max<std::int64_t>(y - 6, l.clip_y0);
    const std::int64_t y1 = std::min<std::int64_t>(y + 16, l.clip_y1);
    if (y1 <= y0)
        return std::nullopt;
    return pixel_rect{c.sx + 5, std::int32_t(y0), c.sx + 5 + l.tw, std::int32_t(y1)};
}

std::optional<icon_cut> mode_icon_cut(const columns& c, const list_layout& l, std::uint32_t i)
{
    std::int64_t y0 = row_baseline(l, i) - 2;
    std::int64_t y1 = y0 + 14;
    std::int64_t dv = 0;
    // A cut at the bottom moves the icon's first texel row up by the same amount, so the texture
    // stays aligned with the uncut icon.
    if (y0 < l.clip_y0) {
        dv = l.clip_y0 - y0;
        y0 = l.clip_y0;
    }
    y1 = std::min<std::int64_t>(y1, l.clip_y1);
    if (y1 <= y0)
        return std::nullopt;
    return icon_cut{c.sx + 10, std::int32_t(y0), std::int32_t(y1 - y0), std::int32_t(dv)};
}

}  // namespace kelvor3::panel
