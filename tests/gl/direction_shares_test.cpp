// Shares of an object's directions, baked apart and added in share order, against the whole bake:
// the batch run's direction split equals the one-process bake within float rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kelvor3/batch/object_bake.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/vertex_grid.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"

namespace {

using test_support::test_object;

// A floor with a box on it, a roof over the box and a wall beside it: objects that shadow each other.
std::vector<test_object> shadowing_objects()
{
    test_object wall{"wall", {{{2, -1.5f, 0}, {0, 3, 0}, {0, 0, 1.5f}, {0.1f, 0.1f}, {0.8f, 0.8f}}}};
    return {test_support::make_plane("floor", 6, 6, 0, 8), test_support::make_box("box", 1, 1, 1, 0.02f),
            test_support::make_plane("roof", 2, 2, 2, 2, false), wall};
}

// The texture's width and height are read back but thrown away; only the values are compared.
std::vector<float> texels_of(const gl::texture& t)
{
    unsigned w = 0, h = 0;
    return test_support::read_texels(t.name, w, h);
}

class direction_shares : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }
};

TEST_F(direction_shares, add_up_to_the_whole_bake)
{
    // Objects are added directly, so the scene needs no directory.
    kelvor3::scene scene("");
    test_support::add_objects(scene, shadowing_objects());
    const auto& shaders = test_support::bake_shaders();
    float largest = 0.0f;
    // Each case mixes per-vertex or texture output, sample count and hemisphere with a number of
    // shares from 2 to 7.
    const struct
    {
        bool vertex;
        unsigned samples;
        bool hemisphere;
        unsigned shares;
    } cases[] = {{false, 1, false, 2}, {false, 1, true, 3}, {false, 4, false, 5}, {true, 1, false, 4},
                 {true, 1, true, 7}};
    // Every object is baked against the whole scene, so the shadows it gets from the other objects
    // are part of both bakes.
    for (const auto& c : cases)
        for (unsigned object = 0; object < scene.objects.size(); ++object)
        {
            SCOPED_TRACE(testing::Message() << (c.vertex ? "per vertex" : "texture") << ", samples " << c.samples
                                            << ", hemisphere " << c.hemisphere << ", shares " << c.shares
                                            << ", object " << object);
            const kelvor3::scene_object& o = scene.objects[object];
            kelvor3::bake_request request;
            request.width = request.height = 64;
            request.samples = c.samples;
            request.quality = 4;
            request.hemisphere = c.hemisphere;
            request.flood_passes = 2;
            std::vector<kelvor3::partial_sums> parts;
            // Share s of c.shares is baked on its own, and the list keeps share order for
            // add_shares.
            for (unsigned s = 0; s < c.shares; ++s)
                parts.push_back(c.vertex ? kelvor3::bake_vertex_share(shaders, scene, o.second, request, s, c.shares)
                                         : kelvor3::bake_texture_share(shaders, scene, o, request, s, c.shares));
            std::vector<float> split;
            std::vector<float> whole;
            if (c.vertex)
            {
                split = kelvor3::add_shares(parts);
                whole = texels_of(kelvor3::bake_vertex(shaders, scene, o.second, request));
                // Only the first vertex_count values are compared; resizing both sides discards
                // anything the result texture holds beyond them.
                split.resize(o.second.vertex_count);
                whole.resize(o.second.vertex_count);
            }
            else
            {
                // The summed shares go through finish_texture, so both sides are compared as
                // read-back textures.
                split = texels_of(kelvor3::finish_texture(shaders, request, kelvor3::add_shares(parts)));
                whole = texels_of(kelvor3::bake_texture(shaders, scene, o, request));
            }
            ASSERT_EQ(split.size(), whole.size());
            unsigned covered = 0;
            for (std::size_t i = 0; i < whole.size(); ++i)
            {
                // Sums of at most 162 terms below 1: float rounding of the other order of additions.
                ASSERT_NEAR(split[i], whole[i], 1e-4f * std::max(1.0f, std::fabs(whole[i]))) << "texel " << i;
                // The sign must match exactly, since a negative value marks a texel as uncovered.
                ASSERT_EQ(split[i] < 0.0f, whole[i] < 0.0f) << "coverage of texel " << i;
                largest = std::max(largest, std::fabs(split[i] - whole[i]));
                covered += whole[i] > 0.0f;
            }
            // Each object must cover at least one texel, or the comparison would pass on an empty
            // result.
            EXPECT_GT(covered, 0u);
        }
    // The largest difference over all cases and objects is recorded as a test property and
    // printed.
    RecordProperty("largest_difference", std::to_string(largest));
    std::printf("largest difference between split and whole bakes: %g\n", static_cast<double>(largest));
}


} // namespace
