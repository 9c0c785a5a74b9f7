// The view programs drawn into an offscreen target: the fixed light, the selection tint, the UV
// checker, per-vertex AO lookup and the wire colour of the wireframe programs.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "gl/gl_api.hpp"
#include "kelvor3/app/scene_views.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"
#include "support/view_target.hpp"

namespace {

using test_support::test_object;
using test_support::test_quad;
using vmath::t_vec3;

// Expects the pixel's RGB to be the floats given, within two steps of 8 bits.
void expect_rgb(const std::array<std::uint8_t, 4>& p, float r, float g, float b)
{
    EXPECT_NEAR(p[0], r * 255.0f, 2.0f);
    EXPECT_NEAR(p[1], g * 255.0f, 2.0f);
    EXPECT_NEAR(p[2], b * 255.0f, 2.0f);
}

// A 4 x 4 quad centred at the origin facing along n.
test_object facing_quad(const t_vec3& n)
{
    const t_vec3 nn = vmath::normalize(n);
    const t_vec3 a = std::fabs(nn.x) < 0.9f ? t_vec3{1, 0, 0} : t_vec3{0, 1, 0};
    const t_vec3 u = vmath::normalize(vmath::cross(nn, a));
    const t_vec3 v = vmath::cross(nn, u);
    return {"quad", {test_quad{u * -2.0f + v * -2.0f, u * 4.0f, v * 4.0f, {0, 0}, {1, 1}}}};
}

// Looks straight at a face with normal n: n turned to +z, one unit in front of the camera.
kelvor3::view_pass_input looking_at(const t_vec3& n, unsigned size)
{
    kelvor3::view_pass_input in;
    in.width = in.height = size;
    in.projection[0] = in.projection[1] = 1;
    in.projection[2] = in.projection[3] = 0;
    in.view = {vmath::shortest_arc(vmath::normalize(n), {0, 0, 1}), {0, 0, -1}};
    return in;
}

class view_programs : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        views = &test_support::view_programs();
    }
    const kelvor3::view_resources* views = nullptr;
    test_support::temp_dir dir;
};

TEST_F(view_programs, every_program_and_its_wireframe_counterpart_builds)
{
    for (unsigned p = 0; p < kelvor3::view_program_count; ++p) {
        EXPECT_TRUE(gl::glIsProgram(views->view_programs[p].name)) << p;
        ASSERT_TRUE(views->wire_programs[p].has_value()) << p;
        EXPECT_TRUE(gl::glIsProgram(views->wire_programs[p]->name)) << p;
    }
    for (int location : views->uniform_locations)
        EXPECT_GE(location, 0);
}

TEST_F(view_programs, solid_shading_follows_the_fixed_light_and_the_selection_tint)
{
    const float l = std::sqrt(30.0f);
    struct row {
        t_vec3 normal;
        bool selected;
        float d;
    };
    const row rows[] = {
        {{1, 2, 5}, false, 1.0f},                    // towards the light
        {{-1, -2, -5}, false, 0.0f},                 // away from it
        {{2, -1, 0}, false, 0.5f},                   // perpendicular
        {{0, 0, 1}, false, 0.5f * 5 / l + 0.5f},     // straight up
        {{1, 2, 5}, true, 1.0f},                     // selected: tinted
    };
    const vmath::t_vec4 tint{1.0f, 0.9019608f, 0.5019608f, 1.0f};
    test_support::view_target target(16, 16);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.normal.x << " " << r.normal.y << " " << r.normal.z << " " << r.selected);
        kelvor3::scene scene(dir.path().c_str());
        test_support::add_objects(scene, {facing_quad(r.normal)});
        test_support::finish_selection(scene);
        scene.set_selected(0, r.selected);
        kelvor3::view_pass_input in = looking_at(r.normal, 16);
        in.select_color = tint;
        target.begin();
        kelvor3::draw_3d_view(*views, scene, in);
        const vmath::t_vec4 t = r.selected ? tint : vmath::t_vec4{1, 1, 1, 1};
        expect_rgb(target.pixel(8, 8), t.x * r.d, t.y * r.d, t.z * r.d);
    }
}

TEST_F(view_programs, uv_checker_is_grey_on_the_unit_square_and_pink_on_its_neighbours)
{
    struct row {
        float u, v;
        bool pink;
    };
    const row rows[] = {{0.5f, 0.5f, false}, {1.5f, 0.5f, true}, {-0.5f, 0.5f, true},
                        {1.5f, 1.5f, false}, {0.5f, -0.5f, true}, {-0.5f, -0.5f, false}};
    test_support::view_target target(16, 16);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.u << ", " << r.v);
        kelvor3::scene scene(dir.path().c_str());
        // One UV unit square centred on (u, v), placed to fill the view.
        test_quad q{{-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {r.u - 0.5f, r.v - 0.5f}, {1, 1}};
        test_support::add_objects(scene, {{"square", {q}}});
        test_support::finish_selection(scene);
        kelvor3::view_pass_input in;
        in.width = in.height = 16;
        in.placements = {{2, 2, -1 - 2 * (r.u - 0.5f), -1 - 2 * (r.v - 0.5f)}};
        target.begin();
        kelvor3::draw_uv_view(*views, scene, in);
        if (r.pink)
            expect_rgb(target.pixel(8, 8), 1.0f, 0.75f, 0.75f);
        else
            expect_rgb(target.pixel(8, 8), 0.75f, 0.75f, 0.75f);
        EXPECT_TRUE(gl::glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(gl::glIsEnabled(GL_CULL_FACE));
    }
}

