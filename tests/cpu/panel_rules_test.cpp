// Rules of the side panel: the settings rows over a selection (texts, steps, who changes and
// whether the bake restarts), the bake-mode buttons, clicks in the object list and the context
// menu's items.

#include "kelvor3/app/panel_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvor3::bake_settings;
using kelvor3::scene;
using namespace kelvor3::panel;
namespace bake_mode = kelvor3::bake_mode;

enum row_index { width, height, anti_aliasing, quality, hemisphere, overbright };

bake_settings tex(std::int32_t w = 4, std::int32_t q = 16, std::int32_t o = 100, std::int32_t hemi = 2)
{
    return {bake_mode::texture, w, 4, 2, q, hemi, o, 1, 1};
}
bake_settings vert(std::int32_t q = 16, std::int32_t o = 100) { return {bake_mode::vertex, 4, 4, 2, q, 2, o, 1, 1}; }
bake_settings skip() { return {bake_mode::skip, 4, 4, 2, 16, 2, 100, 1, 1}; }

struct object_spec {
    bool selected;
    bake_settings settings;
    bool has_uvs = true;
};

// A scene of plain parts (no GL) with the given settings and selection, its summary computed.
void fill(scene& s, const std::vector<object_spec>& objects)
{
    for (const object_spec& o : objects) {
        kelvor3::scene_part part;
        part.settings = o.settings;
        part.has_uvs = o.has_uvs;
        s.objects.emplace_back(0u, std::move(part));
    }
    s.object_count = std::uint32_t(s.objects.size());
    s.selection.assign((s.object_count + 31) / 32, 0u);
    for (std::uint32_t i = 0; i < s.object_count; ++i)
        s.set_selected(i, objects[i].selected);
    s.update_selection();
}

std::int32_t code(const scene& s, row_index r) { return s.selection_settings.*setting_rows[r].field; }
std::string text(const scene& s, row_index r) { return row_value_text(setting_rows[r], code(s, r)); }

// One step over a row as the panel does it: the value after `steps`, applied when it changed;
// whether the bake restarts.
bool step(scene& s, row_index r, std::int32_t steps)
{
    const auto v = stepped_value(setting_rows[r], code(s, r), steps);
    return v && apply_row_value(s, setting_rows[r], *v);
}

TEST(panel_rules, rows_and_their_ids)
{
    const char* labels[] = {"Texture Width", "Texture Height", "Anti-Aliasing", "Quality", "Hemisphere", "Overbright"};
    const std::int32_t ids[][2] = {{936, 939}, {974, 977}, {1013, 1016}, {1064, 1067}, {1105, 1108}, {1162, 1165}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_STREQ(setting_rows[k].label, labels[k]);
        EXPECT_EQ(setting_rows[k].id_less, ids[k][0]);
        EXPECT_EQ(setting_rows[k].id_more, ids[k][1]);
    }
}

