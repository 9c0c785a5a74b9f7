// The depth pass draws only the objects reaching the direction's view box: the bake is the same,
// bit for bit, as when every object is drawn in every direction.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "kelvor3/ostrel/depth_pass.hpp"
#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"

namespace {

using test_support::test_object;
using test_support::test_quad;

// The baked object, a 2 x 2 plane at the origin, and one object in each place the view box of
// direction +Z can leave it: inside, beside, behind (below) and in front (above, towards the light).
std::vector<test_object> placed_objects()
{
    return {
        test_support::make_plane("baked", 2, 2, 0, 4),
        test_support::make_box("inside", 0.6f, 0.6f, 0.4f, 0.02f),
        {"beside", {test_quad{{4, -1, -0.5f}, {0, 2, 0}, {0, 0, 2.5f}, {0.1f, 0.1f}, {0.8f, 0.8f}}}},
        test_support::make_plane("behind", 3, 3, -4, 2),
        test_support::make_plane("in_front", 1, 1, 3, 1, false),
    };
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class view_box_cull : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }

    // The baked object's AO: texture texels, or per-vertex sums.
    std::vector<float> bake(const kelvor3::scene& scene, bool vertex, unsigned samples, bool hemisphere)
    {
        const auto& shaders = test_support::bake_shaders();
        const kelvor3::scene_object& object = scene.objects[0];
        gl::texture result;
        if (vertex)
        {
            ostrel::generator_vert g(object.second.generator_input.get(), object.second.vertex_count,
                                     object.second.bake_sphere, 4, hemisphere);
            while (g.step(shaders, scene))
            {
            }
            result = g.take_result();
        }
        else
        {
            ostrel::generator_tex g(128, 128, samples, object.second.bake_sphere, 4, hemisphere);
            while (g.step(shaders, scene, object))
            {
            }
            result = g.take_result(shaders);
        }
        unsigned w = 0, h = 0;
        return test_support::read_texels(result.name, w, h);
    }
};

TEST_F(view_box_cull, the_box_of_an_upward_direction_keeps_what_is_inside_or_in_front)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, placed_objects());
    const vmath::t_quat up = vmath::shortest_arc({0, 0, 1}, {0, 0, 1});
    const kelvor3::view_box box = ostrel::depth_view_box(scene.objects[0].second.bake_sphere, up);
    const bool expected[] = {true, true, false, false, true};
    for (unsigned i = 0; i < scene.objects.size(); ++i)
        EXPECT_EQ(kelvor3::reaches(scene.objects[i].second.bounds, box), expected[i]) << scene.objects[i].second.name;

    // Seen from below, what was behind is in front.
    const vmath::t_quat down = vmath::shortest_arc({0, 0, -1}, {0, 0, 1});
    const kelvor3::view_box under = ostrel::depth_view_box(scene.objects[0].second.bake_sphere, down);
    EXPECT_TRUE(kelvor3::reaches(scene.objects[3].second.bounds, under));
    EXPECT_FALSE(kelvor3::reaches(scene.objects[4].second.bounds, under));
}

TEST_F(view_box_cull, culled_and_whole_scene_depth_maps_bake_the_same_bits)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, placed_objects());
    const struct
    {
        bool vertex;
        unsigned samples;
        bool hemisphere;
    } cases[] = {{false, 1, false}, {false, 4, false}, {false, 1, true}, {true, 1, false}, {true, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.vertex ? "per vertex" : "texture") << ", samples " << c.samples
                                        << ", hemisphere " << c.hemisphere);
        // Unknown (NaN) bounds reach every box: the same scene drawn whole in every direction.
        float saved[5][6];
        const std::vector<float> culled = bake(scene, c.vertex, c.samples, c.hemisphere);
        for (unsigned i = 0; i < scene.objects.size(); ++i)
        {
            std::memcpy(saved[i], scene.objects[i].second.bounds, sizeof saved[i]);
            scene.objects[i].second.bounds[0] = std::numeric_limits<float>::quiet_NaN();
        }
        const std::vector<float> whole = bake(scene, c.vertex, c.samples, c.hemisphere);
        for (unsigned i = 0; i < scene.objects.size(); ++i)
            std::memcpy(scene.objects[i].second.bounds, saved[i], sizeof saved[i]);
        EXPECT_TRUE(same_bits(culled, whole));

        // The objects in front and inside do shadow the baked object: they were drawn.
        kelvor3::scene alone("");
        test_support::add_objects(alone, {placed_objects()[0]});
        EXPECT_FALSE(same_bits(culled, bake(alone, c.vertex, c.samples, c.hemisphere)));
    }
}

} // namespace
