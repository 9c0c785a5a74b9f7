// The host's platform side on SDL2: the window, its GL context, the input it hands to the
// application and the main loop.

#include "platform/sdl_host_internal.hpp"

#include "logging/log.hpp"
#include "wnd_system/app.hpp"
#include "wnd_system/sdl_gl_context.hpp"
#include "wnd_system/virtual_keys.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/throw_exception.hpp>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wnd_system {

namespace detail {

namespace {

int sdl_event_wait(void* event, int timeout_ms)
{
    if (SDL_WaitEventTimeout(static_cast<SDL_Event*>(event), timeout_ms) == 1)
        return 1;
    // 0 is a time-out only when a time-out was asked for and the event queue still works.
    if (timeout_ms < 0 ||
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) < 0)
        return -1;
    return 0;
}

}  // namespace

event_wait_function event_wait = &sdl_event_wait;

}  // namespace detail

namespace {

// The client area is at least this large; the window manager is told.
constexpr int min_client_width = 640;
constexpr int min_client_height = 420;

// While GTK runs beside SDL the wait sleeps on file descriptors for at most this long.
constexpr int desktop_longest_wait_ms = 500;

bool no_frame(const window_frame& f)
{
    return f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0;
}

bool same_frame(const window_frame& a, const window_frame& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives the window its icon before it shows (SDL keeps a copy of the pixels); when it cannot (no
// memory for the copy), the window shows the desktop's own and the log says so.
void set_icon(SDL_Window* window, const window_icon& icon)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(icon.rgba), int(icon.width), int(icon.height), 32, int(icon.width * 4),
        SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        if (logging::mask & logging::level::warn)
            logging::warn() << "window icon not set: " << SDL_GetError() << logging::endl;
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

unsigned button_bit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_RIGHT: return 4;
    default: return 0;
    }
}

}  // namespace

using detail::host_core;

struct host_core::impl {
    detail::host_client& client;
    window_placement* placement;
    bool fullscreen;
    bool change_display;
    unsigned width;
    unsigned height;

    bool video_started = false;
    SDL_Window* window = nullptr;
    std::optional<gl_context> context;
    bool active = false;
    bool keep_drawing = false;
    bool closed = false;
    bool screensaver_blocked = false;
    SDL_Rect normal{};  // the last normal client rectangle (not maximised, minimised, full screen)
    window_frame normal_frame{};  // the frame the window manager drew around it then
    unsigned buttons = 0;  // mouse buttons held, as the events told
    // The application reads the buttons once per frame: a button may change only once between
    // two frames, or a quick click (press and release before the next frame) would reach it as
    // nothing. A second change waits, and every event after it stays queued behind it, until a
    // frame has been drawn.
    unsigned changed_buttons = 0;    // buttons that changed since the last frame
    std::optional<SDL_Event> held;   // the change that waits
    bool held_for_frame = false;     // it waits until the next frame is drawn
    drop_callback on_drop;
    std::vector<std::string> dropped;

    impl(detail::host_client& c, const view_parameters& view, window_placement* p)
        : client(c), placement(p), fullscreen(view.fullscreen),
          change_display(view.fullscreen && view.change_display), width(view.width),
          height(view.height)
    {
    }

    void create(const view_parameters& view, const window_icon& icon);
    void release();
    bool dispatch(const SDL_Event& event);
    bool next_event(SDL_Event& event);
    bool hold_for_frame(const SDL_Event& event, unsigned bit);
    void window_event(const SDL_WindowEvent& event);
    void key_event(const SDL_KeyboardEvent& event, bool down);
    std::int16_t flip_y(int y) const;
    window_frame borders() const;
    window_frame shown_frame(window_frame expected) const;
    void remember_normal_rect();
    void deliver_drop();
    void close();
    bool wait(SDL_Event& event);
    int display_fd() const;
    static int SDLCALL wake_on_event(void* data, SDL_Event* event);

