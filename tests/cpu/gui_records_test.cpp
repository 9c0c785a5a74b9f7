// Expansion of GUI records into vertices, the index data and the progress-dial fans.

#include "kelvor3/gui/gui_draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(gui_records, a_box_expands_into_its_nine_patch_grid)
{
    const gui::box b{100, 50, 60, 40, gui::box_texture{{{149, 43}, {163, 57}, {164, 58}, {178, 72}}}};
    gui::vertex v[16];
    gui::expand_box(b, v);
    const int column_x[4] = {100, 114, 146, 160}, column_u[4] = {149, 163, 164, 178};
    const int row_y[4] = {50, 64, 76, 90}, row_v[4] = {43, 57, 58, 72};
    const int order[16][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2},
                              {3, 0}, {0, 3}, {2, 2}, {3, 1}, {1, 3}, {3, 2}, {2, 3}, {3, 3}};
    for (int i = 0; i < 16; ++i) {
        const int c = order[i][0], r = order[i][1];
        EXPECT_EQ((std::vector<int>{v[i].x, v[i].y, v[i].u, v[i].v}),
                  (std::vector<int>{column_x[c], row_y[r], column_u[c], row_v[r]}))
            << "vertex " << i;
    }
}

TEST(gui_records, index_sets_cover_the_nine_cells_and_the_quads)
{
    const std::vector<std::uint16_t> indices = gui::index_data();
    ASSERT_EQ(indices.size(), gui::index_count);
    EXPECT_EQ(indices.size() * 2, 52608u);

    // The 18 triangles of a box cover its 3 x 3 cells with two triangles each, every triangle
    // counter-clockwise in (column, row) space.
    const int order[16][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2},
                              {3, 0}, {0, 3}, {2, 2}, {3, 1}, {1, 3}, {3, 2}, {2, 3}, {3, 3}};
    int cells[3][3] = {};
    for (int t = 0; t < 18; ++t) {
        const int* a = order[indices[3 * t]];
        const int* b = order[indices[3 * t + 1]];
        const int* c = order[indices[3 * t + 2]];
        const int cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_NE(cross, 0) << "triangle " << t;
        const int col = std::min({a[0], b[0], c[0]}), row = std::min({a[1], b[1], c[1]});
        ++cells[col][row];
    }
    for (auto& column : cells)
        for (int n : column)
            EXPECT_EQ(n, 2);

    // Set k is the pattern plus 16 k; the quads restart at vertex 0.
    for (unsigned k = 0; k < gui::box_sets; ++k)
        for (unsigned i = 0; i < gui::box_index_count; ++i)
            ASSERT_EQ(indices[k * 54 + i], indices[i] + 16 * k);
    const std::size_t q0 = gui::quad_index_offset / 2;
    EXPECT_EQ(q0, 1728u);
    EXPECT_EQ(std::vector<int>(indices.begin() + long(q0), indices.begin() + long(q0) + 12),
              (std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(indices.back(), 4 * 4095 + 3);
}

TEST(gui_records, a_quad_maps_texels_one_to_one)
{
    gui::vertex v[4];
    gui::expand_quad({10, 20, 9, 12, 52, 182}, v);
    EXPECT_EQ((std::vector<int>{v[0].x, v[0].y, v[0].u, v[0].v, v[3].x, v[3].y, v[3].u, v[3].v}),
              (std::vector<int>{10, 20, 52, 182, 19, 32, 61, 194}));
    EXPECT_EQ((std::vector<int>{v[1].x, v[1].y, v[2].x, v[2].y}), (std::vector<int>{19, 20, 10, 32}));
}

TEST(gui_records, dial_fans_by_fraction)
{
    struct fan_case { float f; unsigned count; float px, py; };
    const fan_case cases[] = {
        {0.0f, 5, 0.0f, 32.0f},     {0.125f, 6, 32.0f, 32.0f}, {0.25f, 6, 32.0f, 0.0f},
        {0.5f, 7, 0.0f, -32.0f},    {0.75f, 8, -32.0f, 0.0f},  {0.999f, 9, -0.2f, 32.0f},
    };
    for (const fan_case& c : cases) {
        gui::color_vertex v[9];
        ASSERT_EQ(gui::dial_fan(c.f, 32.0f, 107.0f, 146.0f, v), c.count) << c.f;
        const gui::color_vertex& p = v[c.count - 3];
        EXPECT_NEAR(p.x, c.px, 0.05f) << c.f;
        EXPECT_NEAR(p.y, c.py, 0.05f) << c.f;
        EXPECT_EQ(p.a, 191) << c.f;
        EXPECT_EQ(v[c.count - 2].a, 0) << c.f;
        EXPECT_EQ(v[c.count - 1].a, 0) << c.f;
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_FLOAT_EQ(v[i].u, v[i].x + 107.0f);
            EXPECT_FLOAT_EQ(v[i].v, v[i].y + 146.0f);
        }
        EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[1].x, v[1].y}), (std::vector<float>{0, 0, 0, 32}));
    }
}

} // namespace
