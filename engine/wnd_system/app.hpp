#pragma once
// The host of the interactive program: one window with an OpenGL 3.3 core context, the
// application object T built once the window shows, and the main loop that draws frames only
// while there is something to draw.
//
// T offers:
//   T(window_handle window, Args args)           built after the window shows; args as given
//   ~T()                                          at window close, while the GL context is current
//   void resize(unsigned width, unsigned height)  after construction and at every size change
//   bool update()                                 one frame; true draws the next without waiting
//   void on_key_down(unsigned key), on_key_up(unsigned key)   key codes of virtual_keys.hpp
//   void on_mouse_move(std::int16_t x, std::int16_t y, unsigned buttons)
//   void on_mouse_button(std::int16_t x, std::int16_t y, unsigned buttons)
//   a signed 16-bit wheel counter: a member `wheel_delta`, or a member function `wheel_delta()`
//   returning a reference to it; the host adds 120 per notch (wrapping) and T consumes it.
// Mouse positions count from the client area's bottom-left pixel (y up); buttons are the state
// after the event: 1 left, 2 middle, 4 right. A button changes at most once between two frames:
// a second change (the release of a click quicker than a frame) and the events after it reach T
// after the next frame, so that every frame's view of the buttons misses no press or release.

#include "wnd_system/window_settings.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace wnd_system {

// The main window as the application sees it; only the calls below and the other wnd_system
// services take it.
struct native_window;
using window_handle = native_window*;

// The title the window is created with.
inline constexpr const char* window_title = "Kelvor 3.0.54";

// The picture the desktop shows for the window (in its task bar, window list and title bar):
// width x height pixels, R G B A of 8 bits each (not premultiplied), the top row first, read
// while the window is made. None (null pixels) leaves the desktop's own.
struct window_icon {
    unsigned width = 0;
    unsigned height = 0;
    const unsigned char* rgba = nullptr;
};

// Sets the window's title (UTF-8).
void set_window_title(window_handle window, const std::string& title);

// Makes the main loop wake up and draw a frame (while the window is shown); callable from any
// thread. Does nothing while no host window exists.
void wake_main_loop();

// Whether the key with the given code is held now, as the window last saw it; Shift, Ctrl and
// Alt count when either side is held.
bool key_held(unsigned key);

namespace detail {

// What the platform host calls on the application: the template below forwards each call to T.
class host_client {
public:
    virtual void create_app(window_handle window) = 0;
    virtual void destroy_app() = 0;
    virtual bool has_app() const = 0;
    virtual void resize(unsigned width, unsigned height) = 0;
    virtual bool update() = 0;
    virtual void key_down(unsigned key) = 0;
    virtual void key_up(unsigned key) = 0;
    virtual void mouse_move(std::int16_t x, std::int16_t y, unsigned buttons) = 0;
    virtual void mouse_button(std::int16_t x, std::int16_t y, unsigned buttons) = 0;
    virtual void wheel(std::int16_t delta) = 0;

protected:
    ~host_client() = default;
};

// The platform side of the host: window, GL context, input and the main loop.
class host_core {
public:
    // Changes the display mode when the view asks for it, creates the window at the placement
    // (or the default one) with the icon, makes its GL context, sets the swap interval and shows
    // it. Throws std::runtime_error; what was made is undone.
    host_core(host_client& client, const view_parameters& view, window_placement* placement,
              window_icon icon);
    // Destroys what is left: the GL context, the window, the display mode.
    ~host_core();
    host_core(const host_core&) = delete;
    host_core& operator=(const host_core&) = delete;

    // Builds the application object and gives it the client size.
    void start();

    // Runs until the window closes; returns the exit code (0).
    int run();

    window_handle window() const;

    struct impl;  // the platform's state

private:
    std::unique_ptr<impl> state;
};

// The wait for the next event, replaceable by tests: fills `event` (an SDL_Event) and returns 1,
// or returns 0 when `timeout_ms` (-1: none) passes, or -1 when waiting failed.
using event_wait_function = int (*)(void* event, int timeout_ms);
extern event_wait_function event_wait;

}  // namespace detail

// Hosts application type T in the main window (see above).
template <class T>
class application : private detail::host_client {
public:
    // Creates and shows the window, then builds T with `args`. The placement, when given, is read
    // here and written when the window closes; the icon, when given, is the window's.
    template <class Args>
    application(Args args, const view_parameters& view, window_placement* placement, window_icon icon = {})
        : core(*this, view, placement, icon),
          make([this, args](window_handle window) { app.emplace(window, args); })
    {
        core.start();
    }

    // Destroys T (while the context is current), then the context, the window and the mode.
    ~application() { app.reset(); }

    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // The main loop; returns when the window has closed.
    int run() { return core.run(); }

    // The application object, while it lives (between start and window close).
    T* get() { return app ? &*app : nullptr; }

private:
    void create_app(window_handle window) override
    {
        app.reset();
        make(window);
    }
    void destroy_app() override { app.reset(); }
    bool has_app() const override { return app.has_value(); }
    void resize(unsigned width, unsigned height) override { app->resize(width, height); }
    bool update() override { return app->update(); }
    void key_down(unsigned key) override { app->on_key_down(key); }
    void key_up(unsigned key) override { app->on_key_up(key); }
    void mouse_move(std::int16_t x, std::int16_t y, unsigned buttons) override
    {
        app->on_mouse_move(x, y, buttons);
    }
    void mouse_button(std::int16_t x, std::int16_t y, unsigned buttons) override
    {
        app->on_mouse_button(x, y, buttons);
    }
    void wheel(std::int16_t delta) override
    {
        std::int16_t* counter;
        if constexpr (requires(T& t) { t.wheel_delta(); })
            counter = &app->wheel_delta();
        else
            counter = &app->wheel_delta;
        *counter = std::int16_t(std::uint16_t(*counter) + std::uint16_t(delta));
    }

    detail::host_core core;
    std::optional<T> app;
    std::function<void(window_handle)> make;
};

}  // namespace wnd_system
