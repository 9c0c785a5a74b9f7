#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <stb_image.h>

#include "kelvor3/ostrel/generator_tex.hpp"
#include "kelvor3/ostrel/generator_vert.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/ao_readback.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

namespace
{
using test_support::upload_texels;

class readback : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
        part.settings = kelvor3::default_bake_settings(true);
        part.settings.scale = 0.01f; // with o = 100: raw values read back unchanged
    }
    kelvor3::scene_part part;
};

// An 8 x 4 texture: row v (from the bottom) holds v / 4 + column / 100, the top row is brighter.
std::vector<float> ramp()
{
    std::vector<float> t;
    for (unsigned v = 0; v < 4; ++v)
        for (unsigned u = 0; u < 8; ++u)
            t.push_back(float(v) / 4 + float(u) / 100);
    return t;
}

TEST_F(readback, rows_come_back_top_first_at_the_texture_size)
{
    // The settings ask for 512 x 512; the texture held is 8 x 4 (a new bake has not finished yet).
    part.ao_texture = upload_texels(8, 4, ramp());
    unsigned w = 0, h = 0;
    const auto floats = kelvor3::read_ao_texture_floats(part, w, h);
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 4u);
    const auto bytes = kelvor3::read_ao_texture_bytes(part, w, h);
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 4u);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned u = 0; u < 8; ++u)
        {
            const float raw = float(3 - r) / 4 + float(u) / 100;
            EXPECT_FLOAT_EQ(floats[r * 8 + u], raw) << r << ", " << u;
            EXPECT_EQ(bytes[r * 8 + u], static_cast<unsigned char>(raw * 255 + 0.5f)) << r << ", " << u;
        }
}

TEST_F(readback, overbright_scale_and_gamma_apply)
{
    part.ao_texture = upload_texels(2, 1, {0.5f, -1.0f});
    unsigned w = 0, h = 0;
    part.settings.gamma = 2.2f;
    auto bytes = kelvor3::read_ao_texture_bytes(part, w, h);
    EXPECT_EQ(bytes[0], 186);
    EXPECT_EQ(bytes[1], 0) << "uncovered texels read as 0";
    part.settings.gamma = 1.0f;
    part.settings.o = 200;
    auto floats = kelvor3::read_ao_texture_floats(part, w, h);
    EXPECT_FLOAT_EQ(floats[0], 1.0f);
    EXPECT_FLOAT_EQ(floats[1], -2.0f);
    bytes = kelvor3::read_ao_texture_bytes(part, w, h);
    EXPECT_EQ(bytes[0], 255);
}

TEST_F(readback, baked_open_plane_reads_back_its_share_of_the_directions)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, {{"plane", {{{-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {0.25f, 0.5f}, {0.5f, 0.5f}}}}});
    auto& object = scene.objects.at(0);
    auto& baked = object.second;
    baked.settings.w = baked.settings.h = 2; // 128 x 128
    baked.settings.q = 2;                    // level 1: 12 directions
    baked.settings.scale = 4.0f / 12.0f * 0.01f;
    ostrel::generator_tex g(128, 128, 1, baked.bake_sphere, 1, false);
    while (g.step(test_support::bake_shaders(), scene, object))
    {
    }
    baked.ao_texture = g.take_result(test_support::bake_shaders());
    unsigned w = 0, h = 0;
    const auto floats = kelvor3::read_ao_texture_floats(baked, w, h);
    const float expected = 4.0f / 12.0f * (1 + 5 * 0.447214f);
    // The island fills u 0.25..0.75 of the upper half: the image's top rows.
    for (unsigned r = 0; r < 128; ++r)
        for (unsigned x = 0; x < 128; ++x)
        {
            const bool covered = r < 64 && x >= 32 && x < 96;
            const float v = floats[r * 128 + x];
            if (covered)
                EXPECT_NEAR(v, expected, 0.0015f) << "row " << r << " column " << x;
            else
                EXPECT_FLOAT_EQ(v, -4.0f / 12.0f) << "row " << r << " column " << x;
        }
}

TEST_F(readback, vertex_values_in_vertex_order)
{
    std::vector<float> grid(16 * 16);
    for (unsigned i = 0; i < grid.size(); ++i)
        grid[i] = float(i);
    part.vertex_ao_texture = upload_texels(16, 16, grid);
    part.settings.o = 50; // factor 0.5
    const struct
    {
        unsigned vertices;   // the part's current count
        unsigned scaled;     // entries the texture holds for it
    } cases[] = {{100, 100}, {256, 256}, {1000, 256}};
    for (const auto& c : cases)
    {
        part.vertex_count = c.vertices;
        const auto values = kelvor3::read_vertex_ao(part);
        for (unsigned i = 0; i < c.vertices; ++i)
        {
            const float expected = i < c.scaled ? float(i) * 0.5f : 0.0f;
            ASSERT_FLOAT_EQ(values[i], expected) << c.vertices << " vertices, entry " << i;
        }
    }
    // A texture larger than the part's grid (its vertex count went down since the bake): the
    // buffer holds the whole texture; entries past the vertices are left as read.
    std::vector<float> big(32 * 32, 3.0f);
    part.vertex_ao_texture = upload_texels(32, 32, big);
    part.vertex_count = 10;
    const auto values = kelvor3::read_vertex_ao(part);
    EXPECT_FLOAT_EQ(values[9], 1.5f);
    EXPECT_FLOAT_EQ(values[10], 3.0f);
    EXPECT_FLOAT_EQ(values[32 * 32 - 1], 3.0f);
}

TEST_F(readback, saved_images_show_v_up_in_each_format)
{
    test_support::temp_dir dir;
    part.ao_texture = upload_texels(8, 4, ramp());
    for (const char* name : {"ao.png", "ao.PNG", "ao.tga", "ao.Hdr", "ao.jpg"})
    {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(kelvor3::save_ao_texture(part, path));
        int x = 0, y = 0, n = 0;
        float* img = stbi_loadf(path.c_str(), &x, &y, &n, 1);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(x, 8);
        EXPECT_EQ(y, 4);
        EXPECT_EQ(stbi_is_hdr(path.c_str()) != 0, kelvor3::ao_image_format_for(path) == kelvor3::ao_image_format::hdr);
        // The first row is the texture's top row (v near 1), the brightest.
        EXPECT_GT(img[0], img[3 * 8]);
        stbi_image_free(img);
    }
    EXPECT_FALSE(kelvor3::save_ao_texture(part, dir.file("no/such/folder/ao.png")));
}
} // namespace