    int wake_fd = -1;                     // written when an event is queued while the wait sleeps
    std::atomic<bool> sleeping{false};
    SDL_threadID main_thread = 0;
    bool woken = false;  // the last sleep ended by an event queued from another thread
    void frame();
};

namespace {

host_core::impl* live = nullptr;

// Whether SDL's event queue may take the wake-up of another thread (wake_main_loop).
std::mutex wake_lock;
bool wake_allowed = false;

}  // namespace

void host_core::impl::create(const view_parameters& view, const window_icon& icon)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");  // SIGINT and SIGTERM become SDL_QUIT
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, fullscreen ? "1" : "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        BOOST_THROW_EXCEPTION(std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError()));
    video_started = true;
    {
        const std::lock_guard<std::mutex> lock(wake_lock);
        wake_allowed = true;
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    main_thread = SDL_ThreadID();
    SDL_AddEventWatch(&impl::wake_on_event, this);

    SDL_DisplayMode mode{};
    if (change_display) {
        const SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, int(width), int(height), 0, nullptr};
        if (!SDL_GetClosestDisplayMode(0, &wanted, &mode)) {
            if (logging::mask & logging::level::warn)
                logging::warn() << "no display mode near " << width << " x " << height
                                << "; full screen at the desktop's mode" << logging::endl;
            change_display = false;
        }
    }

    if (!set_gl_window_attributes(3, 3))
        BOOST_THROW_EXCEPTION(std::runtime_error(std::string("SDL_GL_SetAttribute failed: ") + SDL_GetError()));

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    int x = 0, y = 0, w = int(width), h = int(height);
    // The placement is the normal window's outer rectangle. The window is asked for at its
    // corner, where the window manager puts the frame (without one, the client area), with the
    // client size inside the frame the window manager said it would draw.
    const window_placement outer = placement ? *placement : default_window_placement(view);
    const window_frame expected_frame = fullscreen ? window_frame{} : desktop_window_frame();
    if (fullscreen) {
        flags |= change_display ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (change_display) {
            w = mode.w;
            h = mode.h;
        }
    } else {
        flags |= SDL_WINDOW_RESIZABLE;
        const window_placement client = client_of_outer(outer, expected_frame);
        x = outer.left;
        y = outer.top;
        w = std::max(1, client.right - client.left);
        h = std::max(1, client.bottom - client.top);
    }
    window = SDL_CreateWindow(window_title, x, y, w, h, flags);
    if (!window) {
        if (logging::mask & logging::level::error)
            logging::error() << "SDL_CreateWindow: " << SDL_GetError() << logging::endl;
        BOOST_THROW_EXCEPTION(std::runtime_error("CreateWindowEx failed"));
    }
    if (change_display && SDL_SetWindowDisplayMode(window, &mode) != 0 &&
        (logging::mask & logging::level::warn))
        logging::warn() << "display mode not set: " << SDL_GetError() << logging::endl;
    SDL_SetWindowMinimumSize(window, min_client_width, min_client_height);
    if (icon.rgba && icon.width && icon.height)
        set_icon(window, icon);

    try {
        context.emplace(window);
    } catch (...) {
        const std::string text = boost::current_exception_diagnostic_information();
        if (logging::mask & logging::level::error)
            logging::error() << text << logging::endl;
        SDL_ShowCursor(SDL_ENABLE);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "tarvane engine: error", text.c_str(), nullptr);
        BOOST_THROW_EXCEPTION(std::runtime_error("CreateWindowEx failed"));
    }
    apply_vsync(window, view.vsync);

    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_ENABLE);
    SDL_StopTextInput();  // keys arrive as key codes only, never as characters

    SDL_ShowWindow(window);
    if (!fullscreen) {
        // Shown, the window gets its real frame; the client area is what the outer rectangle
        // holds inside it.
        normal_frame = shown_frame(expected_frame);
        const window_placement client = client_of_outer(outer, normal_frame);
        normal = {client.left, client.top, std::max(1, client.right - client.left),
                  std::max(1, client.bottom - client.top)};
        if (!same_frame(normal_frame, expected_frame))
            SDL_SetWindowSize(window, normal.w, normal.h);
        if (placement && placement->maximized)
            SDL_MaximizeWindow(window);
    }
    int shown_width = 0, shown_height = 0;
    SDL_GetWindowSize(window, &shown_width, &shown_height);
    width = unsigned(shown_width);
    height = unsigned(shown_height);
    active = true;
}

