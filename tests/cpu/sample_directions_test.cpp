#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kelvor3/ostrel/sample_directions.hpp"

namespace
{
using vmath::t_vec3;

using vmath::dot;
using vmath::length;

t_vec3 normalized_sum(const t_vec3& a, const t_vec3& b)
{
    const t_vec3 s{a.x + b.x, a.y + b.y, a.z + b.z};
    const float l = length(s);
    return {s.x / l, s.y / l, s.z / l};
}

// Fills the directions of level s into an array with guard entries after it, and checks that the
// guard was not written.
std::vector<t_vec3> directions(unsigned s)
{
    const uint32_t count = ostrel::direction_count(s);
    const t_vec3 guard{123.0f, 456.0f, 789.0f};
    std::vector<t_vec3> out(count + 8, guard);
    ostrel::geodesic_directions(s, out.data());
    for (size_t i = count; i < out.size(); ++i)
        EXPECT_EQ(out[i].x, guard.x) << "level " << s << " wrote past its count at " << i;
    out.resize(count);
    return out;
}

#define EXPECT_VEC_NEAR(a, b, eps)                                                                \
    do                                                                                            \
    {                                                                                             \
        EXPECT_NEAR((a).x, (b).x, eps);                                                           \
        EXPECT_NEAR((a).y, (b).y, eps);                                                           \
        EXPECT_NEAR((a).z, (b).z, eps);                                                           \
    } while (0)

TEST(sample_directions, count_follows_the_level)
{
    const struct
    {
        unsigned s;
        uint32_t count;
    } cases[] = {{1, 12}, {2, 42}, {3, 92}, {4, 162}, {15, 2252}, {100, 100002}, {20724, 4294841762u}};
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::direction_count(c.s), c.count) << "level " << c.s;
    EXPECT_THROW(ostrel::direction_count(0), std::runtime_error);
    EXPECT_THROW(ostrel::direction_count(20725), std::runtime_error);
}

TEST(sample_directions, level_one_is_the_icosahedron_in_table_order)
{
    const auto d = directions(1);
    ASSERT_EQ(d.size(), 12u);
    for (unsigned i = 0; i < 12; ++i)
    {
        EXPECT_EQ(d[i].x, ostrel::icosahedron[i].x) << i;
        EXPECT_EQ(d[i].y, ostrel::icosahedron[i].y) << i;
        EXPECT_EQ(d[i].z, ostrel::icosahedron[i].z) << i;
    }
    EXPECT_VEC_NEAR(d[1], (t_vec3{0.894427f, 0.0f, 0.447214f}), 0.0f);
    EXPECT_VEC_NEAR(d[6], (t_vec3{0.276393f, 0.850651f, -0.447214f}), 0.0f);
}

TEST(sample_directions, level_two_adds_edge_midpoints)
{
    const auto d = directions(2);
    ASSERT_EQ(d.size(), 42u);
    const auto& ico = ostrel::icosahedron;
    EXPECT_VEC_NEAR(d[12], normalized_sum(ico[0], ico[1]), 1e-6f);  // first edge 0-1
    EXPECT_VEC_NEAR(d[17], normalized_sum(ico[1], ico[2]), 1e-6f);  // first ring edge 1-2
    EXPECT_VEC_NEAR(d[28], normalized_sum(ico[2], ico[6]), 1e-6f);  // edge 2-6
    EXPECT_VEC_NEAR(d[41], normalized_sum(ico[11], ico[10]), 1e-6f); // last edge 11-10
}

