#include "kelvor3/scene/export_prep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvor3::safe_file_name;

TEST(safe_file_name, replaces_the_nine_reserved_characters)
{
    struct name_case {
        std::string name, expected;
    };
    for (const name_case& c : {
             name_case{"a/b:c*d.e", "a-b-c-d.e"},
             name_case{"q\"l<g>p|w?b\\", "q-l-g-p-w-b-"},
             name_case{" dots. and blanks ", " dots. and blanks "},
             name_case{"", ""},
             name_case{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
         })
        EXPECT_EQ(safe_file_name(c.name), c.expected) << c.name;
}

// Control characters (a line break would split a line naming the file) become '-', and a name of
// dots alone ("." and ".." name folders, "..." a hidden file) becomes as many '-'.
TEST(safe_file_name, control_characters_and_dot_only_names)
{
    struct name_case {
        std::string name, expected;
    };
    for (const name_case& c : {
             name_case{std::string("nul\0in", 6), "nul-in"},
             name_case{"new\nline\r", "new-line-"},
             name_case{"\x01tab\there\x1f\x7f", "-tab-here--"},
             name_case{".", "-"},
             name_case{"..", "--"},
             name_case{"...", "---"},
             name_case{".hidden", ".hidden"},
             name_case{"a.b.", "a.b."},
             name_case{"./..", ".-.."},
         })
        EXPECT_EQ(safe_file_name(c.name), c.expected) << c.name;

    kelvor3::texture_file_names names;
    EXPECT_EQ(kelvor3::take_texture_file_name(names, ".", 1, ".png"), "-.png");
    EXPECT_EQ(kelvor3::take_texture_file_name(names, "..", 2, ".png"), "--.png");
    EXPECT_EQ(kelvor3::take_texture_file_name(names, "-", 3, ".png"), "-_2.png");
}

TEST(safe_file_name, texture_file_names_are_unique_within_a_run_ignoring_case)
{
    struct run_case {
        std::vector<std::string> objects;  // object names in scene order
        std::vector<std::string> expected; // their texture files
    };
    const std::vector<run_case> cases = {
        {{"Box", "Box", "Box", "Box"}, {"Box.png", "Box_2.png", "Box_3.png", "Box_4.png"}},
        {{"", "", "object_1"}, {"object_1.png", "object_2.png", "object_1_2.png"}},
        {{"Wall", "WALL", "wall_2", "Wall"}, {"Wall.png", "WALL_2.png", "wall_2_2.png", "Wall_3.png"}},
        {{"a:b", "a/b", "a-b"}, {"a-b.png", "a-b_2.png", "a-b_3.png"}},
        {{"Crate", "Pillar"}, {"Crate.png", "Pillar.png"}},
    };
    for (const run_case& c : cases) {
        kelvor3::texture_file_names names;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.objects.size(); ++i)
            files.push_back(kelvor3::take_texture_file_name(names, c.objects[i], i + 1, ".png"));
        EXPECT_EQ(files, c.expected) << c.objects.front();
    }
}

// A name longer than a file name may be is cut to fit 255 bytes with its extension, before the
// "_2" of a clash, and never inside a UTF-8 sequence.
TEST(safe_file_name, long_names_are_cut_to_fit_a_file_name)
{
    const std::string n255(255, 'n'), n251(251, 'n'), n249(249, 'n');
    std::string e_acute, smile;
    for (int i = 0; i < 127; ++i)
        e_acute += "\xc3\xa9";
    for (int i = 0; i < 64; ++i)
        smile += "\xf0\x9f\x98\x80";
    struct run_case {
        std::vector<std::string> objects;
        std::vector<std::string> expected;
    };
    const std::vector<run_case> cases = {
        {{n255, n255, n251 + "tail", n251 + "\n"}, {n251 + ".png", n249 + "_2.png", n249 + "_3.png", n249 + "_4.png"}},
        {{n251, n251 + "x"}, {n251 + ".png", n249 + "_2.png"}},
        {{std::string(250, 'n')}, {std::string(250, 'n') + ".png"}},
        {{e_acute + "b"}, {e_acute.substr(0, 250) + ".png"}},       // 251 bytes would end inside a letter
        {{"a" + e_acute}, {'a' + e_acute.substr(0, 250) + ".png"}}, // 251 bytes end after one
        {{smile}, {smile.substr(0, 248) + ".png"}},
    };
    for (const run_case& c : cases) {
        kelvor3::texture_file_names names;
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            const std::string file = kelvor3::take_texture_file_name(names, c.objects[i], i + 1, ".png");
            EXPECT_EQ(file, c.expected[i]) << i;
            EXPECT_LE(file.size(), 255u);
        }
    }
}