TEST(panel_rules, value_texts)
{
    struct text_case {
        row_index row;
        std::int32_t code;
        const char* expected;
    } cases[] = {
        {width, 0, "n/a"}, {width, 1, ""}, {width, 2, "128"}, {width, 4, "512"}, {height, 7, "4096"},
        {anti_aliasing, 0, "n/a"}, {anti_aliasing, 2, "off"}, {anti_aliasing, 3, "2x"}, {anti_aliasing, 5, "8x"},
        {quality, 0, "n/a"}, {quality, 1, ""}, {quality, 2, "1"}, {quality, 16, "15"}, {quality, 101, "100"},
        {hemisphere, 0, "n/a"}, {hemisphere, 1, ""}, {hemisphere, 2, "off"}, {hemisphere, 3, "on"},
        {overbright, -1, "n/a"}, {overbright, 0, ""}, {overbright, 100, "1.00"}, {overbright, 5, "0.05"},
        {overbright, 101, "1.01"}, {overbright, 1000, "10.00"},
        // Codes outside a table show nothing rather than reading past it.
        {width, 8, ""}, {anti_aliasing, -3, ""}, {quality, 102, ""}, {hemisphere, 4, ""},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(row_value_text(setting_rows[c.row], c.code), c.expected) << setting_rows[c.row].label << " " << c.code;
}

TEST(panel_rules, nothing_selected_shows_na_everywhere_and_the_mode_buttons_do_nothing)
{
    scene s("");
    fill(s, {{false, tex()}, {false, vert()}});
    for (row_index r : {width, height, anti_aliasing, quality, hemisphere, overbright}) {
        EXPECT_EQ(text(s, r), "n/a");
        EXPECT_FALSE(row_changeable(setting_rows[r], code(s, r)));
    }
    for (std::int32_t mode : {bake_mode::texture, bake_mode::vertex, bake_mode::skip})
        EXPECT_FALSE(apply_mode(s, mode));
    EXPECT_EQ(s.objects[0].second.settings.mode, bake_mode::texture);
    EXPECT_EQ(s.objects[1].second.settings.mode, bake_mode::vertex);
}

TEST(panel_rules, mixed_widths_start_at_512)
{
    scene s("");
    fill(s, {{true, tex(3)}, {true, tex(6)}, {false, tex(2)}});
    EXPECT_EQ(text(s, width), "");
    ASSERT_TRUE(row_changeable(setting_rows[width], code(s, width)));
    EXPECT_TRUE(step(s, width, +1));  // ">"
    EXPECT_EQ(s.objects[0].second.settings.w, 5);
    EXPECT_EQ(s.objects[1].second.settings.w, 5);
    EXPECT_EQ(s.objects[2].second.settings.w, 2);  // not selected
    EXPECT_TRUE(s.objects[0].second.needs_bake);
    EXPECT_TRUE(s.objects[1].second.needs_bake);
    EXPECT_FALSE(s.objects[2].second.needs_bake);
    EXPECT_EQ(text(s, width), "1024");  // the summary was set directly

    scene wheel("");
    fill(wheel, {{true, tex(3)}, {true, tex(6)}});
    EXPECT_TRUE(step(wheel, width, -1));  // one notch towards the user
    EXPECT_EQ(wheel.objects[0].second.settings.w, 3);
    EXPECT_EQ(wheel.objects[1].second.settings.w, 3);
    EXPECT_FALSE(wheel.objects[0].second.needs_bake);  // already 256: unchanged, not marked
    EXPECT_TRUE(wheel.objects[1].second.needs_bake);
}

TEST(panel_rules, steps_at_the_ends_of_a_range)
{
    struct end_case {
        const char* what;
        row_index row;
        bake_settings settings;
        std::int32_t steps;
        bool changes;
        std::int32_t expected;
    } cases[] = {
        {"quality 100 and >", quality, tex(4, 101), +1, false, 101},
        {"quality 1 and <", quality, tex(4, 2), -1, false, 2},
        {"quality, two notches up", quality, tex(4, 16), +2, true, 18},
        {"width 4096 and >", width, tex(7), +1, false, 7},
        {"width, ten notches down", width, tex(5), -10, true, 2},
        {"hemisphere on and >", hemisphere, tex(4, 16, 100, 3), +1, true, 2},
        {"hemisphere off and <", hemisphere, tex(4, 16, 100, 2), -1, true, 3},
        {"hemisphere off, two notches down", hemisphere, tex(4, 16, 100, 2), -2, true, 3},
        {"overbright 1000 and >", overbright, tex(4, 16, 1000), +1, false, 1000},
        {"overbright 1 and <", overbright, tex(4, 16, 1), -1, false, 1},
        {"a press on both steppers", quality, tex(4, 30), 0, false, 30},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        scene s("");
        fill(s, {{true, c.settings}});
        const bool restart = step(s, c.row, c.steps);
        EXPECT_EQ(restart, c.changes && setting_rows[c.row].restarts);
        EXPECT_EQ(s.objects[0].second.settings.*setting_rows[c.row].field, c.expected);
        EXPECT_EQ(s.objects[0].second.needs_bake, c.changes);
    }
}

TEST(panel_rules, overbright_changes_without_a_restart)
{
    scene s("");
    fill(s, {{true, tex()}, {true, vert()}, {false, vert()}});
    EXPECT_EQ(text(s, overbright), "1.00");
    EXPECT_FALSE(step(s, overbright, +1));
    EXPECT_EQ(text(s, overbright), "1.01");
    EXPECT_EQ(s.objects[0].second.settings.o, 101);
    EXPECT_EQ(s.objects[1].second.settings.o, 101);
    EXPECT_EQ(s.objects[2].second.settings.o, 100);
    for (const auto& o : s.objects)
        EXPECT_FALSE(o.second.needs_bake);

    // Mixed overbright starts at 100.
    scene mixed("");
    fill(mixed, {{true, tex(4, 16, 50)}, {true, tex(4, 16, 300)}});
    EXPECT_EQ(text(mixed, overbright), "");
    EXPECT_FALSE(step(mixed, overbright, -1));
    EXPECT_EQ(mixed.objects[0].second.settings.o, 99);
    EXPECT_EQ(mixed.objects[1].second.settings.o, 99);
}

TEST(panel_rules, which_rows_apply_to_a_selection)
{
    struct apply_case {
        const char* what;
        std::vector<object_spec> objects;
        bool changeable[6];  // width, height, anti-aliasing, quality, hemisphere, overbright
        const char* width_text;
    } cases[] = {
        {"skipped objects only", {{true, skip()}, {true, skip()}}, {false, false, false, false, false, false}, "n/a"},
        {"vertex objects only", {{true, vert()}, {true, vert(30)}}, {false, false, false, true, true, true}, "n/a"},
        {"texture and vertex objects", {{true, tex(6)}, {true, vert()}}, {true, true, true, true, true, true}, ""},
        {"texture objects alike", {{true, tex(6)}, {true, tex(6)}}, {true, true, true, true, true, true}, "2048"},
    };
    for (const apply_case& c : cases) {
        SCOPED_TRACE(c.what);
        scene s("");
        fill(s, c.objects);
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(row_changeable(setting_rows[r], code(s, row_index(r))), c.changeable[r]) << setting_rows[r].label;
        EXPECT_EQ(text(s, width), c.width_text);
    }
}

TEST(panel_rules, a_mixed_row_sets_every_selected_object_vertex_ones_included)
{
    scene s("");
    fill(s, {{true, tex(4)}, {true, vert()}, {true, tex(6)}});
    EXPECT_EQ(text(s, width), "");
    EXPECT_EQ(text(s, anti_aliasing), "");
    EXPECT_TRUE(step(s, anti_aliasing, +1));  // mixed starts at "off": ">" gives 2x
    for (const auto& o : s.objects) {
        EXPECT_EQ(o.second.settings.aa, 3);
        EXPECT_TRUE(o.second.needs_bake);
    }
    EXPECT_EQ(s.objects[1].second.settings.mode, bake_mode::vertex);
}

TEST(panel_rules, mode_buttons)
{
    scene s("");
    fill(s, {{true, vert(), false}, {true, vert(), true}, {true, tex(), true}, {false, vert(), true}});
    // The texture mode leaves an object without UVs as it is: it would bake an empty texture.
    EXPECT_TRUE(apply_mode(s, bake_mode::texture));
    EXPECT_EQ(s.objects[0].second.settings.mode, bake_mode::vertex);
    EXPECT_FALSE(s.objects[0].second.needs_bake);
    EXPECT_EQ(s.objects[1].second.settings.mode, bake_mode::texture);
    EXPECT_TRUE(s.objects[1].second.needs_bake);
    EXPECT_FALSE(s.objects[2].second.needs_bake);  // already texture: unchanged
    EXPECT_EQ(s.objects[3].second.settings.mode, bake_mode::vertex);  // not selected
    EXPECT_EQ(s.selection_settings.mode, bake_mode::mixed);           // the summary follows

    // Skip releases both AO results and unmarks.
    s.objects[2].second.ao_texture.name = 7;  // no GL here: the owner only forgets the name
    s.objects[1].second.vertex_ao_texture.name = 8;
    EXPECT_TRUE(apply_mode(s, bake_mode::skip));
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto& part = s.objects[i].second;
        EXPECT_EQ(part.settings.mode, bake_mode::skip);
        EXPECT_FALSE(part.needs_bake);
        EXPECT_FALSE(part.ao_texture);
        EXPECT_FALSE(part.vertex_ao_texture);
    }
    EXPECT_EQ(s.selection_settings.mode, bake_mode::skip);

    // The vertex mode applies to every object; a restart is asked also when nothing changed.
    EXPECT_TRUE(apply_mode(s, bake_mode::vertex));
    EXPECT_TRUE(apply_mode(s, bake_mode::vertex));
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(s.objects[i].second.settings.mode, bake_mode::vertex);

    // A selection of objects without UVs only: the texture button changes nothing.
    scene bare("");
    fill(bare, {{true, vert(), false}});
    EXPECT_TRUE(apply_mode(bare, bake_mode::texture));
    EXPECT_EQ(bare.objects[0].second.settings.mode, bake_mode::vertex);
    EXPECT_EQ(bare.selection_settings.mode, bake_mode::vertex);
}