void host_core::impl::release()
{
    context.reset();
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
    if (video_started) {
        {
            const std::lock_guard<std::mutex> lock(wake_lock);
            wake_allowed = false;
        }
        SDL_DelEventWatch(&impl::wake_on_event, this);
        if (wake_fd >= 0)
            ::close(wake_fd);
        wake_fd = -1;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_EnableScreenSaver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    video_started = false;
}

std::int16_t host_core::impl::flip_y(int y) const
{
    int client_height = 0;
    SDL_GetWindowSize(window, nullptr, &client_height);
    return std::int16_t(client_height - 1 - y);
}

window_frame host_core::impl::borders() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        return {};
    return {left, top, right, bottom};
}

window_frame host_core::impl::shown_frame(window_frame expected) const
{
    // The window manager tells the frame a moment after the window shows; while it has not, the
    // frame reads as none. A frame it announced is waited for (at most a second).
    const Uint32 start = SDL_GetTicks();
    window_frame shown = borders();
    while (no_frame(shown) && !no_frame(expected) && SDL_GetTicks() - start < 1000) {
        SDL_Delay(2);
        SDL_PumpEvents();
        shown = borders();
    }
    return no_frame(shown) ? expected : shown;
}

void host_core::impl::remember_normal_rect()
{
    // Full screen made by the desktop (its window manager's command) is no normal rectangle
    // either, though SDL's flags do not show it.
    if ((SDL_GetWindowFlags(window) &
         (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) ||
        detail::full_screen_by_window_manager(window))
        return;
    SDL_GetWindowPosition(window, &normal.x, &normal.y);
    SDL_GetWindowSize(window, &normal.w, &normal.h);
    // A frame that reads as none is one the window manager has not told yet.
    if (const window_frame now = borders(); !no_frame(now))
        normal_frame = now;
}

void host_core::impl::window_event(const SDL_WindowEvent& event)
{
    if (!window || event.windowID != SDL_GetWindowID(window))
        return;
    auto resize_to_window = [&] {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (unsigned(w) == width && unsigned(h) == height)
            return;
        width = unsigned(w);
        height = unsigned(h);
        if (client.has_app())
            client.resize(width, height);
    };
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        close();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        remember_normal_rect();
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
            resize_to_window();
        break;
    case SDL_WINDOWEVENT_MOVED:
        remember_normal_rect();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        active = false;
        width = height = 0;
        if (client.has_app())
            client.resize(0, 0);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)
            break;
        if (!fullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
            active = true;
        resize_to_window();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (fullscreen && !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
            active = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A full-screen window in the background draws nothing (SDL minimises it).
        if (fullscreen)
            active = false;
        break;
    default:
        break;
    }
}

void host_core::impl::key_event(const SDL_KeyboardEvent& event, bool down)
{
    const unsigned key = detail::virtual_key(event.keysym.sym);
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    if (key == vk::f4 && alt) {
        // Alt+F4 closes the window, with or without a window manager to ask for it.
        if (down)
            close();
        return;
    }
    if (key == 0 || !client.has_app())
        return;
    if (!down) {
        client.key_up(key);
        return;
    }
    // Auto-repeat reaches the application only for system keys (Alt held, or F10).
    if (event.repeat && !alt && key != vk::f10)
        return;
    client.key_down(key);
}

void host_core::impl::deliver_drop()
{
    std::vector<std::string> paths;
    paths.swap(dropped);
    if (paths.empty() || !on_drop)
        return;  // text or a link brings no file: the application hears nothing
    const bool copy = detail::ctrl_held_at_pointer(window);
    auto list = std::make_unique<std::string[]>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        list[i] = std::move(paths[i]);
    const drop_callback callback = on_drop;  // the callback may revoke itself
    callback(std::move(list), unsigned(paths.size()), copy);
}

bool host_core::impl::dispatch(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        close();
        break;
    case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (client.has_app())
            client.mouse_move(std::int16_t(event.motion.x), flip_y(event.motion.y), buttons);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const unsigned bit = button_bit(event.button.button);
        if (!bit || hold_for_frame(event, bit))
            break;
        buttons = event.type == SDL_MOUSEBUTTONDOWN ? (buttons | bit) : (buttons & ~bit);
        if (client.has_app())
            client.mouse_button(std::int16_t(event.button.x), flip_y(event.button.y), buttons);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches != 0 && client.has_app())
            client.wheel(std::int16_t(std::uint16_t(notches * 120)));
        break;
    }
    case SDL_DROPBEGIN:
        dropped.clear();
        break;
    case SDL_DROPFILE:
        if (event.drop.file)
            dropped.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
        break;
    case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        deliver_drop();
        break;
    default:
        break;
    }
    return !closed;
}

