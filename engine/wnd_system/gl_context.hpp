#pragma once
// OpenGL contexts and the tests their creation relies on.
//
// headless_gl_context_v<3, 3> is the batch program's context: it needs no window and no
// display server. The interactive program's window context lives in sdl_gl_context.hpp.

namespace wnd_system {

namespace detail {

// True when the GL_VERSION text `version` names 3.3 or later: the leading digits give the
// major number, and when a '.' follows them the next digits give the minor number (else 0).
// Vendor text after the numbers is ignored. Null or digit-less text fails.
bool gl_version_ok(const char* version);

// The version test for the context current on this thread (reads GL_VERSION through the
// loaded gl::glGetString; false when it is not loaded or returns null).
bool gl_version_ok();

// The last step of making a context, once it is current: installs the platform's resolver
// (see gl::set_proc_resolver), loads every GL entry point and runs the version test. A loader
// result other than 0 counts as success (a missing command shows later); the version decides.
// False when the context is not usable.
bool load_gl(void* (*resolver)(const char* name));

// True when `name` occurs in the blank-separated list `list` as a whole word: the occurrence
// starts the list or follows a blank, and a blank or the end of the list follows it. A longer
// name that shares the beginning does not hide a later exact one. Null `list` gives false.
bool has_extension(const char* list, const char* name);

} // namespace detail

// Writes the driver's lines to the log for the current context: "GL vendor: ", "GL renderer: ",
// "GL version: " and "GLSL version: " with their glGetString texts (each only when the info level
// is on), then the warning "ARB_get_program_binary not available" when the driver lacks it.
void log_gl_info();

// An OpenGL core-profile, forward-compatible context of version major.minor on Mesa's
// surfaceless EGL platform, without any surface. On return from the constructor the context
// is current on the calling thread and every GL entry point is loaded. Throws
// std::runtime_error; each failure releases what was acquired before it.
// Only <3, 3> is instantiated.
template <int major, int minor>
class headless_gl_context_v {
public:
    headless_gl_context_v();
    // Makes the context not current, destroys it and terminates the display.
    ~headless_gl_context_v();

    headless_gl_context_v(const headless_gl_context_v&) = delete;
    headless_gl_context_v& operator=(const headless_gl_context_v&) = delete;

    // Makes this context current on the calling thread again; false when EGL refuses.
    bool make_current() const;

private:
    void* display = nullptr;  // EGLDisplay
    void* context = nullptr;  // EGLContext
};

using headless_gl_context = headless_gl_context_v<3, 3>;

} // namespace wnd_system
