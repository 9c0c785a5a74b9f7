/*
 * Checks the passes that run on a baked texture after the bake, on small hand-made texel grids
 * where -1 marks a texel that no island covers. These are the edge flood, which spreads covered
 * values into such gaps a few texels per pass; the overlap normalisation, which divides texels by
 * how many faces share them; and the resolve, which averages a multisampled texture. Each test
 * uploads texels with upload_texels, runs one pass with the fixture's shader set and reads the
 * result back with read_texels. The fixture puts the bake GL state in place before every test, so
 * the passes run under that state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvor3/ostrel/edge_flood.hpp"
#include "kelvor3/ostrel/glsl_sources.hpp"
#include "kelvor3/ostrel/normalize_overlaps.hpp"
#include "kelvor3/ostrel/resolve_average.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program.hpp"
#include "support/gl_fixture.hpp"
#include "support/ray_caster.hpp"

namespace
{
using test_support::read_texels;
using test_support::upload_texels;

class post_pass : public gl_test
{
  protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
    }
    const ostrel::shader_set& shaders() { return test_support::bake_shaders(); }
};

// A row texture: every row holds the same values, one per column.
std::vector<float> rows_of(const std::vector<float>& row, unsigned height)
{
    // The output is row-major: row y starts at y * row.size(), the layout that first_row and the
    // tests index by; a 24-wide row repeated 4 times gives 96 values.
    std::vector<float> out;
    for (unsigned y = 0; y < height; ++y)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

std::vector<float> first_row(const std::vector<float>& texels, unsigned width, unsigned row = 0)
{
    // Returns the row numbered `row`, not always the first: the width texels from row * width on,
    // so width 24 and row 2 give indices 48 to 71.
    return {texels.begin() + row * width, texels.begin() + (row + 1) * width};
}

TEST_F(post_pass, flood_fills_three_texels_per_pass)
{
    // Columns 0..9 are covered with 0.5 and the rest are gaps. Each pass reaches 3 more columns,
    // so the covered run grows from 10 to 13 and then to 16 columns.
    const unsigned w = 24, h = 4;
    std::vector<float> row(w, -1.0f);
    for (unsigned x = 0; x < 10; ++x)
        row[x] = 0.5f;
    // The last argument caps the passes: 2 here, while the other tests use 1, 40 and 0.
    ostrel::edge_flood flood(upload_texels(w, h, rows_of(row, h)), w, h, 2);

    // true means another pass may follow.
    EXPECT_TRUE(flood.step(shaders()));
    // Pass 1 writes textures[0]; read it in place.
    unsigned rw = 0, rh = 0;
    // Every row is alike, so row 2 stands for all of them; rw and rh only receive the size read
    // back.
    auto after_one = first_row(read_texels(flood.textures[0].name, rw, rh), w, 2);
    for (unsigned x = 0; x < w; ++x)
        EXPECT_EQ(after_one[x], x < 13 ? 0.5f : -1.0f) << "column " << x << " after one pass";

    // The second pass uses up the budget of 2, so step reports that no pass follows, and done
    // counts the passes run.
    EXPECT_FALSE(flood.step(shaders()));
    EXPECT_EQ(flood.done, 2u);
    // Passes write the two textures in turn, so after the second pass the result sits in
    // textures[1]; the name is read before take_result hands the texture over.
    const unsigned second_target = flood.textures[1].name;
    gl::texture result = flood.take_result();
    EXPECT_EQ(result.name, second_target) << "the second pass writes textures[1]";
    auto after_two = first_row(read_texels(result.name, rw, rh), w, 2);
    for (unsigned x = 0; x < w; ++x)
        EXPECT_EQ(after_two[x], x < 16 ? 0.5f : -1.0f) << "column " << x << " after two passes";
}

TEST_F(post_pass, flood_ends_once_a_pass_changes_nothing_with_the_texels_of_every_pass)
{
    // A 2-texel gutter between covered columns fills in one pass; a texture without a covered
    // texel never fills; a texture without a gap needs no pass at all.
    const unsigned w = 12, h = 3;
    // full holds a covered 0 at column 3, so a covered zero must not count as a gap.
    std::vector<float> gutter(w, 0.25f), none(w, -1.0f), full(w, 0.75f);
    gutter[5] = gutter[6] = -1.0f;
    full[3] = 0.0f;
    struct row
    {
        const char* name;
        std::vector<float> texels;
        // The passes the 40-pass flood runs before it settles: the gutter fills in one, the
        // all-gap row gets one pass that changes nothing, and the gapless row needs none.
        unsigned passes_run;
    } rows[] = {{"gutter", gutter, 1}, {"nothing covered", none, 1}, {"no gap", full, 0}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Every pass of a short flood against the same flood asked for many more passes.
        ostrel::edge_flood whole(upload_texels(w, h, rows_of(r.texels, h)), w, h, 2);
        // The short flood runs until step reports no further pass; its result is the reference for
        // the long one.
        while (whole.step(shaders()))
        {
        }
        ostrel::edge_flood settled(upload_texels(w, h, rows_of(r.texels, h)), w, h, 40);
        while (settled.step(shaders()))
        {
        }
        // Allowed 40 passes, the flood stops early, and done shows how many actually ran.
        EXPECT_EQ(settled.done, r.passes_run);
        EXPECT_TRUE(settled.settled);
        unsigned rw = 0, rh = 0;
        const gl::texture a = whole.take_result(), b = settled.take_result();
        // Identical texels show that stopping once settled gives the same texture as running the
        // whole budget.
        EXPECT_EQ(read_texels(b.name, rw, rh), read_texels(a.name, rw, rh));
        // The 2-texel gutter between 0.25 columns fills with 0.25, while the other two rows come
        // back unchanged.
        EXPECT_EQ(first_row(read_texels(b.name, rw, rh), w), r.name == std::string("gutter")
                                                                  ? std::vector<float>(w, 0.25f)
                                                                  : r.texels);
    }
}

TEST_F(post_pass, flood_keeps_fully_occluded_texels)
{
    // Lit texels, then fully occluded ones (AO exactly 0, covered), then a gutter.
    const unsigned w = 16, h = 4;
    std::vector<float> row(w, -1.0f);
    for (unsigned x = 0; x < 4; ++x)
        row[x] = 1.0f;
    for (unsigned x = 4; x < 8; ++x)
        row[x] = 0.0f;
    // Columns 0..3 hold 1 and 4..7 hold 0 (covered), and 8..15 are gaps. One pass fills columns 8,
    // 9 and 10 with the neighbouring 0, and column 11 onward keeps -1.
    ostrel::edge_flood flood(upload_texels(w, h, rows_of(row, h)), w, h, 1);
    EXPECT_FALSE(flood.step(shaders()));
    gl::texture result = flood.take_result();
    unsigned rw = 0, rh = 0;
    const auto texels = read_texels(result.name, rw, rh);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            // Covered texels never change; the gutter next to the zeros fills with 0.
            const float expected = x < 4 ? 1.0f : x < 11 ? 0.0f : -1.0f;
            EXPECT_EQ(texels[y * w + x], expected) << "texel " << x << ", " << y;
        }
}

TEST_F(post_pass, flood_averages_the_nearest_ring_and_leaves_isolated_gaps)
{
    // A gap texel between 0.2 (left) and 0.6 (right) takes their mean; a texel with no covered
    // texel within 3 keeps -1.
    const unsigned w = 16, h = 1;
    // Only texels 0 (0.2) and 2 (0.6) are covered. Texel 1 is 1 away from both and takes (0.2 +
    // 0.6) / 2 = 0.4. Texels 3 to 5 have only 0.6 at their nearest distance, at most 3, so they
    // take 0.6. Texel 6 is 4 away from any covered texel and stays a gap.
    std::vector<float> row(w, -1.0f);
    row[0] = 0.2f;
    row[2] = 0.6f;
    ostrel::edge_flood flood(upload_texels(w, h, row), w, h, 1);
    flood.step(shaders());
    gl::texture result = flood.take_result();
    unsigned rw = 0, rh = 0;
    const auto texels = read_texels(result.name, rw, rh);
    EXPECT_NEAR(texels[1], 0.4f, 1e-6f);
    EXPECT_EQ(texels[0], 0.2f);
    EXPECT_EQ(texels[2], 0.6f);
    EXPECT_NEAR(texels[3], 0.6f, 1e-6f);
    EXPECT_NEAR(texels[4], 0.6f, 1e-6f); // ring 3 (distance 2) reaches only the 0.6
    EXPECT_NEAR(texels[5], 0.6f, 1e-6f); // ring 6 (distance 3)
    EXPECT_EQ(texels[6], -1.0f);
}

TEST_F(post_pass, flood_without_passes_returns_its_input)
{
    gl::texture input = upload_texels(4, 4, std::vector<float>(16, -1.0f));
    const unsigned name = input.name;
    ostrel::edge_flood flood(std::move(input), 4, 4, 0);
    // With a budget of 0 no pass runs: step returns false at once, and take_result hands back the
    // very texture given to the constructor, as its unchanged name shows.
    EXPECT_FALSE(flood.step(shaders()));
    EXPECT_EQ(flood.take_result().name, name);
}

// One object with three quads laid over the same UV square A = (0.125..0.5)^2 and one quad alone
// on square B = (0.625..0.875)^2; the rest of the texture is outside every island.
test_support::test_object overlapping_islands()
{
    test_support::test_object o{"islands", {}};
    // The three quads differ only in their position in space, so each texel of square A is covered
    // three times in UV space.
    for (int i = 0; i < 3; ++i)
        o.quads.push_back({{float(i) * 2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.125f, 0.125f}, {0.375f, 0.375f}});
    o.quads.push_back({{0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0.625f, 0.625f}, {0.25f, 0.25f}});
    return o;
}

TEST_F(post_pass, overlapping_islands_are_divided_by_their_count)
{
    kelvor3::scene scene("");
    test_support::add_objects(scene, {overlapping_islands()});
    const auto& object = scene.objects.at(0);
    const unsigned size = 64;
    // Covered texels hold 6, the texels outside the islands -1, as a bake leaves them.
    std::vector<float> ao(size * size, -1.0f);
    auto in_square = [](unsigned x, unsigned y, unsigned lo, unsigned hi) { return x >= lo && x < hi && y >= lo && y < hi; };
    // On the 64-texel texture, square A spans texels 0.125 * 64 = 8 to 0.5 * 64 = 32 and square B
    // spans 40 to 56, the bounds passed to in_square.
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x)
            if (in_square(x, y, 8, 32) || in_square(x, y, 40, 56))
                ao[y * size + x] = 6.0f;
    // Each sample count normalises a fresh upload, because the pass works in place on the texture
    // it is given.
    for (unsigned samples : {1u, 4u, 8u})
    {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        gl::texture tex = upload_texels(size, size, ao);
        const unsigned name = tex.name;
        gl::texture out = ostrel::normalize_overlaps(std::move(tex), size, size, samples, shaders(), object.first,
                                                     object.second);
        EXPECT_EQ(out.name, name) << "normalised in place";
        unsigned w = 0, h = 0;
        const auto texels = read_texels(out.name, w, h);
        unsigned wrong = 0;
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x)
            {
                // A's texels, covered by 3 quads, go from 6 to 6 / 3 = 2; B's single quad leaves
                // 6; uncovered texels keep -1.
                const float expected = in_square(x, y, 8, 32) ? 2.0f : in_square(x, y, 40, 56) ? 6.0f : -1.0f;
                const float v = texels[y * size + x];
                // wrong counts every bad texel, but only the first 4 are reported one by one.
                if (std::fabs(v - expected) > 1e-5f && ++wrong < 5)
                    ADD_FAILURE() << "texel " << x << ", " << y << " holds " << v << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Writes `value` into the samples of mask of every texel of the bound multisampled target.
class sample_writer
{
  public:
    sample_writer()
    {
        // The fragment stage writes the uniform value unchanged, and the library's quad vertex
        // shader draws the full-target quad.
        static const char* fs = "#version 330 core\nuniform float value;\nout float color;\nvoid main() { color = value; }\n";
        const std::string_view vs = ostrel::glsl::quad_vs;
        program = shader::make_program({GL_VERTEX_SHADER, {vs.data(), unsigned(vs.size())}},
                                       {GL_FRAGMENT_SHADER, utils::to_substring(fs)});
    }
    void write(unsigned mask, float value, unsigned quad_vertex_array)
    {
        // The sample mask limits the draw to the samples whose bit is set, bit i for sample i. It
        // is turned off afterwards so that later draws write every sample.
        gl::glEnable(GL_SAMPLE_MASK);
        gl::glSampleMaski(0, mask);
        gl::glUseProgram(program.name);
        gl::glUniform1f(gl::glGetUniformLocation(program.name, "value"), value);
        gl::glBindVertexArray(quad_vertex_array);
        gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl::glBindVertexArray(0);
        gl::glDisable(GL_SAMPLE_MASK);
    }
    shader::program program;
};

TEST_F(post_pass, average_resolve_ignores_uncovered_samples)
{
    const unsigned samples = ostrel::supported_samples(4, false);
    ASSERT_EQ(samples, 4u) << "the test writes four samples";
    // An 8 x 8 texture with 4 samples per texel. Every sample is cleared to -1, and then only the
    // left 4 columns are drawn.
    gl::texture ms = ostrel::make_multisample_texture(8, 8, samples);
    ASSERT_EQ(ostrel::texture_samples(ms.name), 4u);
    gl::framebuffer fb;
    gl::glGenFramebuffers(1, &fb.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, fb.name);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, ms.name, 0);
    ASSERT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl::glViewport(0, 0, 8, 8);
    const float minus_one[4] = {-1, -1, -1, -1};
    gl::glClearBufferfv(GL_COLOR, 0, minus_one);
    // Culling is off for the two writes so the quad is drawn whatever its winding, and it is
    // switched back on after them.
    gl::glDisable(GL_CULL_FACE);
    gl::glViewport(0, 0, 4, 8); // left half: samples 0.5, -1, -1, 0.3
    sample_writer writer;
    // Mask 0x1 writes 0.5 into sample 0 and mask 0x8 writes 0.3 into sample 3, leaving samples 1
    // and 2 at -1.
    writer.write(0x1, 0.5f, shaders().quad_vertex_array);
    writer.write(0x8, 0.3f, shaders().quad_vertex_array);
    gl::glEnable(GL_CULL_FACE);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Asked for 8 samples, the resolve still reads the 4 the texture has.
    gl::texture resolved = ostrel::resolve_average(ms, 8, 8, 8, shaders());
    unsigned w = 0, h = 0;
    const auto texels = read_texels(resolved.name, w, h);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
        {
            // Left texels average only their two written samples, (0.5 + 0.3) / 2 = 0.4, and not
            // all four; right texels have no written sample and resolve to -1.
            if (x < 4)
                EXPECT_NEAR(texels[y * 8 + x], 0.4f, 1e-6f) << x << ", " << y;
            else
                EXPECT_EQ(texels[y * 8 + x], -1.0f) << x << ", " << y;
        }
}
} // namespace
