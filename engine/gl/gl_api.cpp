#include "gl/gl_api.hpp"

#include <cstdint>
#include <cstring>

namespace gl {

#define KELVOR_GL_COMMAND(name, type) type name = nullptr;
#include "gl/core_commands.inl"
#undef KELVOR_GL_COMMAND

PFNGLGETPROGRAMBINARYPROC glGetProgramBinary = nullptr;
PFNGLPROGRAMBINARYPROC glProgramBinary = nullptr;
PFNGLPROGRAMPARAMETERIPROC glProgramParameteri = nullptr;

int has_ARB_get_program_binary = 0;
int has_AMD_depth_clamp_separate = 0;

namespace {

proc_resolver current_resolver = nullptr;

template <typename F>
bool fetch(F& pointer, const char* name)
{
    pointer = reinterpret_cast<F>(get_proc_address(name));
    return pointer != nullptr;
}

// Returns how many of the extension's entry points came back null.
int load_ARB_get_program_binary()
{
    int missing = 0;
    missing += !fetch(glGetProgramBinary, "glGetProgramBinary");
    missing += !fetch(glProgramBinary, "glProgramBinary");
    missing += !fetch(glProgramParameteri, "glProgramParameteri");
    return missing;
}

struct extension_row {
    const char* name;
    int* flag;
    int (*load)();
};

const extension_row extension_table[] = {
    {"GL_ARB_get_program_binary", &has_ARB_get_program_binary, &load_ARB_get_program_binary},
    {"GL_AMD_depth_clamp_separate", &has_AMD_depth_clamp_separate, nullptr},
};

} // namespace

proc_resolver set_proc_resolver(proc_resolver resolver)
{
    proc_resolver previous = current_resolver;
    current_resolver = resolver;
    return previous;
}

void* get_proc_address(const char* name)
{
    if (!current_resolver)
        return nullptr;
    void* p = current_resolver(name);
    // Some drivers hand out small integers or all bits set instead of null.
    const auto value = reinterpret_cast<std::intptr_t>(p);
    if (value == 1 || value == 2 || value == 3 || value == -1)
        return nullptr;
    return p;
}

int load_functions()
{
    has_ARB_get_program_binary = 0;
    has_AMD_depth_clamp_separate = 0;

    if (!fetch(glGetIntegerv, "glGetIntegerv") || !fetch(glGetStringi, "glGetStringi"))
        return 0;

    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name)
            load_extension(reinterpret_cast<const char*>(name));
    }
    return 1 + load_core_functions();
}

void load_extension(const char* name)
{
    for (const extension_row& row : extension_table) {
        if (std::strcmp(row.name, name) != 0)
            continue;
        *row.flag = 1 + (row.load ? row.load() : 0);
        return;
    }
}

int load_core_functions()
{
    int missing = 0;
#define KELVOR_GL_COMMAND(name, type) missing += !fetch(name, #name);
#include "gl/core_commands.inl"
#undef KELVOR_GL_COMMAND
    return missing;
}

const char* framebuffer_status_name(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_COMPLETE: return "GL_FRAMEBUFFER_COMPLETE";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default: return "<unknown>";
    }
}

} // namespace gl
