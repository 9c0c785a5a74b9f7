#include "wnd_system/gl_context.hpp"

#include "gl/gl_api.hpp"
#include "logging/log.hpp"

#include <cstring>

namespace wnd_system::detail {

bool gl_version_ok(const char* version)
{
    if (!version)
        return false;
    const char* p = version;
    unsigned major = 0;
    while (*p >= '0' && *p <= '9')
        major = major * 10 + unsigned(*p++ - '0');
    unsigned minor = 0;
    if (*p != '\0' && *p++ == '.') {
        while (*p >= '0' && *p <= '9')
            minor = minor * 10 + unsigned(*p++ - '0');
    }
    return major > 3 || (major == 3 && minor >= 3);
}

bool gl_version_ok()
{
    if (!gl::glGetString)
        return false;
    return gl_version_ok(reinterpret_cast<const char*>(gl::glGetString(GL_VERSION)));
}

bool load_gl(void* (*resolver)(const char* name))
{
    gl::set_proc_resolver(resolver);
    return gl::load_functions() != 0 && gl_version_ok();
}

bool has_extension(const char* list, const char* name)
{
    if (!list || !name || !*name)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts_word = at == list || at[-1] == ' ';
        const bool ends_word = at[length] == ' ' || at[length] == '\0';
        if (starts_word && ends_word)
            return true;
    }
    return false;
}

} // namespace wnd_system::detail

namespace wnd_system {

void log_gl_info()
{
    if (logging::mask & logging::level::info) {
        auto text = [](GLenum name) {
            const GLubyte* s = gl::glGetString(name);
            return s ? reinterpret_cast<const char*>(s) : "";
        };
        logging::info() << "GL vendor: " << text(GL_VENDOR) << logging::endl;
        logging::info() << "GL renderer: " << text(GL_RENDERER) << logging::endl;
        logging::info() << "GL version: " << text(GL_VERSION) << logging::endl;
        logging::info() << "GLSL version: " << text(GL_SHADING_LANGUAGE_VERSION) << logging::endl;
    }
    if (!gl::has_ARB_get_program_binary && (logging::mask & logging::level::warn))
        logging::warn() << "ARB_get_program_binary not available" << logging::endl;
}

} // namespace wnd_system