// The selected objects as a string of 0 and 1.
std::string bits(const std::vector<std::uint32_t>& words, std::uint32_t n)
{
    std::string out;
    for (std::uint32_t i = 0; i < n; ++i)
        out += ((words[i / 32] >> (i % 32)) & 1u) ? '1' : '0';
    return out;
}

TEST(panel_rules, list_clicks)
{
    struct click {
        std::uint32_t row;
        bool ctrl, shift;
        std::string selected;
        std::uint32_t anchor;
    };
    struct click_case {
        const char* what;
        std::uint32_t count, anchor;
        std::vector<click> clicks;
    } cases[] = {
        {"plain click selects one",
         10,
         0,
         {{4, false, false, "0000100000", 4}, {1, false, false, "0100000000", 1}}},
        {"shift ranges keep the anchor",
         10,
         0,
         {{2, false, false, "0010000000", 2}, {7, false, true, "0011111100", 2}, {0, false, true, "1110000000", 2}}},
        {"ctrl flips and moves the anchor",
         10,
         0,
         {{2, false, false, "0010000000", 2}, {5, true, false, "0010010000", 5}, {2, true, false, "0000010000", 2},
          {8, false, true, "0011111110", 2}}},
        {"ctrl wins over shift", 10, 3, {{6, true, true, "0000001000", 6}}},
        {"shift with the anchor beyond the scene", 10, 50, {{3, false, true, "0001111111", 50}}},
        {"shift on the anchor itself", 10, 4, {{4, false, true, "0000100000", 4}}},
        {"across words", 70, 0, {{30, false, false, std::string(30, '0') + "1" + std::string(39, '0'), 30}}},
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> words((c.count + 31) / 32, 0u);
        std::uint32_t anchor = c.anchor;
        for (const click& k : c.clicks) {
            list_click(words, c.count, k.row, k.ctrl, k.shift, anchor);
            EXPECT_EQ(bits(words, c.count), k.selected) << "row " << k.row;
            EXPECT_EQ(anchor, k.anchor);
        }
    }
}

