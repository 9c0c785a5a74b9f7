// The packing of an atlas's charts: the skyline's placements, the density bound, the packing
// order and the gutter that narrows only when the charts cannot be placed with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "kelvor3/unwrap/chart_packing.hpp"

namespace {

using kelvor3::chart_extent;
using kelvor3::chart_placement;

std::vector<std::uint32_t> in_turn(std::size_t n)
{
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

TEST(chart_packing, skyline_places_each_rectangle_lowest_then_leftmost)
{
    struct at {
        int x, y;
        bool turned;
    };
    struct pack_case {
        const char* what;
        int bin_w, bin_h;
        std::vector<std::pair<int, int>> sizes;
        bool fits;
        std::vector<at> placed;
    };
    const pack_case cases[] = {
        {"a row, then the lower of two places", 4, 4, {{4, 2}, {2, 2}, {2, 2}}, true,
         {{0, 0, false}, {0, 2, false}, {2, 2, false}}},
        {"of two places as low, the leftmost", 3, 4, {{1, 1}, {2, 2}, {2, 2}}, true,
         {{0, 0, false}, {1, 0, false}, {0, 2, false}}},
        {"only lying down fits", 3, 6, {{5, 2}}, true, {{0, 0, true}}},
        {"standing when lying down ends no lower", 2, 2, {{1, 1}, {1, 2}}, true, {{0, 0, false}, {1, 0, false}}},
        {"lying down ends lower", 6, 4, {{2, 3}}, true, {{0, 0, true}}},
        {"the second does not fit", 4, 4, {{3, 3}, {3, 3}}, false, {}},
        {"a square is never turned", 2, 5, {{3, 3}}, false, {}},
    };
    for (const pack_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<chart_placement> out;
        ASSERT_EQ(kelvor3::skyline_pack(c.sizes, in_turn(c.sizes.size()), c.bin_w, c.bin_h, out), c.fits);
        if (!c.fits)
            continue;
        ASSERT_EQ(out.size(), c.placed.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].x, c.placed[i].x) << "rectangle " << i;
            EXPECT_EQ(out[i].y, c.placed[i].y) << "rectangle " << i;
            EXPECT_EQ(out[i].turned, c.placed[i].turned) << "rectangle " << i;
        }
    }
}

TEST(chart_packing, density_bound_is_where_the_least_area_fills_the_bin)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct bound_case {
        const char* what;
        std::vector<chart_extent> size;
        int bin, gap;
        double bound;
    };
    const bound_case cases[] = {
        {"no chart", {}, 10, 0, inf},
        {"a point", {{0, 0}}, 10, 0, inf},
        {"more points than texels", std::vector<chart_extent>(101, {0, 0}), 10, 0, -1.0},
        {"one square", {{4, 4}}, 10, 0, 2.25},
        {"one square with a gutter", {{4, 4}}, 10, 1, 2.0},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(kelvor3::density_bound(c.size, c.bin, c.bin, c.gap), c.bound);
    }
}

TEST(chart_packing, packing_order_takes_the_longest_side_first)
{
    const std::vector<chart_extent> size = {{1, 3}, {2, 2}, {3, 1}, {2, 2}};
    EXPECT_EQ(kelvor3::packing_order(size), (std::vector<std::uint32_t>{0, 2, 1, 3}));
}

TEST(chart_packing, pack_atlas_keeps_the_gutter_or_narrows_it_only_when_points_do_not_fit)
{
    std::vector<chart_placement> placed;
    double density = -1.0;

    // One square with the whole gutter: its rectangle of ceil(4 d) + 1 + 1 texels fills the
    // bin of 14 - 2 * 2 + 1 at d = 2.25.
    const std::vector<chart_extent> square = {{4, 4}};
    ASSERT_TRUE(kelvor3::pack_atlas(square, {0}, 14, 14, 1.0f, placed, density));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].x, 0);
    EXPECT_EQ(placed[0].y, 0);
    EXPECT_FALSE(placed[0].turned);
    EXPECT_GT(density, 2.25 - 1e-6);
    EXPECT_LE(density, 2.25);

    // Two squares keep the whole gutter though they would pack denser without it: side by side,
    // 2 (ceil(4 d) + 2) <= 11 holds up to d = 0.75 (without a gutter, up to d = 1).
    const std::vector<chart_extent> squares = {{4, 4}, {4, 4}};
    ASSERT_TRUE(kelvor3::pack_atlas(squares, {0, 1}, 14, 14, 1.0f, placed, density));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].x, 5);
    EXPECT_EQ(placed[1].y, 0);
    EXPECT_GT(density, 0.75 - 1e-6);
    EXPECT_LE(density, 0.75);

    // 40 points do not fit an 8 x 8 bin with a gutter of 2 (or 1), but do without one.
    const std::vector<chart_extent> points(40, {0, 0});
    ASSERT_TRUE(kelvor3::pack_atlas(points, in_turn(points.size()), 12, 12, 2.0f, placed, density));
    EXPECT_EQ(density, 0.0);
    ASSERT_EQ(placed.size(), points.size());
    std::set<std::pair<int, int>> cells;
    for (const chart_placement& p : placed) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 8);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 8);
        cells.insert({p.x, p.y});
    }
    EXPECT_EQ(cells.size(), points.size());

    // 65 points do not fit 64 texels even without a gutter.
    const std::vector<chart_extent> too_many(65, {0, 0});
    EXPECT_FALSE(kelvor3::pack_atlas(too_many, in_turn(too_many.size()), 12, 12, 2.0f, placed, density));
}

} // namespace
