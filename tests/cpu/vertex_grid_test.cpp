#include <gtest/gtest.h>

#include <cstdint>

#include "kelvor3/ostrel/vertex_grid.hpp"

namespace
{
TEST(vertex_grid, first_grid_that_holds_the_vertices)
{
    const struct
    {
        unsigned vertices, width, height;
    } cases[] = {
        {0, 16, 16},      {1, 16, 16},      {256, 16, 16},     {257, 32, 16},
        {300, 32, 16},    {512, 32, 16},    {513, 32, 32},     {600, 32, 32},
        {5000, 128, 64},  {65536, 256, 256}, {70000, 512, 256}, {1u << 20, 1024, 1024},
        {0xFFFFFFFFu, 65536, 65536},
    };
    for (const auto& c : cases)
    {
        const ostrel::vertex_grid g = ostrel::vertex_grid_size(c.vertices);
        EXPECT_EQ(g.width, c.width) << c.vertices << " vertices";
        EXPECT_EQ(g.height, c.height) << c.vertices << " vertices";
    }
}

TEST(vertex_grid, grid_is_square_or_twice_as_wide_and_never_oversized)
{
    for (unsigned n = 1; n < 300000; n = n * 3 / 2 + 1)
    {
        const ostrel::vertex_grid g = ostrel::vertex_grid_size(n);
        const uint64_t area = uint64_t(g.width) * g.height;
        EXPECT_GE(area, n);
        EXPECT_TRUE(g.width == g.height || g.width == 2 * g.height) << n;
        if (area > 256)
        {
            EXPECT_LT(area / 2, n) << n << " vertices fit the grid before " << g.width << " x " << g.height;
        }
    }
}
} // namespace
