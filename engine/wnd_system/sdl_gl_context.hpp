#pragma once
// The interactive program's OpenGL context on an SDL2 window. Built into kelvor_window; the batch
// program uses headless_gl_context_v (gl_context.hpp) instead.

struct SDL_Window;

namespace wnd_system {

// Sets the SDL_GL attributes of the window's pixel format and context: OpenGL major.minor core
// profile, forward-compatible, 24-bit colour without alpha, 24-bit depth, no stencil, double
// buffered. Call after SDL_Init(SDL_INIT_VIDEO) and before SDL_CreateWindow(..., SDL_WINDOW_OPENGL):
// the pixel format is chosen when the window is made. Returns false when SDL refuses one.
bool set_gl_window_attributes(int major, int minor);

// An OpenGL major.minor core-profile, forward-compatible context for an SDL window made with
// SDL_WINDOW_OPENGL (after set_gl_window_attributes). On return from the constructor the context
// is current on the calling thread and every GL entry point is loaded. Throws std::runtime_error
// with the failure text; each failure releases what was acquired before it. The window is not
// owned and must outlive the context. Only <3, 3> is instantiated.
template <int major, int minor>
class gl_context_v {
public:
    explicit gl_context_v(SDL_Window* window);
    // Makes no context current and deletes this one.
    ~gl_context_v();

    gl_context_v(const gl_context_v&) = delete;
    gl_context_v& operator=(const gl_context_v&) = delete;

    // Presents the back buffer of the window.
    void swap_buffers() const;

    SDL_Window* window() const { return target; }

private:
    SDL_Window* target = nullptr;
    void* context = nullptr;  // SDL_GLContext
};

using gl_context = gl_context_v<3, 3>;

// Swap interval of the main window, run right after the window and its context exist: when
// `vsync` is true and the window's GL platform offers swap control (detail::has_swap_control),
// the interval is set to 1; when `vsync` is false nothing is set and the driver's default stays.
void apply_vsync(SDL_Window* window, bool vsync);

// Sets the swap interval of the current context; false when the call is not available.
bool set_swap_interval(int interval);

namespace detail {

// True when the window's current context can change its swap interval: on GLX the display's
// extension list holds "GLX_EXT_swap_control" as a whole word; EGL always offers it.
bool has_swap_control(SDL_Window* window);

} // namespace detail

} // namespace wnd_system
