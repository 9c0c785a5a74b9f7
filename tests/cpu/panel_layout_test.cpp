// Layout of the side panel: columns, the object list box, its scroll bar and which rows show,
// also for lists far longer than 16-bit pixel arithmetic can hold.

#include "kelvor3/app/panel_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace kelvor3::panel;

TEST(panel_layout, columns_follow_the_client_width)
{
    struct column_case {
        std::uint32_t width;
        columns expected;
    } cases[] = {
        {800, {240, 556, 566, 686, 721, 771, 733}},
        {1600, {400, 1196, 1286, 1406, 1441, 1491, 1453}},
        {960, {240, 716, 726, 846, 881, 931, 893}},
        {1001, {250, 747, 762, 882, 917, 967, 929}},
        {100, {240, -144, -134, -14, 21, 71, 33}},
    };
    for (const column_case& c : cases) {
        SCOPED_TRACE(c.width);
        const columns got = panel_columns(c.width);
        EXPECT_EQ(got.pw, c.expected.pw);
        EXPECT_EQ(got.sx, c.expected.sx);
        EXPECT_EQ(got.x0, c.expected.x0);
        EXPECT_EQ(got.x1, c.expected.x1);
        EXPECT_EQ(got.x2, c.expected.x2);
        EXPECT_EQ(got.x3, c.expected.x3);
        EXPECT_EQ(got.x4, c.expected.x4);
    }
}

TEST(panel_layout, thirty_objects_in_a_box_300_pixels_high)
{
    // Without the settings box the list starts at 68; a client 436 high leaves 300 for it.
    const columns c = panel_columns(800);
    const list_layout l = object_list_layout(c, 436, false, 30, 1000);
    EXPECT_EQ(l.ly, 68);
    EXPECT_EQ(l.lh, 300);
    EXPECT_EQ(l.ch, 671);
    EXPECT_EQ(l.vh, 290);
    EXPECT_TRUE(l.scroll_bar);
    EXPECT_EQ(l.thumb_h, 125);
    EXPECT_EQ(l.scroll, 381);  // limited to ch - vh
    EXPECT_EQ(l.tw, 240 - 30);
    EXPECT_EQ(l.bar_x, 556 + 240 - 20);
    // Scrolled to the end the thumb sits on the bottom of the track, and the last row's bottom
    // edge (baseline - 6) is 10 pixels above the bottom of the track.
    EXPECT_EQ(l.thumb_y, l.clip_y0);
    EXPECT_EQ(row_baseline(l, 29) - 6, l.clip_y0 + 10);

    const list_layout top = object_list_layout(c, 436, false, 30, 0);
    EXPECT_EQ(top.thumb_y + top.thumb_h, top.clip_y1);
    EXPECT_EQ(top.y0, 436 - 68 - 22);
}

TEST(panel_layout, a_short_list_has_no_scroll_bar_and_keeps_its_offset)
{
    const columns c = panel_columns(1000);
    const list_layout l = object_list_layout(c, 700, true, 5, 77);
    EXPECT_EQ(l.ly, 214);
    EXPECT_EQ(l.lh, 700 - 282);
    EXPECT_FALSE(l.scroll_bar);
    EXPECT_EQ(l.tw, 250 - 10);
    EXPECT_EQ(l.scroll, 77);  // not applied and not changed
    EXPECT_EQ(l.y0, 700 - 68 - 22);
    EXPECT_EQ(visible_rows(l, 5).first, 0u);
    EXPECT_EQ(visible_rows(l, 5).end, 5u);
}

TEST(panel_layout, long_lists_do_not_wrap)
{
    // 22 n + 11 passes 32767 from 1,489 objects on: in 16 bits the content height turns negative,
    // the scroll bar disappears and rows land in the wrong places.
    const columns c = panel_columns(1280);
    for (std::uint32_t n : {1488u, 1489u, 2000u, 2979u, 100000u, 5000000u}) {
        SCOPED_TRACE(n);
        const list_layout top = object_list_layout(c, 1024, true, n, 0);
        EXPECT_EQ(top.ch, std::int32_t(22 * n + 11));
        EXPECT_TRUE(top.scroll_bar);
        EXPECT_GE(top.thumb_h, 0);
        EXPECT_EQ(top.thumb_y + top.thumb_h, top.clip_y1);
        const row_range first = visible_rows(top, n);
        EXPECT_EQ(first.first, 0u);

        // Scrolled to the end: the last object is the last row shown.
        const list_layout end = object_list_layout(c, 1024, true, n, INT32_MAX);
        EXPECT_EQ(end.scroll, end.ch - end.vh);
        const row_range rows = visible_rows(end, n);
        EXPECT_EQ(rows.end, n);
        EXPECT_EQ(row_baseline(end, n - 1) - 6, end.clip_y0 + 10);
        EXPECT_EQ(end.thumb_y, end.clip_y0);
        const auto last = row_rect(c, end, n - 1);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->y0, end.clip_y0 + 10);
        EXPECT_EQ(last->y1, end.clip_y0 + 32);
    }
}

