// The batch program's OpenGL context: EGL on Mesa's surfaceless platform, no window, no surface.

#include "wnd_system/gl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace wnd_system {

namespace {

void* egl_resolver(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Throws with the throwing function, file and line for the top-level diagnostic text.
#define KELVOR_EGL_FAIL(text) BOOST_THROW_EXCEPTION(std::runtime_error(text))

} // namespace

template <int major, int minor>
headless_gl_context_v<major, minor>::headless_gl_context_v()
{
    // The display: the surfaceless platform is a client extension of EGL.
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!detail::has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
        KELVOR_EGL_FAIL("EGL_MESA_platform_surfaceless unsupported");

    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        KELVOR_EGL_FAIL("eglGetPlatformDisplayEXT not found");

    EGLDisplay egl_display =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (egl_display == EGL_NO_DISPLAY)
        KELVOR_EGL_FAIL("eglGetPlatformDisplayEXT failed");

    if (!eglInitialize(egl_display, nullptr, nullptr))
        KELVOR_EGL_FAIL("eglInitialize failed");

    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(egl_display);
        KELVOR_EGL_FAIL("eglBindAPI failed");
    }

    // The configuration (the counterpart of a pixel format); drawing goes to framebuffer
    // objects, so no surface is ever made from it.
    const EGLint config_attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint config_count = 0;
    if (!eglChooseConfig(egl_display, config_attributes, &config, 1, &config_count) ||
        config_count < 1) {
        eglTerminate(egl_display);
        KELVOR_EGL_FAIL("eglChooseConfig failed");
    }

    const EGLint context_attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION_KHR, major,
        EGL_CONTEXT_MINOR_VERSION_KHR, minor,
        EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR,
        EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
        EGL_NONE,
    };
    EGLContext egl_context =
        eglCreateContext(egl_display, config, EGL_NO_CONTEXT, context_attributes);
    if (egl_context == EGL_NO_CONTEXT) {
        eglTerminate(egl_display);
        KELVOR_EGL_FAIL("Failed to create OpenGL context");
    }

    if (!eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context)) {
        eglDestroyContext(egl_display, egl_context);
        eglTerminate(egl_display);
        KELVOR_EGL_FAIL("eglMakeCurrent failed");
    }

    if (!detail::load_gl(&egl_resolver)) {
        eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl_display, egl_context);
        eglTerminate(egl_display);
        KELVOR_EGL_FAIL("Failed to initialize OpenGL");
    }

    display = egl_display;
    context = egl_context;
}

template <int major, int minor>
headless_gl_context_v<major, minor>::~headless_gl_context_v()
{
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
}

template <int major, int minor>
bool headless_gl_context_v<major, minor>::make_current() const
{
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

template class headless_gl_context_v<3, 3>;

} // namespace wnd_system
