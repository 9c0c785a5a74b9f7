// Text layout of the GUI font: clamped pen arithmetic, kerning, centring and clipping.

#include "kelvor3/gui/font.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using gui::quad;

struct add_case {
    std::int16_t a, b, sum;
};

TEST(gui_text, add_clamped_saturates_at_the_16_bit_limits)
{
    const add_case cases[] = {
        {32767, 1, 32767}, {-32768, -1, -32768}, {30000, -40, 29960}, {-5, 3, -2},
        {30000, 30000, 32767}, {-30000, -30000, -32768}, {32767, -32768, -1},
    };
    for (const add_case& c : cases)
        EXPECT_EQ(gui::add_clamped(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(gui_text, fixed_glyph_rows_and_blank_characters)
{
    struct row { char c; gui::glyph g; };
    const row rows[] = {
        {' ', {0, 0, 0, 0, 180, 8, 3}},     {'!', {1, 0, 3, 11, 72, 155, 4}}, {'0', {0, 0, 9, 8, 122, 200, 9}},
        {'3', {0, -4, 8, 12, 195, 78, 8}},  {'A', {0, 0, 11, 11, 199, 102, 11}}, {'g', {0, -4, 9, 12, 52, 182, 9}},
        {'j', {-2, -4, 6, 15, 16, 187, 4}}, {'<', {0, 0, 9, 9, 106, 200, 9}}, {'>', {0, 0, 9, 9, 198, 114, 9}},
        {'~', {0, 2, 9, 3, 201, 27, 9}},
    };
    for (const row& r : rows) {
        const gui::glyph g = gui::glyph_metrics(static_cast<signed char>(r.c));
        EXPECT_EQ(std::vector<int>({g.off_x, g.off_y, g.w, g.h, g.u, g.v, g.advance}),
                  std::vector<int>({r.g.off_x, r.g.off_y, r.g.w, r.g.h, r.g.u, r.g.v, r.g.advance}))
            << r.c;
    }
    for (int c : {0, 9, 31, 127, -1, -128}) {
        const gui::glyph g = gui::glyph_metrics(static_cast<signed char>(c));
        EXPECT_EQ(g.w | g.h | g.advance | g.u | g.v | g.off_x | g.off_y, 0) << c;
    }
}

TEST(gui_text, the_font_matches_its_description)
{
    // Capitals 11 pixels standing on the baseline, x-height 8, descenders 4, old-style figures.
    for (char c : std::string("EFHIKLMNTZ")) {
        const gui::glyph g = gui::glyph_metrics(c);
        EXPECT_EQ(g.off_y, 0) << c;
        EXPECT_EQ(g.h, 11) << c;
    }
    for (char c : std::string("xzvw")) {
        const gui::glyph g = gui::glyph_metrics(c);
        EXPECT_EQ(g.off_y, 0) << c;
        EXPECT_EQ(g.h, 8) << c;
    }
    for (char c : std::string("pq34579"))
        EXPECT_EQ(gui::glyph_metrics(c).off_y, -4) << c;
    for (char c : std::string("012"))
        EXPECT_EQ(gui::glyph_metrics(c).off_y + gui::glyph_metrics(c).h, 8) << c;

    // Every glyph has its own atlas region.
    for (int a = 33; a < 127; ++a)
        for (int b = a + 1; b < 127; ++b) {
            const gui::glyph p = gui::glyph_metrics(char(a)), q = gui::glyph_metrics(char(b));
            if (p.w == 0 || q.w == 0)
                continue;
            const bool apart = p.u + p.w <= q.u || q.u + q.w <= p.u || p.v + p.h <= q.v || q.v + q.h <= p.v;
            EXPECT_TRUE(apart) << char(a) << " and " << char(b);
        }
}

TEST(gui_text, kerning_table_holds_its_pairs_in_order)
{
    const std::pair<const char*, int> pairs[] = {
        {"AV", -1}, {" A", -1}, {"T,", -1}, {"Ta", -2}, {"Yo", -2}, {"Ty", -2}, {"LT", -3}, {"P.", -3}, {"VA", -1},
    };
    for (const auto& [pair, amount] : pairs)
        EXPECT_EQ(gui::kerning(pair[0], pair[1]), amount) << pair;
    EXPECT_EQ(gui::kerning('V', 'V'), 0);
    EXPECT_EQ(gui::kerning('A', static_cast<signed char>(0xC4)), 0);
    EXPECT_EQ(gui::kerning(200, 'A'), 0);
    EXPECT_EQ(gui::kerning(0, 'A'), 0);

    int counts[4] = {};
    for (std::size_t i = 0; i < gui::kerning_table.size(); ++i) {
        ++counts[gui::kerning_table[i] & 3];
        if (i > 0) {
            EXPECT_LT(gui::kerning_table[i - 1] >> 2, gui::kerning_table[i] >> 2) << i;
        }
        const int prev = (gui::kerning_table[i] >> 2) & 127, next = gui::kerning_table[i] >> 9;
        EXPECT_EQ(gui::kerning(prev, next), -1 - (gui::kerning_table[i] & 3)) << prev << " " << next;
    }
    EXPECT_EQ(counts[0], 155);
    EXPECT_EQ(counts[1], 48);
    EXPECT_EQ(counts[2], 4);
    EXPECT_EQ(counts[3], 0);
}

std::vector<int> xs(const std::vector<quad>& quads)
{
    std::vector<int> out;
    for (const quad& q : quads)
        out.push_back(q.x);
    return out;
}

TEST(gui_text, draw_text_kerns_neighbours)
{
    std::vector<quad> glyphs;
    gui::text_cursor pen{&glyphs, 0, 50};
    gui::draw_text(pen, "AVA");
    EXPECT_EQ(xs(glyphs), (std::vector<int>{0, 10, 19}));
    EXPECT_EQ(pen.x, 30);
    for (const quad& q : glyphs)
        EXPECT_EQ(q.y, 50);

    // A space moves the pen by 3 and appends nothing; a tab or a byte of 128 or above does neither.
    glyphs.clear();
    pen = {&glyphs, 100, 0};
    gui::draw_text(pen, " \t\xC4");
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(pen.x, 103);

    // Descenders sit below the baseline.
    glyphs.clear();
    pen = {&glyphs, 0, 20};
    gui::draw_text(pen, "g");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].y, 16);
    EXPECT_EQ((std::vector<int>{glyphs[0].w, glyphs[0].h, glyphs[0].u, glyphs[0].v}),
              (std::vector<int>{9, 12, 52, 182}));
}

TEST(gui_text, the_pen_clamps_at_the_right_edge)
{
    std::vector<quad> glyphs;
    gui::text_cursor pen{&glyphs, 32760, 0};
    gui::draw_text(pen, "AAAA");
    EXPECT_EQ(pen.x, 32767);
    for (const quad& q : glyphs)
        EXPECT_LE(int(q.x), 32767);
}

TEST(gui_text, centred_text_uses_advances_and_kerning_as_width)
{
    // "AVA" advances 30 in all: centred on 100 it starts at 100 + (100 - 130) / 2 = 85.
    std::vector<quad> glyphs{{1, 2, 3, 4, 5, 6}};
    gui::draw_text_centred({&glyphs, 100, 7}, "AVA");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(xs(glyphs), (std::vector<int>{1, 85, 95, 104}));

    // An odd width rounds the shift toward zero: "!" advances 4 plus "A" 11 plus "0" 9 ... any
    // total of 41 at x = 100 starts at 80; build one from the advances of the table.
    glyphs.clear();
    std::string text;
    int width = 0;
    for (char c : std::string("AAA!")) {  // 11 + 11 + 11 + 4 = 37, kerning A-A and A-! is 0
        text += c;
        width += gui::glyph_metrics(c).advance;
    }
    ASSERT_EQ(gui::kerning('A', 'A'), 0);
    ASSERT_EQ(gui::kerning('A', '!'), 0);
    text += "!";  // 41
    width += 4;
    ASSERT_EQ(width, 41);
    gui::draw_text_centred({&glyphs, 100, 0}, text);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.front().x, 80);

    glyphs.clear();
    gui::draw_text_centred({&glyphs, 100, 0}, "");
    EXPECT_TRUE(glyphs.empty());
}

