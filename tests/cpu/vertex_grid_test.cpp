#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>

#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/vertex_grid.hpp"
#include "support/bake_runs.hpp"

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
        const kelvor3::vertex_grid g = kelvor3::vertex_grid_size(c.vertices);
        EXPECT_EQ(g.width, c.width) << c.vertices << " vertices";
        EXPECT_EQ(g.height, c.height) << c.vertices << " vertices";
    }
}

TEST(vertex_grid, grid_is_square_or_twice_as_wide_and_never_oversized)
{
    for (unsigned n = 1; n < 300000; n = n * 3 / 2 + 1)
    {
        const kelvor3::vertex_grid g = kelvor3::vertex_grid_size(n);
        const uint64_t area = uint64_t(g.width) * g.height;
        EXPECT_GE(area, n);
        EXPECT_TRUE(g.width == g.height || g.width == 2 * g.height) << n;
        if (area > 256)
        {
            EXPECT_LT(area / 2, n) << n << " vertices fit the grid before " << g.width << " x " << g.height;
        }
    }
}
TEST(vertex_grid, packed_normals_unpack_as_the_per_vertex_bake_reads_them)
{
    const struct
    {
        vmath::t_vec3 normal;
        float packed;
    } cases[] = {
        {{0, 0, 1}, 8390656.0f},
        {{0, 0, -1}, -8390656.0f},
        {{1, 0, 0}, 2048.0f * 4096 + 4095},
        {{0, -1, 0}, 2047.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvor3::pack_normal(c.normal), c.packed);
    // Any unit normal comes back within the codes' resolution.
    for (int i = 0; i < 200; ++i)
    {
        const float theta = 0.0157f * float(i), phi = 0.31f * float(i);
        const vmath::t_vec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        for (const vmath::t_vec3& m : {n, vmath::t_vec3{n.x, n.y, -n.z}})
        {
            const vmath::t_vec3 u = test_support::unpack_normal(kelvor3::pack_normal(m));
            EXPECT_NEAR(u.x, m.x, 1e-3f);
            EXPECT_NEAR(u.y, m.y, 1e-3f);
            EXPECT_NEAR(u.z, m.z, 0.05f) << "normal " << m.x << ", " << m.y << ", " << m.z;
            if (std::fabs(m.z) > 0.05f)
            {
                EXPECT_EQ(u.z < 0, m.z < 0);
            }
        }
    }
}
} // namespace
