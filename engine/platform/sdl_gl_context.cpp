// The interactive program's OpenGL context on an SDL2 window.

#include "wnd_system/sdl_gl_context.hpp"

#include "wnd_system/gl_context.hpp"

#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace wnd_system {

namespace {

void* sdl_resolver(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

// Throws with the throwing function, file and line for the top-level diagnostic text.
#define KELVOR_SDL_FAIL(text) BOOST_THROW_EXCEPTION(std::runtime_error(text))

bool set_context_attributes(int major, int minor)
{
    return SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0) == 0;
}

} // namespace

bool set_gl_window_attributes(int major, int minor)
{
    return SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0) == 0 &&
           SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 &&
           set_context_attributes(major, minor);
}

template <int major, int minor>
gl_context_v<major, minor>::gl_context_v(SDL_Window* window)
{
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        KELVOR_SDL_FAIL("SetPixelFormat failed");

    if (!set_context_attributes(major, minor))
        KELVOR_SDL_FAIL("SDL_GL_SetAttribute failed");

    SDL_GLContext created = SDL_GL_CreateContext(window);
    if (!created)
        KELVOR_SDL_FAIL("Failed to create OpenGL context");

    if (SDL_GL_MakeCurrent(window, created) != 0) {
        SDL_GL_DeleteContext(created);
        KELVOR_SDL_FAIL("SDL_GL_MakeCurrent failed");
    }

    if (!detail::load_gl(&sdl_resolver)) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(created);
        KELVOR_SDL_FAIL("Failed to initialize OpenGL");
    }

    target = window;
    context = created;
}

template <int major, int minor>
gl_context_v<major, minor>::~gl_context_v()
{
    SDL_GL_MakeCurrent(target, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

template <int major, int minor>
void gl_context_v<major, minor>::swap_buffers() const
{
    SDL_GL_SwapWindow(target);
}

template class gl_context_v<3, 3>;

bool detail::has_swap_control(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        using get_current_context_proc = void* (*)();
        auto get_current = reinterpret_cast<get_current_context_proc>(
            SDL_GL_GetProcAddress("glXGetCurrentContext"));
        if (get_current && get_current()) {
            using query_extensions_proc = const char* (*)(Display*, int);
            auto query = reinterpret_cast<query_extensions_proc>(
                SDL_GL_GetProcAddress("glXQueryExtensionsString"));
            Display* display = info.info.x11.display;
            return query && display &&
                   has_extension(query(display, DefaultScreen(display)), "GLX_EXT_swap_control");
        }
    }
    // EGL sets the swap interval with eglSwapInterval, part of EGL itself.
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

void apply_vsync(SDL_Window* window, bool vsync)
{
    if (vsync && detail::has_swap_control(window))
        set_swap_interval(1);
}

bool set_swap_interval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

} // namespace wnd_system
