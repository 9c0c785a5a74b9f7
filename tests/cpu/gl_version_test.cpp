#include "wnd_system/gl_context.hpp"

#include <gtest/gtest.h>

namespace {

TEST(gl_version_ok, reads_major_and_minor_from_the_version_text)
{
    struct row { const char* version; bool ok; };
    const row rows[] = {
        {"3.2.0", false},
        {"3.3.0 NVIDIA 535.54", true},
        {"3.3 (Core Profile) Mesa 22.3.6", true},
        {"4.6.0", true},
        {"4.0", true},
        {"10.0", true},
        {"3", false},
        {"3.", false},
        {"2.1 Mesa", false},
        {"3.10", true},
        {"OpenGL 4.5", false},
        {"", false},
        {nullptr, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(wnd_system::detail::gl_version_ok(r.version), r.ok)
            << (r.version ? r.version : "(null)");
}

TEST(has_extension, matches_whole_words_only)
{
    struct row { const char* list; const char* name; bool found; };
    const row rows[] = {
        {"GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
        {"GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
        {"GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
        {"GLX_EXT_swap_control GLX_ARB_multisample", "GLX_EXT_swap_control", true},
        {"GLX_EXT_swap_control_tear GLX_EXT_swap_control ", "GLX_EXT_swap_control", true},
        {"XGLX_EXT_swap_control", "GLX_EXT_swap_control", false},
        {"A_GLX_EXT_swap_control GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
        {"", "GLX_EXT_swap_control", false},
        {nullptr, "GLX_EXT_swap_control", false},
        {"GLX_EXT_swap_control", "", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(wnd_system::detail::has_extension(r.list, r.name), r.found)
            << (r.list ? r.list : "(null)") << " / " << r.name;
}

} // namespace
