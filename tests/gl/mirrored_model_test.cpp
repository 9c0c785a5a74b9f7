// A model read through Assimp whose node mirrors its mesh bakes like its unmirrored twin: a
// COLLADA cube placed twice, once as it is and once scaled by (1, -1, 1) across the plane y = 0.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/scene/scene.hpp"
#include "support/bake_runs.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr unsigned segments = 6; // 362 directions, symmetric across y = 0
constexpr unsigned texture_size = 128;

// A unit cube of six quads (counter-clockwise seen from outside, one normal per face), each face a
// UV island of its own in a 3 x 2 grid, used by two nodes of a Z-up COLLADA file: "plain" at
// y = 1 and "mirrored", scaled by (1, -1, 1), at y = -1. The scene is symmetric across y = 0.
std::string mirrored_cubes_dae()
{
    struct face
    {
        float n[3], u[3], v[3]; // normal and the two edge directions, cross(u, v) = n
    };
    const face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const float corner_signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::ostringstream positions, normals, uvs, polygons;
    for (int f = 0; f < 6; ++f) {
        const face& fc = faces[f];
        for (int a = 0; a < 3; ++a)
            normals << fc.n[a] << ' ';
        const float margin = 0.02f, cell_u = 1.0f / 3, cell_v = 0.5f;
        for (int k = 0; k < 4; ++k) {
            const float su = corner_signs[k][0], sv = corner_signs[k][1];
            for (int a = 0; a < 3; ++a)
                positions << 0.5f * (fc.n[a] + su * fc.u[a] + sv * fc.v[a]) << ' ';
            uvs << (f % 3) * cell_u + margin + (su + 1) / 2 * (cell_u - 2 * margin) << ' '
                << (f / 3) * cell_v + margin + (sv + 1) / 2 * (cell_v - 2 * margin) << ' ';
            polygons << 4 * f + k << ' ' << f << ' ' << 4 * f + k << ' ';
        }
    }
    std::ostringstream dae;
    dae << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries>
    <geometry id="cube" name="cube"><mesh>
      <source id="cube-positions"><float_array id="cube-positions-array" count="72">)"
        << positions.str() << R"(</float_array>
        <technique_common><accessor source="#cube-positions-array" count="24" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <source id="cube-normals"><float_array id="cube-normals-array" count="18">)"
        << normals.str() << R"(</float_array>
        <technique_common><accessor source="#cube-normals-array" count="6" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <source id="cube-uvs"><float_array id="cube-uvs-array" count="48">)"
        << uvs.str() << R"(</float_array>
        <technique_common><accessor source="#cube-uvs-array" count="24" stride="2">
          <param name="S" type="float"/><param name="T" type="float"/>
        </accessor></technique_common></source>
      <vertices id="cube-vertices"><input semantic="POSITION" source="#cube-positions"/></vertices>
      <polylist count="6">
        <input semantic="VERTEX" source="#cube-vertices" offset="0"/>
        <input semantic="NORMAL" source="#cube-normals" offset="1"/>
        <input semantic="TEXCOORD" source="#cube-uvs" offset="2" set="0"/>
        <vcount>4 4 4 4 4 4</vcount>
        <p>)" << polygons.str() << R"(</p>
      </polylist>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene" name="scene">
      <node id="plain" name="plain"><matrix>1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix>
        <instance_geometry url="#cube"/></node>
      <node id="mirrored" name="mirrored"><matrix>1 0 0 0 0 -1 0 -1 0 0 1 0 0 0 0 1</matrix>
        <instance_geometry url="#cube"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
    return dae.str();
}

class mirrored_model : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
        const std::string path = dir.file("mirrored_cubes.dae");
        ASSERT_TRUE(test_support::write_file(path, mirrored_cubes_dae()));
        scene.load_file(path, false);
        ASSERT_EQ(scene.objects.size(), 2u);
        ASSERT_EQ(scene.objects[0].second.name, "plain");
        ASSERT_EQ(scene.objects[1].second.name, "mirrored");
    }

    test_support::temp_dir dir;
    kelvor3::scene scene{(dir.path() + "/").c_str()}; // its settings file goes into dir
};

} // namespace

