// The desktop's size and the frame its window manager draws, and the window settings readers
// that need them.

#include "platform/x11_properties.hpp"
#include "wnd_system/window_settings.hpp"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <optional>

namespace wnd_system {

namespace {

// Runs `use` with SDL's video started (argument true), or with false when it cannot start; a
// start made here is undone afterwards.
template <class Use>
auto with_video(Use&& use)
{
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return use(false);
    auto result = use(true);
    if (!started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

// Whether the window manager lists `atom` in _NET_SUPPORTED.
bool wm_supports(Display* display, Atom atom)
{
    return detail::atom_listed(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_SUPPORTED", False), atom);
}

// The four _NET_FRAME_EXTENTS of `window` (left, right, top, bottom); empty while it has none.
std::optional<window_frame> frame_extents(Display* display, Window window, Atom extents)
{
    const std::vector<unsigned long> v = detail::list_property(display, window, extents, XA_CARDINAL, 4);
    if (v.size() != 4)
        return std::nullopt;
    return window_frame{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
}

// Asks an X window manager which frame it would give a normal window: a window that is never
// mapped sends _NET_REQUEST_FRAME_EXTENTS and waits a moment for the answer.
window_frame x11_window_frame()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    window_frame frame;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    if (wm_supports(display, request)) {
        const Window root = DefaultRootWindow(display);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        const Window probe = XCreateWindow(display, root, 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWEventMask, &attributes);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = probe;
        message.xclient.message_type = request;
        message.xclient.format = 32;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(display);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        for (;;) {
            XEvent event;
            bool answered = false;
            while (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event))
                answered = answered || event.xproperty.atom == extents;
            if (answered) {
                frame = frame_extents(display, probe, extents).value_or(window_frame{});
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                break;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1,
                 int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
        }
        XDestroyWindow(display, probe);
    }
    XCloseDisplay(display);
    return frame;
}

}  // namespace

screen_size desktop_size()
{
    return with_video([](bool running) {
        SDL_DisplayMode mode{};
        if (running && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
            return screen_size{mode.w, mode.h};
        return screen_size{800, 600};
    });
}

window_frame desktop_window_frame()
{
    static const window_frame frame = with_video([](bool running) {
        const char* driver = running ? SDL_GetCurrentVideoDriver() : nullptr;
        return driver && std::strcmp(driver, "x11") == 0 ? x11_window_frame() : window_frame{};
    });
    return frame;
}

view_parameters read_view_parameters(const boost::property_tree::ptree& tree)
{
    return read_view_parameters(tree, desktop_size());
}

window_placement default_window_placement(const view_parameters& view)
{
    return default_window_placement(view, desktop_size(), desktop_window_frame());
}

window_placement read_window_placement(const boost::property_tree::ptree& tree,
                                       const view_parameters& view)
{
    return read_window_placement(tree, view, desktop_size(), desktop_window_frame());
}

}  // namespace wnd_system
