// The selection change of a resolved click: the modifier rules of the pick.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelvor3/app/mouse_pick.hpp"
#include "kelvor3/app/selection_bits.hpp"
#include "kelvor3/scene/scene.hpp"

namespace {

// A scene of n objects (no GL: parts without buffers or textures).
struct fake_scene {
    kelvor3::scene scene{""};
    explicit fake_scene(std::uint32_t n)
    {
        for (std::uint32_t i = 0; i < n; ++i)
            scene.objects.emplace_back(0u, kelvor3::scene_part{});
        scene.object_count = n;
        scene.selection.assign((n + 31) / 32, 0u);
    }
};

TEST(pick_selection, modifiers_decide_what_a_click_does)
{
    struct row {
        const char* what;
        std::vector<std::uint32_t> before;
        std::uint32_t id;
        bool alt, shift, ctrl;
        std::vector<std::uint32_t> after;
    };
    const std::uint32_t none = kelvor3::no_object;
    const row rows[] = {
        {"plain click selects only the object", {0b0110, 0}, 0, false, false, false, {0b0001, 0}},
        {"plain click on object 33", {0b0110, 0}, 33, false, false, false, {0, 0b10}},
        {"shift adds", {0b0110, 0}, 0, false, true, false, {0b0111, 0}},
        {"ctrl toggles on", {0b0110, 0}, 0, false, false, true, {0b0111, 0}},
        {"ctrl toggles off", {0b0110, 0}, 1, false, false, true, {0b0100, 0}},
        {"alt removes a selected object", {0b0110, 0}, 2, true, false, false, {0b0010, 0}},
        {"alt on an unselected object changes nothing", {0b0110, 0}, 0, true, false, false, {0b0110, 0}},
        {"alt wins over shift and ctrl", {0b0110, 0}, 1, true, true, true, {0b0100, 0}},
        {"shift wins over ctrl", {0b0110, 0}, 1, false, true, true, {0b0110, 0}},
        {"background clears", {0b0110, 1}, none, false, false, false, {0, 0}},
        {"background with shift keeps", {0b0110, 1}, none, false, true, false, {0b0110, 1}},
        {"background with ctrl keeps", {0b0110, 1}, none, false, false, true, {0b0110, 1}},
        {"background with alt keeps", {0b0110, 1}, none, true, false, false, {0b0110, 1}},
        {"an index past the objects is background", {0b0110, 1}, 40, false, false, false, {0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fake_scene f(40);
        f.scene.selection = r.before;
        kelvor3::change_selection(f.scene, r.id, r.alt, r.shift, r.ctrl);
        EXPECT_EQ(f.scene.selection, r.after);
    }
}

TEST(pick_selection, ctrl_clicking_twice_leaves_the_selection_as_it_was)
{
    fake_scene f(5);
    f.scene.selection = {0b10100};
    kelvor3::change_selection(f.scene, 3, false, false, true);
    kelvor3::change_selection(f.scene, 3, false, false, true);
    EXPECT_EQ(f.scene.selection, std::vector<std::uint32_t>{0b10100});
}

TEST(pick_selection, bit_counts_and_any)
{
    EXPECT_EQ(kelvor3::selection_bits::count({}), 0u);
    EXPECT_EQ(kelvor3::selection_bits::count({0xFFFFFFFFu, 0x80000001u, 0x00F0F000u}), 32u + 2u + 8u);
    EXPECT_FALSE(kelvor3::selection_bits::any({0, 0}));
    EXPECT_TRUE(kelvor3::selection_bits::any({0, 0x100}));
    std::vector<std::uint32_t> words{1, 2, 3};
    kelvor3::selection_bits::reset(words);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 0, 0}));
}

}  // namespace