TEST(panel_rules, a_shift_range_over_words_leaves_no_bits_beyond_the_objects)
{
    std::vector<std::uint32_t> words(3, 0u);
    std::uint32_t anchor = 1000;
    list_click(words, 70, 20, false, true, anchor);
    EXPECT_EQ(words[0], 0xfff00000u);
    EXPECT_EQ(words[1], 0xffffffffu);
    EXPECT_EQ(words[2], 0x3fu);
}

TEST(panel_rules, context_menu_items)
{
    struct menu_case {
        unsigned ao, vertex_ao;
        std::array<bool, 4> expected;
    } cases[] = {
        {0, 0, {false, false, false, true}},
        {5, 0, {true, true, false, true}},
        {0, 6, {false, false, true, true}},
        {5, 6, {true, true, true, true}},
    };
    for (const menu_case& c : cases) {
        kelvor3::scene_part part;
        part.ao_texture.name = c.ao;
        part.vertex_ao_texture.name = c.vertex_ao;
        EXPECT_EQ(menu_enabled(part), c.expected) << c.ao << " " << c.vertex_ao;
        part.ao_texture.release();
        part.vertex_ao_texture.release();
    }
    EXPECT_STREQ(menu_texts[0], "Copy AO Texture to Clipboard");
    EXPECT_STREQ(menu_texts[1], "Save AO Texture");
    EXPECT_STREQ(menu_texts[2], "Save Vertex AO");
    EXPECT_STREQ(menu_texts[3], "Unwrap UV coordinates");
}

}  // namespace