bool host_core::impl::hold_for_frame(const SDL_Event& event, unsigned bit)
{
    // Without frames (minimised, or full screen in the background) nothing would see the
    // button either way: events pass as they come.
    if (!active || !(changed_buttons & bit)) {
        changed_buttons |= bit;
        return false;
    }
    held = event;
    held_for_frame = true;
    return true;
}

bool host_core::impl::next_event(SDL_Event& event)
{
    // What is queued after a held event stays in SDL's queue, so the held one comes first.
    if (held) {
        if (held_for_frame)
            return false;
        event = *held;
        held.reset();
        return true;
    }
    return SDL_PollEvent(&event) == 1;
}

void host_core::impl::close()
{
    if (closed)
        return;
    closed = true;
    // A full-screen session keeps the normal window's placement it was given.
    if (placement && window && !fullscreen) {
        // The rectangle now while the window is normal (SDL reports its own moves with no
        // event), else the last normal one it had; grown by its frame to the outer rectangle.
        remember_normal_rect();
        *placement = outer_of_client({normal.x, normal.y, normal.x + normal.w, normal.y + normal.h,
                                      (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0},
                                     normal_frame);
    }
    client.destroy_app();
    context.reset();
    active = false;
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
}

bool host_core::impl::wait(SDL_Event& event)
{
    for (;;) {
        if (!detail::desktop_services_started()) {
            const int result = detail::event_wait(&event, -1);
            if (result != 0)
                return result == 1;
            continue;
        }
        // GTK runs beside SDL (its clipboard answers other programs only while serviced): take
        // what SDL has, then sleep on GTK's sources, the window's display connection and the
        // wake-up of events queued from other threads, together.
        // SDL tells the watch of a pushed event just before it queues it: after such a wake-up
        // the look at the queue waits a moment for the event to arrive.
        sleeping.store(true);
        const int result = detail::event_wait(&event, woken ? 2 : 0);
        woken = false;
        if (result != 0) {
            sleeping.store(false);
            return result == 1;
        }
        const int fds[2] = {display_fd(), wake_fd};
        detail::wait_for_desktop_services(fds, 2, desktop_longest_wait_ms);
        sleeping.store(false);
        std::uint64_t count = 0;
        while (wake_fd >= 0 && ::read(wake_fd, &count, sizeof count) > 0)
            woken = true;
    }
}

int SDLCALL host_core::impl::wake_on_event(void* data, SDL_Event*)
{
    // Only events queued by other threads need waking the sleeping main thread: what the main
    // thread queues itself (SDL's poll sentinel among them) it reads before it sleeps.
    auto* host = static_cast<impl*>(data);
    if (host->sleeping.load() && SDL_ThreadID() != host->main_thread) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(host->wake_fd, &one, sizeof one);
    }
    return 1;
}