// Eight quads side by side in UV space, one object placed after a padding object in the same
// buffer set, so that its first vertex is not the buffer's first.
class vertex_ao_lookup : public view_programs {
protected:
    void SetUp() override
    {
        view_programs::SetUp();
        test_object pad{"pad", {}};
        for (int i = 0; i < 3; ++i)
            pad.quads.push_back({{float(i) * 3, 5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0}, {1, 1}});
        test_object row{"row", {}};
        for (int q = 0; q < 8; ++q)
            row.quads.push_back({{float(q) * 2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {q / 8.0f + 0.01f, 0.1f}, {0.1f, 0.8f}});
        test_support::add_objects(scene, {pad, row});
        test_support::finish_selection(scene);
        kelvor3::scene_part& part = scene.objects[1].second;
        ASSERT_EQ(part.base_vertex, 12u);
        ASSERT_EQ(part.vertex_count, 32u);
        part.settings.o = 100;
        part.settings.scale = 0.01f;
        in.width = 64;
        in.height = 16;
        // The padding object is placed off screen; the row fills the view's unit square.
        in.placements = {{1, 1, 5, 5}, {2, 2, -1, -1}};
    }

    kelvor3::scene scene{dir.path().c_str()};
    kelvor3::view_pass_input in;
};

TEST_F(vertex_ao_lookup, vertex_i_reads_texel_i_mod_width_of_row_i_div_width)
{
    // Grid 16 wide: vertex 17 of the object (quad 4) reads texel (1, 1). Every vertex of quad q
    // holds 0.1 (q + 1), so each quad shows its own flat value.
    std::vector<float> grid(16 * 16, -1.0f);
    for (unsigned i = 0; i < 32; ++i)
        grid[i] = 0.1f * float(i / 4 + 1);
    scene.objects[1].second.vertex_ao_texture = test_support::upload_texels(16, 16, grid);

    test_support::view_target target(64, 16);
    target.begin();
    kelvor3::draw_uv_view(*views, scene, in);
    for (unsigned q = 0; q < 8; ++q) {
        SCOPED_TRACE(q);
        const float v = 0.1f * float(q + 1);
        expect_rgb(target.pixel(q * 8 + 4, 8), v, v, v);
    }
}

TEST_F(vertex_ao_lookup, without_per_vertex_ao_every_vertex_adds_nothing_to_the_texture)
{
    scene.objects[1].second.ao_texture = test_support::upload_texels(4, 4, std::vector<float>(16, 0.5f));
    test_support::view_target target(64, 16);
    for (bool uv : {true, false}) {
        SCOPED_TRACE(uv ? "UV view" : "3D view");
        target.begin();
        if (uv) {
            kelvor3::draw_uv_view(*views, scene, in);
            for (unsigned q = 0; q < 8; ++q)
                expect_rgb(target.pixel(q * 8 + 4, 8), 0.5f, 0.5f, 0.5f);
        } else {
            // The row seen from above: x 0..16 across the view, y 0..1 in its lower half.
            kelvor3::view_pass_input top = in;
            top.projection[0] = 2.0f / 16.0f;
            top.projection[1] = 2.0f / 4.0f;
            top.projection[2] = top.projection[3] = 0;
            top.view = {{0, 0, 0, 1}, {-8, -0.5f, -1}};
            kelvor3::draw_3d_view(*views, scene, top);
            for (unsigned q = 0; q < 8; ++q)
                expect_rgb(target.pixel(q * 8 + 2, 8), 0.5f, 0.5f, 0.5f);
        }
    }
}

TEST_F(view_programs, wireframe_blends_the_wire_colour_by_the_distance_to_the_nearest_edge)
{
    // A square filling a 64 x 64 view exactly, lit straight from above.
    kelvor3::scene scene(dir.path().c_str());
    test_support::add_objects(scene, {{"square", {test_quad{{-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0}, {1, 1}}}}});
    test_support::finish_selection(scene);
    kelvor3::view_pass_input in = looking_at({0, 0, 1}, 64);
    const float base = 0.5f * 5 / std::sqrt(30.0f) + 0.5f;
    const vmath::t_vec4 red{1, 0, 0, 1};
    kelvor3::set_wire_color(*views, red);

    test_support::view_target target(64, 64);
    for (bool wire : {false, true}) {
        SCOPED_TRACE(wire ? "wireframe" : "plain");
        in.wire_mode = wire;
        target.begin();
        kelvor3::draw_3d_view(*views, scene, in);
        // Half a pixel from the left edge: 0.67 wire units, factor 2^(-2 * 0.67^2).
        const float f = wire ? std::exp2(-2.0f * 0.67f * 0.67f) : 0.0f;
        expect_rgb(target.pixel(0, 20), base + (1 - base) * f, base * (1 - f), base * (1 - f));
        // Far from every edge of both triangles.
        expect_rgb(target.pixel(50, 32), base, base, base);
    }
}

}  // namespace
