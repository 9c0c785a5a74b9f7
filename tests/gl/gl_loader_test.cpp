/*
 * Checks the GL function loader against the test context. The context must be a forward-compatible
 * core 3.3 or later, every command listed in core_commands.inl must resolve, and their number must
 * match core_command_count. load_functions reports missing or invalid entry points through its
 * return value and the extension flags. A resolver_swap installs a resolver that hides or corrupts
 * chosen names; when it goes out of scope it restores the context's resolver and reloads, so later
 * tests see a full set of pointers. Smaller tests check that extension flags need exact names and
 * that framebuffer statuses map to their names.
 */
#include "support/gl_fixture.hpp"
#include "support/gl_checks.hpp"

#include "gl/gl_api.hpp"
#include "wnd_system/gl_context.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

class gl_loader : public gl_test {};

TEST_F(gl_loader, context_is_core_profile_of_version_3_3_or_later)
{
    test_support::expect_forward_compatible_core_3_3();
    EXPECT_TRUE(wnd_system::detail::gl_version_ok());
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(gl_loader, finds_every_core_command)
{
    std::vector<std::string> missing;
// core_commands.inl holds one KELVOR_GL_COMMAND(name, type) per command; defining the macro before
// the include turns the list into one null check per command.
#define KELVOR_GL_COMMAND(name, type) \
    if (!gl::name) missing.push_back(#name);
#include "gl/core_commands.inl"
#undef KELVOR_GL_COMMAND
    // missing.front() is reached only when the list is not empty, because gtest evaluates the
    // streamed message only on failure.
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();

    // Counting the same list keeps core_command_count and the file in step.
    int listed = 0;
#define KELVOR_GL_COMMAND(name, type) ++listed;
#include "gl/core_commands.inl"
#undef KELVOR_GL_COMMAND
    EXPECT_EQ(listed, gl::core_command_count);

    // Loading again for the same context finds everything again.
    EXPECT_EQ(gl::load_functions(), 1);
}

// The resolver the context installed, and one that hides a chosen command from it.
gl::proc_resolver real_resolver = nullptr;
// Null hides nothing; resolver_swap's destructor sets it back to null.
const char* hidden_command = nullptr;

void* hiding_resolver(const char* name)
{
    if (hidden_command && std::strcmp(name, hidden_command) == 0)
        return nullptr;
    return real_resolver(name);
}

// Hands the loader non-null values for glFlush and glFinish that are not addresses, and real entry
// points for every other name.
void* invalid_value_resolver(const char* name)
{
    if (std::strcmp(name, "glFlush") == 0)
        return reinterpret_cast<void*>(std::intptr_t(-1));
    if (std::strcmp(name, "glFinish") == 0)
        return reinterpret_cast<void*>(std::intptr_t(2));
    return real_resolver(name);
}

// Puts the context's resolver back and reloads, whatever a test did to the pointers.
struct resolver_swap {
    // set_proc_resolver returns the resolver it replaces; it is kept in real_resolver so both
    // resolvers above can forward to it and the destructor can put it back.
    explicit resolver_swap(gl::proc_resolver replacement)
    {
        real_resolver = gl::set_proc_resolver(replacement);
    }
    ~resolver_swap()
    {
        gl::set_proc_resolver(real_resolver);
        hidden_command = nullptr;
        // Reloading through the context's resolver refills every pointer the test left null.
        gl::load_functions();
    }
};

TEST_F(gl_loader, extension_flags_count_missing_entry_points)
{
    GLint count = 0;
    gl::glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool listed = false;
    for (GLint i = 0; i < count; ++i)
        listed |= std::strcmp(reinterpret_cast<const char*>(gl::glGetStringi(GL_EXTENSIONS, i)),
                              "GL_ARB_get_program_binary") == 0;
    ASSERT_TRUE(listed) << "Mesa lists GL_ARB_get_program_binary";
    // Flag value 1: the extension is listed and its commands resolved.
    EXPECT_EQ(gl::has_ARB_get_program_binary, 1);
    EXPECT_NE(gl::glGetProgramBinary, nullptr);

    {
        resolver_swap swap(&hiding_resolver);
        hidden_command = "glProgramBinary";
        // A hidden extension command does not count as a missing core command, so load_functions
        // still returns 1 while the flag drops to 2, listed but incomplete.
        EXPECT_EQ(gl::load_functions(), 1);  // the extension's commands are not core here
        EXPECT_EQ(gl::has_ARB_get_program_binary, 2);
        EXPECT_EQ(gl::glProgramBinary, nullptr);
    }
    // The swap's destructor reloaded, so the flag and the pointer are back.
    EXPECT_EQ(gl::has_ARB_get_program_binary, 1);
    EXPECT_NE(gl::glProgramBinary, nullptr);
}

TEST_F(gl_loader, counts_missing_core_commands_and_stops_without_extension_queries)
{
    {
        resolver_swap swap(&hiding_resolver);
        hidden_command = "glBlendFunc";
        // One hidden core command gives 2 and leaves its pointer null; in the cases here the
        // result is 1 plus the number of bad core commands, so the invalid pair below gives 3.
        EXPECT_EQ(gl::load_functions(), 2);
        EXPECT_EQ(gl::glBlendFunc, nullptr);
    }
    {
        resolver_swap swap(&hiding_resolver);
        hidden_command = "glGetStringi";
        // Without glGetStringi the extension list cannot be read: load_functions returns 0 and the
        // program binary flag stays 0.
        EXPECT_EQ(gl::load_functions(), 0);
        EXPECT_EQ(gl::has_ARB_get_program_binary, 0);
    }
    {
        // Small integers and all bits set are not addresses.
        resolver_swap swap(&invalid_value_resolver);
        EXPECT_EQ(gl::load_functions(), 3);
        EXPECT_EQ(gl::glFlush, nullptr);
        EXPECT_EQ(gl::glFinish, nullptr);
    }
    // Each swap's destructor reloaded, so pointers nulled inside the blocks are back.
    EXPECT_NE(gl::glBlendFunc, nullptr);
    EXPECT_NE(gl::glFlush, nullptr);
}

TEST(gl_extension_table, only_exact_names_set_flags)
{
    // The flags are globals shared by all tests, so both are saved here and put back at the end.
    const int saved_binary = gl::has_ARB_get_program_binary;
    const int saved_clamp = gl::has_AMD_depth_clamp_separate;
    gl::has_AMD_depth_clamp_separate = 0;
    // A name with a suffix and a lower-case spelling must both leave the flag at 0; only the exact
    // name sets it to 1.
    gl::load_extension("GL_AMD_depth_clamp_separate_x");
    gl::load_extension("gl_amd_depth_clamp_separate");
    EXPECT_EQ(gl::has_AMD_depth_clamp_separate, 0);
    gl::load_extension("GL_AMD_depth_clamp_separate");
    EXPECT_EQ(gl::has_AMD_depth_clamp_separate, 1);
    gl::has_ARB_get_program_binary = saved_binary;
    gl::has_AMD_depth_clamp_separate = saved_clamp;
}

TEST(gl_framebuffer_status, names)
{
    struct row { GLenum status; const char* name; };
    // 0 and GL_FRAMEBUFFER, a valid enum but no status, both map to "<unknown>".
    const row rows[] = {
        {GL_FRAMEBUFFER_UNDEFINED, "GL_FRAMEBUFFER_UNDEFINED"},
        {GL_FRAMEBUFFER_COMPLETE, "GL_FRAMEBUFFER_COMPLETE"},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT,
         "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
        {GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS"},
        {0, "<unknown>"},
        {GL_FRAMEBUFFER, "<unknown>"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(gl::framebuffer_status_name(r.status), r.name) << std::hex << r.status;
}

} // namespace
