// Selection bits and the summary of the selected objects' settings.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelvor3/scene/scene.hpp"

using kelvor3::bake_settings;

namespace {

struct object_case {
    bool selected;
    bake_settings settings;
};

bake_settings tex(std::int32_t w, std::int32_t q = 16, std::int32_t o = 100)
{
    return {3, w, 4, 2, q, 2, o, 1, 1};
}
bake_settings vert(std::int32_t q = 16, std::int32_t hemi = 2, std::int32_t o = 100)
{
    return {4, 4, 4, 2, q, hemi, o, 1, 1};
}
bake_settings skip() { return {2, 4, 4, 2, 16, 2, 100, 1, 1}; }

}  // namespace

TEST(selection, empty_scene)
{
    kelvor3::scene s("");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isinf(s.bounds[i]) && s.bounds[i] > 0);
        EXPECT_TRUE(std::isinf(s.bounds[i + 3]) && s.bounds[i + 3] < 0);
    }
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(s.object_count, 0u);
    EXPECT_EQ(s.uv_object_count, 0u);
    const bake_settings e = s.selection_settings;
    EXPECT_EQ(e.mode, 0);
    EXPECT_EQ(e.w, 0);
    EXPECT_EQ(e.q, 0);
    EXPECT_EQ(e.o, -1);
    EXPECT_EQ(e.scale, 0);
    EXPECT_EQ(e.gamma, 0);
}

TEST(selection, summary_of_the_selected_objects)
{
    struct summary_case {
        const char* what;
        std::vector<object_case> objects;
        bake_settings expected;  // scale and gamma always 0
    } cases[] = {
        {"nothing selected", {{false, tex(4)}, {false, vert()}}, {0, 0, 0, 0, 0, 0, -1, 0, 0}},
        {"texture and vertex objects", {{true, tex(4)}, {true, vert()}}, {1, 1, 1, 1, 16, 2, 100, 0, 0}},
        {"texture and vertex, q differs", {{true, tex(4, 20)}, {true, vert(16, 3, 100)}}, {1, 1, 1, 1, 1, 1, 100, 0, 0}},
        {"vertex objects alike", {{true, vert(30, 3, 50)}, {true, vert(30, 3, 50)}}, {4, 0, 0, 0, 30, 3, 50, 0, 0}},
        {"vertex objects differ in o", {{true, vert(30, 3, 50)}, {true, vert(30, 3, 60)}}, {4, 0, 0, 0, 30, 3, 0, 0, 0}},
        {"one skip object", {{true, skip()}}, {2, 0, 0, 0, 0, 0, -1, 0, 0}},
        {"skip objects only", {{true, skip()}, {true, skip()}}, {2, 0, 0, 0, 0, 0, -1, 0, 0}},
        {"texture then skip", {{true, tex(5)}, {true, skip()}}, {1, 1, 1, 1, 1, 1, 0, 0, 0}},
        {"skip then texture", {{true, skip()}, {true, tex(5)}}, {1, 1, 1, 1, 1, 1, 0, 0, 0}},
        {"texture objects differ in w", {{true, tex(4)}, {true, tex(6)}}, {3, 1, 4, 2, 16, 2, 100, 0, 0}},
        {"unselected ones do not count", {{false, tex(7)}, {true, tex(4)}, {false, vert(90)}, {true, tex(4)}},
         {3, 4, 4, 2, 16, 2, 100, 0, 0}},
    };
    for (const summary_case& c : cases) {
        SCOPED_TRACE(c.what);
        kelvor3::scene s("");
        for (const object_case& o : c.objects) {
            kelvor3::scene_part part;
            part.settings = o.settings;
            s.objects.emplace_back(0u, std::move(part));
        }
        s.object_count = std::uint32_t(s.objects.size());
        s.selection.assign((s.object_count + 31) / 32, 0u);
        for (std::uint32_t i = 0; i < s.object_count; ++i)
            s.set_selected(i, c.objects[i].selected);
        s.update_selection();
        const bake_settings& got = s.selection_settings;
        const bake_settings& e = c.expected;
        EXPECT_EQ(got.mode, e.mode);
        EXPECT_EQ(got.w, e.w);
        EXPECT_EQ(got.h, e.h);
        EXPECT_EQ(got.aa, e.aa);
        EXPECT_EQ(got.q, e.q);
        EXPECT_EQ(got.hemi, e.hemi);
        EXPECT_EQ(got.o, e.o);
        EXPECT_EQ(got.scale, 0);
        EXPECT_EQ(got.gamma, 0);
    }
}

TEST(selection, bits_by_word)
{
    kelvor3::scene s("");
    for (int i = 0; i < 33; ++i)
        s.objects.emplace_back(0u, kelvor3::scene_part());
    s.object_count = 33;
    s.selection.assign(2, 0u);
    s.set_selected(32, true);
    s.set_selected(3, true);
    EXPECT_EQ(s.selection[0], 8u);
    EXPECT_EQ(s.selection[1], 1u);
    EXPECT_TRUE(s.is_selected(32));
    s.set_selected(32, false);
    EXPECT_EQ(s.selection[1], 0u);
}
