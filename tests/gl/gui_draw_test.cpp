// The GUI drawn into a framebuffer: records land where they belong with their atlas texels, frames
// of any size are drawn whole, and flush and the dials bind what they draw with.

#include "gl/gl_api.hpp"
#include "kelvor3/gui/atlas_image.hpp"
#include "kelvor3/gui/font.hpp"
#include "kelvor3/gui/gui_draw.hpp"
#include "kelvor3/gui/widgets.hpp"
#include "shader/program_cache.hpp"
#include "support/gl_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int width = 400, height = 300;
constexpr int ground = 128;  // the cleared grey, 0.5 in 8 bits

int atlas_cover(int u, int v) { return gui::atlas_image[(v * 256 + u) * 4]; }
int atlas_alpha(int u, int v) { return gui::atlas_image[(v * 256 + u) * 4 + 3]; }

// A 1 x 1 opaque texture of grey `level`, made and left bound on unit 0: what other GL work
// leaves where the GUI's atlas belongs.
gl::texture bind_one_texel_texture(unsigned char level)
{
    gl::texture t;
    gl::glGenTextures(1, &t.name);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, t.name);
    const unsigned char texel[4] = {level, level, level, 255};
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    return t;
}

class gui_draw : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        using namespace gl;
        glGenTextures(1, &colour.name);
        glBindTexture(GL_TEXTURE_2D, colour.name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &target.name);
        glBindFramebuffer(GL_FRAMEBUFFER, target.name);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.name, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        {
            shader::program_cache cache(dir.file(shader::cache_file_name));
            gui = std::make_unique<gui::resources>(cache);
        }
        gui->program.scale[0] = 2.0f / width;
        gui->program.scale[1] = 2.0f / height;
        clear();
    }

    void TearDown() override
    {
        gui.reset();
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void clear()
    {
        using namespace gl;
        glBindFramebuffer(GL_FRAMEBUFFER, target.name);
        glViewport(0, 0, width, height);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::vector<unsigned char> pixels()
    {
        std::vector<unsigned char> out(width * height * 4);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, target.name);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static int red(const std::vector<unsigned char>& image, int x, int y) { return image[(y * width + x) * 4]; }

    // Expects the pixels of quad q (texels 1:1, v up) to show the atlas painted in grey `paint`
    // over the ground: paint * cover + ground * (1 - cover), ground where the atlas has no alpha.
    void expect_quad_shows_atlas(const std::vector<unsigned char>& image, const gui::quad& q, int paint)
    {
        int mismatches = 0, inked = 0;
        for (int dy = 0; dy < q.h; ++dy)
            for (int dx = 0; dx < q.w; ++dx) {
                const int c = atlas_cover(q.u + dx, q.v + dy);
                const int expected = atlas_alpha(q.u + dx, q.v + dy) ? (paint * c + ground * (255 - c)) / 255 : ground;
                inked += c > 128;
                if (std::abs(red(image, q.x + dx, q.y + dy) - expected) > 2)
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "quad at " << q.x << ", " << q.y;
        EXPECT_GT(inked, 0) << "quad at " << q.x << ", " << q.y << " shows no ink";
    }

    // Number of pixels of the image that differ from the ground.
    static int painted(const std::vector<unsigned char>& image)
    {
        int n = 0;
        for (std::size_t i = 0; i < image.size(); i += 4)
            n += image[i] != ground;
        return n;
    }

    test_support::temp_dir dir;
    gl::texture colour;
    gl::framebuffer target;
    std::unique_ptr<gui::resources> gui;
    gui::draw_lists lists;
};

TEST_F(gui_draw, text_and_icons_show_their_atlas_texels_where_they_were_placed)
{
    gui::text_cursor pen{&lists.glyphs, 200, 100};
    gui::draw_text(pen, "Hog! 357~");
    const std::vector<gui::quad> glyphs = lists.glyphs;
    for (std::size_t i = 1; i < glyphs.size(); ++i)  // the checks below need glyphs side by side
        ASSERT_GE(glyphs[i].x, glyphs[i - 1].x + glyphs[i - 1].w);
    lists.icons.push_back({20, 200, 52, 37, 0, 121});  // the open icon
    const gui::quad icon = lists.icons[0];
    gui::flush(*gui, lists, true);
    EXPECT_TRUE(lists.empty());

    const auto image = pixels();
    for (const gui::quad& q : glyphs)
        expect_quad_shows_atlas(image, q, 0);  // black text on a dark background
    expect_quad_shows_atlas(image, icon, 204);  // icons in grey 0.8

    // Nothing outside the records changed.
    int outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool inside = x >= icon.x && x < icon.x + icon.w && y >= icon.y && y < icon.y + icon.h;
            for (const gui::quad& q : glyphs)
                inside = inside || (x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h);
            outside += !inside && red(image, x, y) != ground;
        }
    EXPECT_EQ(outside, 0);
}

TEST_F(gui_draw, light_backgrounds_paint_boxes_dark_and_text_white)
{
    gui::text_cursor pen{&lists.glyphs, 50, 50};
    gui::draw_text(pen, "A");
    const gui::quad glyph = lists.glyphs[0];
    lists.icons.push_back({150, 150, 42, 42, 139, 114});
    const gui::quad icon = lists.icons[0];
    gui::flush(*gui, lists, false);
    const auto image = pixels();
    expect_quad_shows_atlas(image, glyph, 255);
    expect_quad_shows_atlas(image, icon, 51);
}

TEST_F(gui_draw, more_than_32_boxes_are_all_drawn_and_nothing_else)
{
    // 6 rows of 8 panel frames, 30 x 30 each, 40 pixels apart.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 8; ++col)
            lists.boxes.push_back({std::int16_t(10 + 40 * col), std::int16_t(10 + 40 * row), 30, 30,
                                   gui::box_texture{{{149, 78}, {163, 92}, {164, 93}, {178, 107}}}});
    const std::vector<gui::box> boxes = lists.boxes;
    gui::flush(*gui, lists, true);
    const auto image = pixels();
    int outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool inside = false;
            for (const gui::box& b : boxes)
                inside = inside || (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);
            outside += !inside && red(image, x, y) != ground;
        }
    EXPECT_EQ(outside, 0) << "pixels painted outside every box";
    for (const gui::box& b : boxes) {
        // The centre shows the frame's centre texel, a corner its corner texel.
        const int centre = atlas_cover(163, 92), corner = atlas_cover(149 + 7, 78 + 1);
        EXPECT_NEAR(red(image, b.x + 15, b.y + 15), (204 * centre + ground * (255 - centre)) / 255, 2)
            << "box at " << b.x << ", " << b.y;
        EXPECT_NEAR(red(image, b.x + 7, b.y + 1), (204 * corner + ground * (255 - corner)) / 255, 2)
            << "box at " << b.x << ", " << b.y;
    }
}

