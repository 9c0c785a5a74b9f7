#include "wnd_system/gl_context.hpp"

#include "gl/gl_api.hpp"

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
