// Picking in the 3D and UV views: nearest object wins, large indices round-trip, objects without
// UVs are skipped in the UV view, and the pick sets and restores its own GL state.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gl/gl_api.hpp"
#include "kelvor3/app/mouse_pick.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"
#include "support/view_target.hpp"

namespace {

using kelvor3::no_object;
using test_support::test_object;
using test_support::test_quad;

// A square of side s facing +z, centred on (x, y) at height z, its UVs over the unit square.
test_object square(const std::string& name, float x, float y, float z, float s)
{
    return {name, {test_quad{{x - s / 2, y - s / 2, z}, {s, 0, 0}, {0, s, 0}, {0, 0}, {1, 1}}}};
}

// The camera of the 3D pick tests: 10 units above the origin looking down, 90 degrees wide.
const float projection[4] = {1, 1, -1.002002f, -0.2002002f};
const vmath::transform view{{0, 0, 0, 1}, {0, 0, -10}};
const kelvor3::pixel_pair window{64, 64};

class mouse_pick : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        shader::program_cache cache(dir.file(shader::cache_file_name));
        picker.emplace(cache);
    }
    test_support::temp_dir dir;
    std::optional<kelvor3::mouse_pick> picker;
};

TEST_F(mouse_pick, index_colour_holds_the_index_bytewise)
{
    const vmath::t_vec4 c = kelvor3::index_color(256);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(c.y, 1.0f / 255.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 0.0f);
}

TEST_F(mouse_pick, the_nearest_object_wins_in_either_order)
{
    for (bool near_first : {true, false}) {
        SCOPED_TRACE(near_first ? "near object first" : "far object first");
        kelvor3::scene scene(dir.path().c_str());
        const test_object near = square("near", 0, 0, 2, 2), far = square("far", 0, 0, 0, 16);
        test_support::add_objects(scene, near_first ? std::vector<test_object>{near, far}
                                                    : std::vector<test_object>{far, near});
        test_support::finish_selection(scene);
        const std::uint32_t near_index = near_first ? 0 : 1;
        EXPECT_EQ(picker->pick({32, 32}, window, scene, projection, view), near_index);
        // Beside the near square only the far one lies under the pixel.
        EXPECT_EQ(picker->pick({10, 32}, window, scene, projection, view), 1 - near_index);
        // Outside both: the corner of the window, and a position outside the window.
        EXPECT_EQ(picker->pick({0, 0}, window, scene, projection, view), no_object);
        EXPECT_EQ(picker->pick({-5, 80}, window, scene, projection, view), no_object);
    }
}

TEST_F(mouse_pick, indices_above_255_round_trip_in_both_views)
{
    // 320 squares in a 20 x 16 grid of 10-pixel cells over a 200 x 160 window.
    kelvor3::scene scene(dir.path().c_str());
    std::vector<test_object> objects;
    std::vector<std::array<float, 4>> placements;
    const float cell_x = 2.0f / 20, cell_y = 2.0f / 16;
    for (unsigned i = 0; i < 320; ++i) {
        const float col = float(i % 20), row = float(i / 20);
        // 3D: world units are pixels / 10 seen through a camera at 10 units with x scale 1.
        // ('o' rather than "o": GCC 12 warns falsely (-Wrestrict) on the string literal's copy.)
        objects.push_back(square('o' + std::to_string(i), (col - 9.5f) * cell_x * 10, (row - 7.5f) * cell_y * 10, 0,
                                 0.8f * cell_x * 10));
        placements.push_back({0.8f * cell_x, 0.8f * cell_y, -1 + cell_x * (col + 0.1f), -1 + cell_y * (row + 0.1f)});
    }
    test_support::add_objects(scene, objects);
    test_support::finish_selection(scene);
    const kelvor3::pixel_pair size{200, 160};
    const float flat[4] = {1, 1, -1.002002f, -0.2002002f};
    for (std::uint32_t i : {0u, 255u, 256u, 257u, 300u, 319u}) {
        SCOPED_TRACE(i);
        const kelvor3::pixel_pair centre{std::int16_t(i % 20 * 10 + 5), std::int16_t(i / 20 * 10 + 5)};
        EXPECT_EQ(picker->pick_uv(centre, size, scene, placements), i);
        EXPECT_EQ(picker->pick(centre, size, scene, flat, view), i);
    }
}