TEST_F(gui_draw, frames_beyond_the_stream_buffer_lose_no_record)
{
    // 20000 glyphs need 640000 bytes, more than the 524288 of the stream buffer and more than the
    // 4096 quads of one index set: an "A" first and last, empty quads between.
    const auto fill = [&] {
        lists.glyphs.push_back({10, 10, 11, 11, 199, 102});
        for (int i = 0; i < 19998; ++i)
            lists.glyphs.push_back({50, 50, 0, 0, 199, 102});
        lists.glyphs.push_back({300, 200, 11, 11, 199, 102});
    };
    fill();
    for (int frame = 0; frame < 3; ++frame) {  // the stream buffer wraps between and inside frames
        clear();
        const std::vector<gui::quad> kept = {lists.glyphs.front(), lists.glyphs.back()};
        gui::flush(*gui, lists, true);
        EXPECT_TRUE(lists.glyphs.empty());
        const auto image = pixels();
        expect_quad_shows_atlas(image, kept[0], 0);
        expect_quad_shows_atlas(image, kept[1], 0);
        fill();
    }
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(gui_draw, flush_binds_what_it_draws_with)
{
    const auto draw = [&] {
        gui::text_cursor pen{&lists.glyphs, 100, 100};
        gui::draw_text(pen, "Texture Width");
        lists.boxes.push_back({90, 90, 120, 30, gui::frames::icon_hot});
        lists.icons.push_back({300, 50, 24, 24, 178, 43});
        gui::flush(*gui, lists, true);
        return pixels();
    };
    const auto clean = draw();
    ASSERT_GT(painted(clean), 100);

    // Work inside the GUI pass (a read-back, a dialog's apply) leaves other GL state behind.
    clear();
    using namespace gl;
    const gl::texture other = bind_one_texel_texture(255);
    glActiveTexture(GL_TEXTURE3);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glViewport(0, 0, 64, 64);
    const auto dirty = draw();
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(dirty, clean);
}

TEST_F(gui_draw, dials_show_their_fractions_as_clockwise_wedges)
{
    using namespace gl;
    glUseProgram(gui->program.name.get());
    gui->program.upload_scale();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gui->font_texture.get());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glVertexAttrib4f(3, 1, 1, 1, 1);
    gui->program.set_offset(200, 150);
    gui::draw_progress_dials(*gui, 0.25f, 0.5f);
    const auto image = pixels();
    const auto green_over_red = [&](int dx, int dy) {
        const unsigned char* p = &image[((150 + dy) * width + 200 + dx) * 4];
        return int(p[1]) - int(p[0]);
    };
    // Outer dial (radius 32), a quarter: 12 to 3 o'clock.
    EXPECT_GT(green_over_red(12, 24), 60);   // upper right
    EXPECT_EQ(green_over_red(-12, 24), 0);   // upper left
    EXPECT_EQ(green_over_red(12, -24), 0);   // lower right
    // Inner dial (radius 19), a half: the right half.
    EXPECT_GT(green_over_red(8, -8), 60);
    EXPECT_EQ(green_over_red(-8, -8), 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(gui_draw, dials_bind_what_they_draw_with)
{
    using namespace gl;
    const auto draw = [&] {
        glUseProgram(gui->program.name.get());
        gui->program.set_offset(200, 150);
        return [&] {
            gui::draw_progress_dials(*gui, 0.7f, 0.3f);
            return pixels();
        };
    };
    const auto clean = draw()();
    ASSERT_GT(painted(clean), 1000);

    // What a frame's views and bake step leave behind: another program and texture, another
    // active unit, the generator's blending and viewport, culling of the dials' clockwise fans.
    clear();
    const auto dials = draw();
    const gl::texture other = bind_one_texel_texture(0);
    glActiveTexture(GL_TEXTURE1);
    glUseProgram(0);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, 64, 64);
    const auto dirty = dials();
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(dirty, clean);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(gui_draw, stream_mappings_follow_one_another_and_wrap)
{
    gui::stream_buffer& stream = gui->stream;
    const auto map_and_unmap = [&](unsigned bytes, unsigned stride) {
        const geometry::stream_mapping m = stream.map(bytes, stride);
        if (m.data)
            gl::glUnmapBuffer(GL_ARRAY_BUFFER);
        return m;
    };
    stream.offset = 420;  // left by a dial mapping: the lists start at 424
    geometry::stream_mapping m = map_and_unmap(64, 8);
    ASSERT_NE(m.data, nullptr);
    EXPECT_EQ(m.first_vertex, 424u / 8);
    EXPECT_EQ(stream.offset, 488u);
    stream.offset = 456;  // left by the lists: the dials start at 460
    m = map_and_unmap(360, 20);
    EXPECT_EQ(m.first_vertex, 460u / 20);
    EXPECT_EQ(stream.offset, 820u);
    stream.offset = 524000;  // the rest does not fit: orphan and start again at 0
    m = map_and_unmap(1000, 8);
    ASSERT_NE(m.data, nullptr);
    EXPECT_EQ(m.first_vertex, 0u);
    EXPECT_EQ(stream.offset, 1000u);
    m = map_and_unmap(524289, 8);  // more than the whole buffer: nothing is mapped
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(stream.offset, 1000u);
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