TEST(gui_text, clipped_glyphs_keep_texels_aligned)
{
    std::vector<quad> glyphs;
    // "A" at 0 is 11 x 11 at texel (199, 102); a clip from x 4 keeps its right 7 columns.
    gui::text_cursor pen{&glyphs, 0, 0};
    gui::draw_text_clipped(pen, {4, 2, 100, 9}, std::string("A"));
    ASSERT_EQ(glyphs.size(), 1u);
    const quad q = glyphs[0];
    EXPECT_EQ((std::vector<int>{q.x, q.y, q.w, q.h, q.u, q.v}), (std::vector<int>{4, 2, 7, 7, 203, 104}));
    EXPECT_EQ(pen.x, 11);

    // Wholly right of the clip: nothing appended, the pen still moves.
    glyphs.clear();
    pen = {&glyphs, 200, 0};
    gui::draw_text_clipped(pen, {0, 0, 100, 100}, std::string("AV"));
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(pen.x, 200 + 11 - 1 + 10);

    // An embedded zero byte draws nothing, does not move the pen and kerns by 0.
    glyphs.clear();
    pen = {&glyphs, 0, 0};
    gui::draw_text_clipped(pen, {-100, -100, 1000, 1000}, std::string("A\0V", 3));
    EXPECT_EQ(xs(glyphs), (std::vector<int>{0, 11}));
}

} // namespace