TEST_F(mouse_pick, the_uv_view_skips_objects_without_uvs_and_reports_scene_indices)
{
    test_support::temp_dir models;
    const std::string path = models.file("plain.obj");
    ASSERT_TRUE(test_support::write_file(path, "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n"));
    kelvor3::scene scene((dir.path() + "/").c_str());
    test_support::add_objects(scene, {square("first", 0, 0, 0, 1)});
    scene.load_file(path, false);
    test_support::add_objects(scene, {square("third", 0, 0, 0, 1)});
    test_support::finish_selection(scene);
    ASSERT_EQ(scene.objects.size(), 3u);
    ASSERT_FALSE(scene.objects[1].second.has_uvs);

    // The object without UVs would cover the whole window, drawn after the first.
    const std::vector<std::array<float, 4>> placements = {{1, 1, -1, -1}, {4, 4, -2, -2}, {1, 1, 0, 0}};
    EXPECT_EQ(picker->pick_uv({16, 16}, window, scene, placements), 0u);
    EXPECT_EQ(picker->pick_uv({48, 48}, window, scene, placements), 2u);
    EXPECT_EQ(picker->pick_uv({48, 16}, window, scene, placements), no_object);
}

TEST_F(mouse_pick, where_uv_islands_overlap_the_last_object_wins)
{
    kelvor3::scene scene(dir.path().c_str());
    test_support::add_objects(scene, {square("a", 0, 0, 0, 1), square("b", 0, 0, 0, 1)});
    test_support::finish_selection(scene);
    const std::vector<std::array<float, 4>> placements(2, {2, 2, -1, -1});
    EXPECT_EQ(picker->pick_uv({32, 32}, window, scene, placements), 1u);
}

TEST_F(mouse_pick, a_pick_sets_the_state_it_needs_and_restores_the_window_state)
{
    kelvor3::scene scene(dir.path().c_str());
    test_support::add_objects(scene, {square("near", 0, 0, 2, 2), square("far", 0, 0, 0, 16)});
    test_support::finish_selection(scene);
    const std::vector<std::array<float, 4>> placements(2, {2, 2, -1, -1});
    for (bool uv : {false, true}) {
        SCOPED_TRACE(uv ? "UV view" : "3D view");
        // What a GUI pass may leave behind: blending on, no depth test or writes, a scissor box
        // away from the picked pixel, a colour target of its own bound.
        test_support::view_target other(8, 8);
        other.begin();
        gl::glEnable(GL_BLEND);
        gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl::glDisable(GL_DEPTH_TEST);
        gl::glDepthMask(GL_FALSE);
        gl::glEnable(GL_SCISSOR_TEST);
        gl::glScissor(100, 100, 1, 1);
        const std::uint32_t id = uv ? picker->pick_uv({32, 32}, window, scene, placements)
                                    : picker->pick({32, 32}, window, scene, projection, view);
        EXPECT_EQ(id, uv ? 1u : 0u);

        GLint viewport[4] = {}, framebuffer = -1;
        GLboolean depth_mask = GL_FALSE;
        gl::glGetIntegerv(GL_VIEWPORT, viewport);
        gl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        EXPECT_EQ(viewport[2], 64);
        EXPECT_EQ(viewport[3], 64);
        EXPECT_EQ(framebuffer, 0);
        EXPECT_TRUE(depth_mask);
        EXPECT_TRUE(gl::glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(gl::glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(gl::glIsEnabled(GL_BLEND));
        EXPECT_FALSE(gl::glIsEnabled(GL_SCISSOR_TEST));
    }
}

}  // namespace