TEST(panel_layout, visible_rows_are_those_with_height_in_the_box)
{
    // Every row the range names has a rectangle, and none outside it has one, over many heights,
    // scroll offsets and counts (degenerate boxes included).
    const columns c = panel_columns(900);
    for (std::uint32_t height : {200u, 282u, 283u, 292u, 293u, 300u, 437u, 811u}) {
        for (bool settings : {false, true}) {
            for (std::uint32_t n : {0u, 1u, 2u, 13u, 40u, 300u}) {
                for (std::int32_t scroll : {0, 1, 5, 11, 21, 22, 23, 100, 5000}) {
                    const list_layout l = object_list_layout(c, height, settings, n, scroll);
                    const row_range r = visible_rows(l, n);
                    for (std::uint32_t i = 0; i < n; ++i) {
                        const bool inside = i >= r.first && i < r.end;
                        EXPECT_EQ(row_rect(c, l, i).has_value(), inside)
                            << "height " << height << " settings " << settings << " n " << n << " scroll "
                            << scroll << " row " << i;
                    }
                }
            }
        }
    }
}

TEST(panel_layout, with_the_settings_box_a_low_window_shows_no_rows)
{
    const columns c = panel_columns(800);
    // LH = H - 282: at 292 the visible height is 0, at 282 the box itself has none.
    EXPECT_EQ(object_list_layout(c, 292, true, 3, 0).vh, 0);
    EXPECT_EQ(visible_rows(object_list_layout(c, 292, true, 3, 0), 3).end, 0u);
    EXPECT_EQ(object_list_layout(c, 282, true, 3, 0).lh, 0);
    EXPECT_EQ(object_list_layout(c, 250, true, 3, 0).lh, -32);
    EXPECT_EQ(visible_rows(object_list_layout(c, 250, true, 3, 0), 3).end, 0u);
    // Row 0 reaches up to H - 74 and the rows are cut below 219: it first shows at H = 294.
    EXPECT_EQ(visible_rows(object_list_layout(c, 293, true, 3, 0), 3).end, 0u);
    EXPECT_EQ(visible_rows(object_list_layout(c, 294, true, 3, 0), 3).end, 1u);
}

TEST(panel_layout, a_point_is_in_the_row_under_it_only)
{
    // 2,000 objects scrolled to an offset far beyond 16 bits: the row whose rectangle holds a point
    // is the one whose baseline band (Y - 6, Y + 16) holds it; the shared edges are in neither.
    const columns c = panel_columns(1000);
    const std::uint32_t n = 2000;
    const list_layout l = object_list_layout(c, 700, false, n, 40001);
    const row_range rows = visible_rows(l, n);
    ASSERT_GT(rows.end, rows.first);
    EXPECT_GT(rows.first, 1800u);
    for (std::int32_t y = l.clip_y0 - 3; y <= l.clip_y1 + 3; ++y) {
        int holders = 0;
        std::uint32_t holder = 0;
        for (std::uint32_t i = rows.first; i < rows.end; ++i) {
            const auto r = row_rect(c, l, i);
            if (r && r->y0 < y && y < r->y1) {
                ++holders;
                holder = i;
            }
        }
        const std::int64_t from_top = std::int64_t(l.y0) + 16 - y;  // pixels below row 0's top edge
        const bool on_edge = from_top % 22 == 0;
        const bool in_box = y > l.clip_y0 && y < l.clip_y1;
        EXPECT_EQ(holders, in_box && !on_edge ? 1 : 0) << "y " << y;
        if (holders == 1) {
            EXPECT_EQ(holder, std::uint32_t(from_top / 22)) << "y " << y;
        }
    }
}

TEST(panel_layout, mode_icons_are_cut_to_the_list_box)
{
    const columns c = panel_columns(800);
    const list_layout l = object_list_layout(c, 436, false, 30, 0);
    // Row 0 is whole: 14 x 14 at (sx + 10, baseline - 2).
    const auto whole = mode_icon_cut(c, l, 0);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->x, c.sx + 10);
    EXPECT_EQ(whole->y, row_baseline(l, 0) - 2);
    EXPECT_EQ(whole->h, 14);
    EXPECT_EQ(whole->dv, 0);

    // Scroll so that a row's icon crosses the bottom of the box: the texels move up by the cut.
    for (std::int32_t scroll = 0; scroll <= 381; ++scroll) {
        const list_layout s = object_list_layout(c, 436, false, 30, scroll);
        for (std::uint32_t i = 0; i < 30; ++i) {
            const std::int64_t y = row_baseline(s, i) - 2;
            const auto cut = mode_icon_cut(c, s, i);
            const std::int64_t lo = std::max<std::int64_t>(y, s.clip_y0);
            const std::int64_t hi = std::min<std::int64_t>(y + 14, s.clip_y1);
            ASSERT_EQ(cut.has_value(), hi > lo) << scroll << " " << i;
            if (cut) {
                EXPECT_EQ(cut->y, lo);
                EXPECT_EQ(cut->h, hi - lo);
                EXPECT_EQ(cut->dv, lo - y);
            }
        }
    }
}

}  // namespace