int host_core::impl::display_fd() const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
    return -1;
}

void host_core::impl::frame()
{
    keep_drawing = client.update();
    changed_buttons = 0;
    held_for_frame = false;
    if (context)
        context->swap_buffers();
}

host_core::host_core(detail::host_client& client, const view_parameters& view,
                     window_placement* placement, window_icon icon)
    : state(std::make_unique<impl>(client, view, placement))
{
    if (live)
        BOOST_THROW_EXCEPTION(std::runtime_error("CreateWindowEx failed: a host window exists"));
    try {
        state->create(view, icon);
    } catch (...) {
        state->release();
        throw;
    }
    live = state.get();
}

host_core::~host_core()
{
    if (state->on_drop)
        state->on_drop = nullptr;
    detail::store_clipboard();
    state->release();
    live = nullptr;
}

void host_core::start()
{
    state->client.create_app(window());
    state->client.resize(state->width, state->height);
}

window_handle host_core::window() const
{
    return reinterpret_cast<window_handle>(state->window);
}

int host_core::run()
{
    impl& host = *state;
    SDL_Event event;
    for (;;) {
        if (host.closed)
            return 0;
        const bool block_screensaver = host.active && host.keep_drawing;
        if (block_screensaver != host.screensaver_blocked) {
            block_screensaver ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
            host.screensaver_blocked = block_screensaver;
        }
        if (host.active && host.keep_drawing) {
            if (host.next_event(event)) {
                host.dispatch(event);
                continue;
            }
            if (detail::desktop_services_started())
                detail::pump_desktop_services();
        } else {
            // A held event is delivered without waiting: the frame it waited for has been drawn.
            if (!host.next_event(event) && !host.wait(event)) {
                if (logging::mask & logging::level::error)
                    logging::error() << "waiting for window events failed: " << SDL_GetError()
                                     << "; closing" << logging::endl;
                host.close();
                return 0;
            }
            host.dispatch(event);
            while (!host.closed && host.next_event(event))
                host.dispatch(event);
            if (host.closed)
                return 0;
            if (!host.active)
                continue;
        }
        host.frame();
    }
}

void wake_main_loop()
{
    // An event of no meaning to the host: the loop takes it like input, and a frame follows.
    const std::lock_guard<std::mutex> lock(wake_lock);
    if (!wake_allowed)
        return;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

void set_window_title(window_handle window, const std::string& title)
{
    if (SDL_Window* target = detail::sdl_window_of(window))
        SDL_SetWindowTitle(target, title.c_str());
}

namespace detail {

SDL_Window* host_sdl_window()
{
    return live ? live->window : nullptr;
}

SDL_Window* sdl_window_of(window_handle window)
{
    SDL_Window* target = reinterpret_cast<SDL_Window*>(window);
    return live && target && live->window == target ? target : nullptr;
}

void set_drop_callback(drop_callback callback)
{
    if (live) {
        live->on_drop = std::move(callback);
        live->dropped.clear();
    }
}

void clear_stale_input()
{
    SDL_PumpEvents();
    // Clicks, motion and key presses queued for the window while a dialog had the input are
    // dropped; keys still marked as held are released (their key-ups reach the application).
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYDOWN);
    SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    SDL_ResetKeyboard();
    if (live) {
        live->buttons = 0;
        // A held press is a queued click; a held release only lets go of what a frame saw held.
        if (live->held && live->held->type == SDL_MOUSEBUTTONDOWN)
            live->held.reset();
    }
}

}  // namespace detail

}  // namespace wnd_system