TEST(sample_directions, level_three_face_points_follow_the_edges)
{
    const auto d = directions(3);
    ASSERT_EQ(d.size(), 92u);
    const auto& ico = ostrel::icosahedron;
    // Edge points at a third and two thirds of the arc 0-1, from 0 towards 1.
    EXPECT_GT(dot(d[12], ico[0]), dot(d[13], ico[0]));
    EXPECT_NEAR(dot(d[12], ico[0]), dot(d[13], ico[1]), 1e-6f);
    // The first face point is the midpoint of the second points of edges 0-1 and 0-2.
    EXPECT_VEC_NEAR(d[72], normalized_sum(d[13], d[15]), 1e-6f);
    // Face 7 (apex 2, edges 2-6 then 2-7): its point lies midway between the second points of
    // those edges counted from the apex. Edge 2-6 is edge 16, 2-7 is edge 11.
    EXPECT_VEC_NEAR(d[72 + 6], normalized_sum(d[12 + 16 * 2 + 1], d[12 + 11 * 2 + 1]), 1e-6f);
    // Face 12 (apex 7, edges 3-7 then 2-7): 7 is the far end of both edges, so the points two
    // steps from the apex are the first points of edges 17 (3-7) and 11 (2-7).
    EXPECT_VEC_NEAR(d[72 + 11], normalized_sum(d[12 + 17 * 2], d[12 + 11 * 2]), 1e-6f);
}

TEST(sample_directions, every_level_gives_an_even_set_of_unit_directions)
{
    for (unsigned s : {1u, 2u, 3u, 4u, 5u, 8u, 15u})
    {
        SCOPED_TRACE(testing::Message() << "level " << s);
        const auto d = directions(s);
        EXPECT_VEC_NEAR(d[0], (t_vec3{0, 0, 1}), 0.0f);
        EXPECT_VEC_NEAR(d[11], (t_vec3{0, 0, -1}), 0.0f);
        t_vec3 sum{0, 0, 0};
        float nearest_min = 10.0f, nearest_max = 0.0f;
        for (size_t i = 0; i < d.size(); ++i)
        {
            EXPECT_NEAR(length(d[i]), 1.0f, 2e-6f) << i;
            sum = {sum.x + d[i].x, sum.y + d[i].y, sum.z + d[i].z};
            float nearest = 10.0f;
            for (size_t j = 0; j < d.size(); ++j)
            {
                const t_vec3 diff{d[i].x - d[j].x, d[i].y - d[j].y, d[i].z - d[j].z};
                if (j != i)
                    nearest = std::min(nearest, length(diff));
            }
            nearest_min = std::min(nearest_min, nearest);
            nearest_max = std::max(nearest_max, nearest);
        }
        EXPECT_NEAR(length(sum), 0.0f, 1e-6f * d.size());
        // No duplicates, and spacing within a narrow band: the set is even.
        EXPECT_GT(nearest_min, 0.0f);
        EXPECT_LT(nearest_max / nearest_min, 1.4f);
    }
}

TEST(sample_directions, odd_levels_split_evenly_between_hemispheres)
{
    for (unsigned s : {1u, 3u, 5u, 15u, 21u})
    {
        const auto d = directions(s);
        unsigned upper = 0;
        float closest_to_equator = 1.0f;
        for (const auto& v : d)
        {
            upper += v.z >= 0.0f;
            closest_to_equator = std::min(closest_to_equator, std::fabs(v.z));
        }
        EXPECT_EQ(upper, 5 * s * s + 1) << "level " << s;
        EXPECT_GT(closest_to_equator, 1e-3f) << "level " << s;
    }
}

TEST(sample_directions, arc_points_returns_the_index_after_its_points)
{
    t_vec3 array[8] = {{1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(ostrel::arc_points(0, 1, 2, 0, array), 2u);
    EXPECT_EQ(ostrel::arc_points(0, 1, 2, 1, array), 2u);
    EXPECT_EQ(ostrel::arc_points(0, 1, 2, 3, array), 4u);
    // A quarter circle cut in three: 30 and 60 degrees, in order from the first vector.
    EXPECT_VEC_NEAR(array[2], (t_vec3{std::sqrt(3.0f) / 2, 0.5f, 0}), 1e-6f);
    EXPECT_VEC_NEAR(array[3], (t_vec3{0.5f, std::sqrt(3.0f) / 2, 0}), 1e-6f);
}
} // namespace
