/*
 * Bakes small planes with the GL ambient-occlusion generators and checks the sums against what an
 * open face can see. Each texture test builds a scene and constructs a generator_tex from the
 * first object's bake sphere. It then calls step until that returns false, takes the result and
 * reads the texels back; texels the object does not cover read -1. The per-vertex generator_vert
 * follows the same loop with its own step and take_result. Other tests cover the shader set built
 * through the program cache and reloaded from its file, clamping of the sample count to the
 * driver's limit, refused levels, and a result that can be taken only once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/scene.hpp"
#include "logging/log.hpp"
#include "support/log_capture.hpp"
#include "support/gl_fixture.hpp"
#include "shader/program_cache.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

namespace
{
using test_support::test_object;
using test_support::test_quad;

// Unoccluded at level 1, a face sees direction +Z (or -Z) fully and the five directions of the
// ring on its side at 0.447214: nothing else reaches it.
constexpr float open_face_sum = 1.0f + 5 * 0.447214f;
// The depth map's fixed bias leaves a trace of self-shadowing at the 63 degree ring directions
// (a shadow-map texel spans more depth than the bias along the diagonal): up to about 0.1 %.
constexpr float open_face_tolerance = 0.004f;

// A 2 x 2 quad at z = 0 whose UVs fill the square (0.25, 0.25)..(0.75, 0.75); facing up or down.
test_object small_plane(bool up)
{
    // The edges (2,0,0) then (0,2,0) wind the quad so that their cross product points to +Z.
    test_quad q{{-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}};
    // For the downward face the corner moves to y = 1 and the second edge is reversed, so (2,0,0)
    // x (0,-2,0) = (0,0,-4) points to -Z while the quad still covers the same square and UVs.
    if (!up)
        q = {{-1, 1, 0}, {2, 0, 0}, {0, -2, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}};
    return {"plane", {q}};
}

class generator : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }

    // Bakes the scene's first object to a texture and returns its texels.
    std::vector<float> bake_texture(kelvor3::scene& scene, unsigned size, unsigned samples, unsigned segments,
                                    bool hemisphere)
    {
        // The object's second member carries the bake sphere the generator is built around; size,
        // samples, levels and the hemisphere flag are all fixed at construction.
        const auto& object = scene.objects.at(0);
        ostrel::generator_tex g(size, size, samples, object.second.bake_sphere, segments, hemisphere);
        const auto& shaders = test_support::bake_shaders();
        // step does one part of the bake per call and returns false once nothing is left; done
        // must then equal count, or work was skipped.
        while (g.step(shaders, scene, object))
        {
        }
        EXPECT_EQ(g.done, g.count);
        // take_result hands the result texture to a gl::texture, which deletes it when it goes out
        // of scope.
        gl::texture result = g.take_result(shaders);
        unsigned w = 0, h = 0;
        // read_texels reports the texture's real size through w and h, checked against the square
        // that was asked for.
        auto texels = test_support::read_texels(result.name, w, h);
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        return texels;
    }
};

TEST_F(generator, shader_set_builds_through_the_cache_and_again_from_its_file)
{
    test_support::temp_dir dir;
    const std::string path = dir.file(shader::cache_file_name);
    // Both runs use the same cache path: the first starts from an empty directory, the second
    // opens a new cache on the file the first left, so every check below is made twice.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "compiled" : "from the cache file");
        shader::program_cache cache(path);
        ostrel::shader_set set(cache);
        const unsigned programs[] = {set.depth,        set.accumulate_tex, set.accumulate_vert, set.overlap_mask,
                                     set.overlap_normalize, set.edge_flood, set.resolve_average, set.resolve_max};
        for (unsigned p : programs)
            EXPECT_TRUE(gl::glIsProgram(p));
        EXPECT_NE(set.quad_vertex_array, 0u);
        // glGetUniformLocation gives -1 for a name that is not an active uniform, so each listed
        // location must be 0 or more.
        for (int location : {set.depth_mvp, set.depth_origin, set.accumulate_tex_mvp, set.accumulate_tex_mv,
                             set.accumulate_tex_origin, set.accumulate_vert_mvp, set.accumulate_vert_mv,
                             set.accumulate_vert_origin, set.resolve_average_samples, set.resolve_max_samples})
            EXPECT_GE(location, 0);
        // The entry count is checked only where program binaries are supported.
        if (shader::binaries_supported())
        {
            EXPECT_EQ(cache.size(), 8u) << "one entry per program";
        }
        // A program loaded from a binary starts with its uniforms at their defaults, so vertex_map
        // must read unit 1 in the second run as well as the first.
        GLint unit = -1;
        gl::glGetUniformiv(set.accumulate_vert, gl::glGetUniformLocation(set.accumulate_vert, "vertex_map"), &unit);
        EXPECT_EQ(unit, 1);
    }
}

TEST_F(generator, open_plane_sums_its_visible_directions)
{
    const struct
    {
        bool up, hemisphere;
        float expected;
    } cases[] = {
        {true, false, open_face_sum},
        {true, true, open_face_sum},
        {false, false, open_face_sum},
        {false, true, 0.0f}, // a downward face sees nothing of the upper hemisphere
    };
    // Each case runs with 1 and with 4 samples per texel; the expected sums are the same for both.
    for (unsigned samples : {1u, 4u})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "up " << c.up << " hemisphere " << c.hemisphere << " samples "
                                            << samples);
            kelvor3::scene scene("");
            test_support::add_objects(scene, {small_plane(c.up)});
            const unsigned size = 128;
            const auto texels = bake_texture(scene, size, samples, 1, c.hemisphere);
            unsigned covered = 0, wrong = 0;
            for (unsigned y = 0; y < size; ++y)
                for (unsigned x = 0; x < size; ++x)
                {
                    const float v = texels[y * size + x];
                    // The island spans UV 0.25..0.75 of 128 texels: 0.25 x 128 = 32 up to 0.75 x
                    // 128 = 96, exclusive, the 64 x 64 texels counted below.
                    const bool inside = x >= 32 && x < 96 && y >= 32 && y < 96;
                    if (inside)
                        ++covered;
                    // Inside the island every texel holds the sum; outside every texel stays -1.
                    if (inside ? std::fabs(v - c.expected) > open_face_tolerance : v != -1.0f)
                    {
                        // Only the first four wrong texels are reported; the count still fails the
                        // test below.
                        if (++wrong < 5)
                            ADD_FAILURE() << "texel " << x << ", " << y << " holds " << v;
                    }
                }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(covered, 64u * 64u);
        }
}

TEST_F(generator, occluders_nearer_than_the_depth_box_still_shadow)
{
    // A wide roof far above the plane's bounding sphere: clamped to the near depth, it hides the
    // plane from every upper direction of level 1.
    kelvor3::scene scene("");
    test_support::add_objects(scene, {small_plane(true), test_support::make_plane("roof", 40, 40, 5, 1)});
    const auto texels = bake_texture(scene, 128, 1, 1, false);
    // The island's centre texel (64, 64) must be fully shadowed, while texel 0, outside the
    // island, still reads -1.
    EXPECT_NEAR(texels[64 * 128 + 64], 0.0f, 1e-6f);
    EXPECT_EQ(texels[0], -1.0f);
}

TEST_F(generator, hemisphere_counts_skipped_directions_as_done)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, {small_plane(true)});
    ostrel::generator_tex g(128, 128, 1, scene.objects[0].second.bake_sphere, 1, true);
    const auto& shaders = test_support::bake_shaders();
    unsigned more = 0;
    while (g.step(shaders, scene, scene.objects[0]))
        ++more;
    // step returned true 11 times and false on the twelfth call; done counts all 12 directions of
    // level 1, the two poles and the two rings of five, including those the hemisphere bake leaves
    // out.
    EXPECT_EQ(more, 11u);
    EXPECT_EQ(g.done, 12u);
    EXPECT_FALSE(g.step(shaders, scene, scene.objects[0])) << "a finished generator stays finished";
    EXPECT_EQ(g.done, 12u);
}

TEST_F(generator, sample_count_is_lowered_to_what_the_driver_offers)
{
    GLint max_samples = 0;
    // GL_MAX_COLOR_TEXTURE_SAMPLES bounds multisample colour textures, the limit the generator is
    // expected to clamp to.
    gl::glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    ASSERT_GE(max_samples, 1);
    kelvor3::scene scene("");
    test_support::add_objects(scene, {small_plane(true)});
    // More samples than any driver offers: the bake still runs, at the largest supported count,
    // and the log says so.
    test_support::log_capture log;
    ostrel::generator_tex g(128, 128, 1024, scene.objects[0].second.bake_sphere, 1, false);
    // samples holds the count the generator actually uses.
    EXPECT_EQ(g.samples, unsigned(max_samples));
    {
        EXPECT_NE(log.text().find("WARN: anti-aliasing of 1024 samples is not supported, using " +
                           std::to_string(max_samples)),
                  std::string::npos)
            << log.text();
    }
    const auto& shaders = test_support::bake_shaders();
    while (g.step(shaders, scene, scene.objects[0]))
    {
    }
    gl::texture result = g.take_result(shaders);
    unsigned w = 0, h = 0;
    const auto texels = test_support::read_texels(result.name, w, h);
    // The clamped bake must still give the open face sum at the island's centre.
    EXPECT_NEAR(texels[64 * 128 + 64], open_face_sum, open_face_tolerance);
    EXPECT_EQ(texels[0], -1.0f);
}

TEST_F(generator, invalid_levels_are_refused)
{
    // The sphere and the single vertex only serve to reach the constructors' level checks.
    const vmath::dsphere sphere{{0, 0, 0}, 1};
    const vmath::t_vec4 vertex{0, 0, 0, 8390656.0f};
    // A level of 0 and a level of 20725 are refused by the texture generator's constructor, and
    // level 0 by the vertex generator's, each with std::runtime_error.
    EXPECT_THROW(ostrel::generator_tex(128, 128, 1, sphere, 0, false), std::runtime_error);
    EXPECT_THROW(ostrel::generator_tex(128, 128, 1, sphere, 20725, false), std::runtime_error);
    EXPECT_THROW(ostrel::generator_vert(&vertex, 1, sphere, 0, false), std::runtime_error);
}

TEST_F(generator, single_sample_result_moves_out_once)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, {small_plane(true)});
    ostrel::generator_tex g(128, 128, 1, scene.objects[0].second.bake_sphere, 1, false);
    const auto& shaders = test_support::bake_shaders();
    while (g.step(shaders, scene, scene.objects[0]))
    {
    }
    // With one sample the texture handed out is the accumulation texture itself, so its name is
    // read before take_result moves it out.
    const unsigned name = g.accumulation.name;
    gl::texture first = g.take_result(shaders);
    EXPECT_EQ(first.name, name);
    // A second take_result returns an empty texture with name 0.
    EXPECT_EQ(g.take_result(shaders).name, 0u);
}

TEST_F(generator, per_vertex_bake_of_an_open_plane)
{
    const struct
    {
        bool up, hemisphere;
        float expected;
    } cases[] = {
        {true, false, open_face_sum},
        {true, true, open_face_sum},
        {false, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "up " << c.up << " hemisphere " << c.hemisphere);
        kelvor3::scene scene("");
        test_support::add_objects(scene, {test_support::make_plane("grid", 2, 2, 0, 10, c.up)});
        const auto& part = scene.objects.at(0).second;
        ASSERT_GT(part.vertex_count, 256u) << "the grid needs more than one row block";
        ostrel::generator_vert g(part.generator_input.get(), part.vertex_count, part.bake_sphere, 1, c.hemisphere);
        // The vertex values are laid out in a 32 x 16 texture, 512 slots for the part's vertices.
        EXPECT_EQ(g.grid.width, 32u);
        EXPECT_EQ(g.grid.height, 16u);
        const auto& shaders = test_support::bake_shaders();
        while (g.step(shaders, scene))
        {
        }
        gl::texture result = g.take_result();
        unsigned w = 0, h = 0;
        const auto texels = test_support::read_texels(result.name, w, h);
        ASSERT_EQ(w * h, 512u);
        // Only the first vertex_count texels hold vertices; any slots after them are not checked.
        for (unsigned i = 0; i < part.vertex_count; ++i)
            EXPECT_NEAR(texels[i], c.expected, open_face_tolerance) << "vertex " << i;
    }
}
} // namespace