TEST_F(mirrored_model, places_the_mirrored_cube_across_the_plane)
{
    const auto& plain = scene.objects[0].second;
    const auto& mirrored = scene.objects[1].second;
    const float plain_bounds[6] = {-0.5f, 0.5f, -0.5f, 0.5f, 1.5f, 0.5f};
    const float mirrored_bounds[6] = {-0.5f, -1.5f, -0.5f, 0.5f, -0.5f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(plain.bounds[i], plain_bounds[i], 1e-5f) << i;
        EXPECT_NEAR(mirrored.bounds[i], mirrored_bounds[i], 1e-5f) << i;
    }
    EXPECT_TRUE(mirrored.has_uvs);
    EXPECT_EQ(mirrored.index_count, plain.index_count);
}

// Texel for texel, the mirrored cube's AO texture is the plain one's: the same UVs sit on mirror
// images of the same points. Its inner face, turned towards the plain cube, is as dark as the plain
// cube's inner face, and its outer faces as bright.
TEST_F(mirrored_model, texture_bake_matches_the_unmirrored_twin)
{
    const std::vector<float> plain = test_support::bake_texture_values(scene, 0, texture_size, 1, segments, false);
    const std::vector<float> mirrored = test_support::bake_texture_values(scene, 1, texture_size, 1, segments, false);
    ASSERT_EQ(plain.size(), mirrored.size());
    double sum = 0, worst = 0, plain_mean = 0;
    unsigned count = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] < 0 || mirrored[i] < 0)
            continue; // a texel no triangle covers, or covered on one side of an island edge only
        const double d = std::fabs(double(plain[i]) - mirrored[i]);
        sum += d;
        worst = std::max(worst, d);
        plain_mean += plain[i];
        ++count;
    }
    ASSERT_GT(count, texture_size * texture_size / 2);
    plain_mean /= count;
    // The open face sum at this level is about 90; the plain cube's texels average well above half of it.
    EXPECT_GT(plain_mean, 40.0);
    EXPECT_LT(sum / count, 0.005 * plain_mean);
    EXPECT_LT(worst, 0.05 * plain_mean);
}

// Per vertex: each vertex of the mirrored cube has the AO of the plain cube's vertex at its mirror
// image, with the mirrored normal.
TEST_F(mirrored_model, per_vertex_bake_matches_the_unmirrored_twin)
{
    const auto& plain = scene.objects[0].second;
    const auto& mirrored = scene.objects[1].second;
    ASSERT_EQ(plain.vertex_count, mirrored.vertex_count);
    const std::vector<float> plain_ao = test_support::bake_vertex_values(scene, 0, segments, false);
    const std::vector<float> mirrored_ao = test_support::bake_vertex_values(scene, 1, segments, false);
    unsigned matched = 0;
    for (std::uint32_t i = 0; i < plain.vertex_count; ++i) {
        const vmath::t_vec4& p = plain.generator_input[i];
        const vmath::t_vec3 pn = test_support::unpack_normal(p.w);
        EXPECT_GT(plain_ao[i], 10.0f) << "vertex " << i;
        for (std::uint32_t j = 0; j < mirrored.vertex_count; ++j) {
            const vmath::t_vec4& m = mirrored.generator_input[j];
            const vmath::t_vec3 mn = test_support::unpack_normal(m.w);
            if (std::fabs(m.x - p.x) > 1e-4f || std::fabs(m.y + p.y) > 1e-4f || std::fabs(m.z - p.z) > 1e-4f ||
                vmath::dot(mn, {pn.x, -pn.y, pn.z}) < 0.99f)
                continue;
            // Every vertex sits on a cube edge, where the depth map's texel grid (not mirrored
            // with the scene) decides the self-shadowing: a few percent.
            EXPECT_NEAR(mirrored_ao[j], plain_ao[i], 0.03f * plain_ao[i]) << "vertex " << i;
            ++matched;
        }
    }
    EXPECT_EQ(matched, plain.vertex_count);
}
