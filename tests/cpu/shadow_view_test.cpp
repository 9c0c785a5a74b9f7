// The depth box's view of a baked object: where the object sits in the world changes only the
// centre the programs subtract, never the matrix, and the centre's two single-precision parts
// give the programs the same relative positions as at the world's origin.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kelvor3/ostrel/depth_pass.hpp"
#include "kelvor3/scene/part_build.hpp"
#include "kelvor3/scene/scene.hpp"

namespace
{
using vmath::t_vec3;

bool same_bits(const void* a, const void* b, std::size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

TEST(shadow_view, a_centre_splits_into_its_nearest_float_and_an_exact_rest)
{
    struct case_t
    {
        double center;
        float origin, low;
    };
    // Decimal forms of binary fractions, so every value is exact.
    const case_t cases[] = {
        {0.0, 0.0f, 0.0f},
        {2.185670852661133, 2.185670852661133f, 0.0f},                            // a float already
        {999999.575958251953125, 999999.5625f, 0.013458251953125f},               // steps of 1/16 there
        {-3000000.424041748046875, -3000000.5f, 0.075958251953125f},              // steps of 1/4
        {-10000000.0935916900634765625, -10000000.0f, -0.0935916900634765625f},   // steps of 1
        {10000000.5, 10000000.0f, 0.5f},                                          // a tie goes to even
        {33554434.0, 33554432.0f, 2.0f},                                          // a tie goes to even
    };
    for (const case_t& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "centre " << c.center);
        // All three components at once: a vectorised split must keep every rest.
        t_vec3 origin{}, low{};
        ostrel::split_center({c.center, -c.center, c.center}, origin, low);
        EXPECT_EQ(origin.x, c.origin);
        EXPECT_EQ(low.x, c.low);
        EXPECT_EQ(origin.y, -c.origin);
        EXPECT_EQ(low.y, -c.low);
        EXPECT_EQ(origin.z, c.origin);
        EXPECT_EQ(low.z, c.low);
    }
}

// What the depth and accumulation programs compute before the matrix, (p - origin) - low in single
// precision, for a box on a ground plane at whole-number offsets with the sphere each bake builds
// from its own geometry: bit for bit what the same box gives at the origin; and the matrix and
// rotation do not change at all.
TEST(shadow_view, a_moved_object_meets_the_matrix_with_the_same_relative_positions)
{
    std::vector<t_vec3> box;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {0.0f, 2.0f})
                box.push_back({x, y, z});
    const std::vector<t_vec3>& corners = box;
    const std::vector<t_vec3> ground{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
    const t_vec3 direction = vmath::normalize(t_vec3{0.267f, 0.534f, 0.802f});

    const auto relative = [&](const t_vec3& offset, ostrel::shadow_view& view) {
        std::vector<kelvor3::scene_file::vertex> v(corners.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i].position = corners[i] + offset;
        view = ostrel::make_shadow_view(kelvor3::bake_sphere(v), direction);
        std::vector<t_vec3> out;
        for (const auto* points : {&corners, &ground})
            for (const t_vec3& p : *points)
            {
                const t_vec3 moved = p + offset;
                const t_vec3 first{moved.x - view.origin.x, moved.y - view.origin.y, moved.z - view.origin.z};
                out.push_back({first.x - view.low.x, first.y - view.low.y, first.z - view.low.z});
            }
        return out;
    };

    ostrel::shadow_view at_origin{};
    const std::vector<t_vec3> expected = relative({0, 0, 0}, at_origin);
    EXPECT_EQ(at_origin.low, (t_vec3{0, 0, 0}));
    const t_vec3 offsets[] = {{1e6f, 0, 0}, {1e7f, 0, 0}, {0, -1e7f, 0}, {-3e6f, 5e6f, 1e6f}};
    for (const t_vec3& offset : offsets)
    {
        SCOPED_TRACE(testing::Message() << "offset " << offset.x << ", " << offset.y << ", " << offset.z);
        ostrel::shadow_view view{};
        const std::vector<t_vec3> got = relative(offset, view);
        EXPECT_FALSE(view.low == (t_vec3{0, 0, 0})); // the centre is not a float out there
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(same_bits(got.data(), expected.data(), got.size() * sizeof(t_vec3)));
        EXPECT_TRUE(same_bits(view.matrix.data(), at_origin.matrix.data(), sizeof(view.matrix)));
        EXPECT_TRUE(same_bits(&view.rotation, &at_origin.rotation, sizeof(view.rotation)));
    }
}
} // namespace
