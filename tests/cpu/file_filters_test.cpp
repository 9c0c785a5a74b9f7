#include "kelvor3/app/open_rules.hpp"
#include "wnd_system/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(file_filters, the_open_dialog_names_the_formats_it_reads)
{
    std::vector<std::pair<std::string, std::string>> shown;
    for (const wnd_system::detail::file_filter& f : wnd_system::detail::open_filters())
        shown.emplace_back(f.description, f.patterns);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"FBX", "*.fbx"},
                                                                     {"Wavefront OBJ", "*.obj"},
                                                                     {"3D Studio 3DS", "*.3ds"},
                                                                     {"Collada DAE", "*.dae"},
                                                                     {"Autodesk AutoCAD DXF", "*.dxf"},
                                                                     {"LightWave 3D LWO", "*.lwo"},
                                                                     {"Alembic ABC", "*.abc"},
                                                                     {"All files", "*.*"}}));
    // The remembered entry is kept within the list.
    EXPECT_EQ(int(shown.size()), kelvor3::open_filter_count);
}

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
