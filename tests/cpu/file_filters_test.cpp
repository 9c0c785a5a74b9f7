#include "wnd_system/file_dialogs.hpp"

#include <gtest/gtest.h>

namespace {

TEST(file_filters, patterns_match_extensions_without_regard_to_case)
{
    struct match_case {
        const char* patterns;
        const char* name;
        bool matches;
    };
    const match_case cases[] = {
        {"*.obj", "model.obj", true},
        {"*.obj", "MODEL.OBJ", true},
        {"*.obj", "model.Obj", true},
        {"*.obj", "model.objx", false},
        {"*.obj", "obj", false},
        {"*.obj", "model.fbx", false},
        {"*.*", "README", true},  // "All files" matches every name, with or without a dot
        {"*.*", ".hidden", true},
        {"*", "anything", true},
        {"*.png;*.tga", "ao.TGA", true},
        {"*.png;*.tga", "ao.hdr", false},
        {"", "model.obj", false},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(wnd_system::detail::filter_matches(c.patterns, c.name), c.matches)
            << c.patterns << " / " << c.name;
}

TEST(file_filters, a_name_without_extension_gets_the_filters_extension)
{
    struct extension_case {
        const char* path;
        const char* patterns;
        const char* result;
    };
    const extension_case cases[] = {
        {"/home/u/ao", "*.png", "/home/u/ao.png"},
        {"/home/u/ao.tga", "*.png", "/home/u/ao.tga"},   // an extension of its own stays
        {"/home/u/ao.PNG", "*.png", "/home/u/ao.PNG"},
        {"/home/u/v1.2/ao", "*.obj;*.dae", "/home/u/v1.2/ao.obj"},  // a dot in a folder is not one
        {"/home/u/ao", "*.*", "/home/u/ao"},            // "All files" gives none
        {"/home/u/ao", "", "/home/u/ao"},
        {"relative", "*.dae", "relative.dae"},
    };
    for (const extension_case& c : cases)
        EXPECT_EQ(wnd_system::detail::with_default_extension(c.path, c.patterns), c.result) << c.path;
}

}  // namespace
