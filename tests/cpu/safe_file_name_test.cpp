#include "kelvor3/scene/export_prep.hpp"

#include <gtest/gtest.h>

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
             name_case{std::string("nul\0in", 6), std::string("nul\0in", 6)},
         })
        EXPECT_EQ(safe_file_name(c.name), c.expected) << c.name;
}
