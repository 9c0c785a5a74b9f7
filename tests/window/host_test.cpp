/*
 * Drives the SDL window host wnd_system::application over a recording_app, each test on a private
 * X display, by pushing synthetic SDL events from inside the per-frame script and then comparing
 * the calls the recording app logged. The push_ helpers build each kind of SDL event, input_calls
 * filters the log down to input, and the fixture's run builds the host from the fixture's view and
 * optional placement and returns its exit code. The script receives the app and a frame number
 * starting at 1, and its return value asks for another frame at once. Most scripts end the loop by
 * pushing a close event; others use Alt+F4, SIGTERM or a failing event wait.
 */
#include "support/log_capture.hpp"
#include "support/recording_app.hpp"
#include "support/temp_dir.hpp"
#include "support/x_session.hpp"

#include "wnd_system/app.hpp"
#include "wnd_system/drop_target.hpp"
#include "wnd_system/virtual_keys.hpp"
#include "wnd_system/window_settings.hpp"

#include <SDL.h>
#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::recording_app;
using clock_type = std::chrono::steady_clock;
namespace vk = wnd_system::vk;

// The SDL calls in these tests use this cast to act on the host's own window; the window position
// and size checks below rely on it.
SDL_Window* sdl_window(const recording_app& app)
{
    return reinterpret_cast<SDL_Window*>(app.window);
}

// Queues the event on SDL's own queue, where the host's loop reads it as if the display had sent
// it; a failure is reported with SDL's error text without stopping the test.
void push(SDL_Event event)
{
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_window_event(const recording_app& app, Uint8 what)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    // Window events carry the ID of the window they concern, taken from the host's window so the
    // host treats them as its own.
    event.window.windowID = SDL_GetWindowID(sdl_window(app));
    event.window.event = what;
    push(event);
}

void push_close(const recording_app& app)
{
    push_window_event(app, SDL_WINDOWEVENT_CLOSE);
}

// Coordinates use SDL's convention, with the origin at the client's top-left; the host reports y
// counted from the bottom, so in a 600-pixel-high client y = 20 arrives as 599 - 20 = 579.
void push_button(bool down, Uint8 button, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    push(event);
}

void push_motion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

void push_key(bool down, SDL_Keycode key, Uint16 mods = KMOD_NONE, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    // The scancode is derived from the keycode so that both fields of the keysym agree.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mods;
    push(event);
}

void push_wheel(int notches, bool flipped = false)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    // A flipped direction tells the receiver to negate `notches`, as the wheel test traces.
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    push(event);
}

void push_drop(Uint32 type, const char* text = nullptr)
{
    SDL_Event event{};
    event.type = type;
    // SDL drop events hand their string to the receiver, which frees it with SDL_free, so it is
    // allocated with SDL's strdup; begin and complete events carry none.
    event.drop.file = text ? SDL_strdup(text) : nullptr;
    push(event);
}

// The input calls recorded, without resizes and without moves other than `pushed_moves` (the
// real pointer of the shared display may pass over the window).
std::vector<std::string> input_calls(const std::vector<std::string>& calls,
                                     const std::vector<std::string>& pushed_moves = {})
{
    std::vector<std::string> result;
    for (const std::string& call : calls) {
        // rfind from position 0 matches only at the start, so this and the "resize" check below
        // are prefix tests.
        const bool move = call.rfind("move", 0) == 0;
        if (call.rfind("resize", 0) == 0 || call == "constructed" ||
            (move && std::find(pushed_moves.begin(), pushed_moves.end(), call) == pushed_moves.end()))
            continue;
        result.push_back(call);
    }
    return result;
}

// Each test runs the host on a display of its own, so that no other program's windows, pointer
// or display settings reach it.
struct host_fixture : ::testing::Test {
    void SetUp() override
    {
        display.emplace(false);
        // Overwritten so that the host started by run connects to this test's display rather than
        // the one in the environment.
        setenv("DISPLAY", display->display().c_str(), 1);
    }

    std::optional<test_support::x_session> display;
    std::vector<std::string> calls;
    // The width and height are the client size the window opens at (see the placement test); the
    // later flags are set only by the full-screen and display-mode tests.
    wnd_system::view_parameters view{800, 600, false, false, false};
    // Left, top, right, bottom, then maximized; the window opens at this position and the close
    // writes the window's rectangle back into it, as the SIGTERM test checks.
    wnd_system::window_placement placement{100, 50, 900, 650, false};

    int run(std::function<bool(recording_app&, int)> script, bool with_placement = true)
    {
        // The host keeps a pointer to `calls`, so the log fills as it runs; with no placement the
        // host gets nullptr and centres the window.
        wnd_system::application<recording_app> host(test_support::recording_args{&calls, script},
                                                    view, with_placement ? &placement : nullptr);
        return host.run();
    }
};

TEST_F(host_fixture, mouse_arrives_with_y_from_the_bottom_and_the_buttons_after_the_event)
{
    EXPECT_EQ(run([](recording_app& app, int frame) {
                  if (frame == 1) {
                      push_button(true, SDL_BUTTON_LEFT, 0, 0);  // the client's top-left pixel
                      push_motion(10, 20);
                      push_button(true, SDL_BUTTON_RIGHT, 799, 599);
                      push_button(false, SDL_BUTTON_LEFT, 799, 599);
                      push_button(true, SDL_BUTTON_MIDDLE, 400, 300);
                      push_button(false, SDL_BUTTON_MIDDLE, 400, 300);
                      push_button(false, SDL_BUTTON_RIGHT, 5, 6);
                      push_button(true, SDL_BUTTON_X1, 5, 6);  // not passed on
                      push_close(app);
                  }
                  return false;
              }),
              0);
    // Only the pushed move is kept, since the real pointer can add moves of its own. In the
    // expected list y becomes 599 - y and the last field is the button mask after the event (left
    // 1, middle 2, right 4), so a right press at (799, 599) with left held gives "799 0 5"; the X1
    // press never appears.
    EXPECT_EQ(input_calls(calls, {"move 10 579 1"}),
              (std::vector<std::string>{"button 0 599 1", "move 10 579 1", "button 799 0 5",
                                        "button 799 0 4", "button 400 299 6", "button 400 299 4",
                                        "button 5 593 0", "destroyed"}));
}

TEST_F(host_fixture, a_button_changes_at_most_once_between_frames_and_later_events_wait_behind_it)
{
    // Two quick left clicks, a right press among them and a key between the clicks, all queued
    // before the second frame: each left change after the first waits for a frame of its own,
    // the events behind it keep their order, and the right button (changed once) never waits.
    const std::vector<std::string> expected{
        "frame 1",
        "button 10 589 1", "button 20 579 5",                  // left down, right down
        "frame 2",
        "button 10 589 4", "key_down " + std::to_string('A'),  // left up, then the key
        "frame 3",
        "button 10 589 5",                                     // left down again
        "frame 4",
        "button 10 589 4", "button 20 579 0",                  // left up, right up
        "destroyed"};
    for (const bool keep_drawing : {false, true}) {
        SCOPED_TRACE(keep_drawing ? "frames back to back" : "frames after input");
        // The fixture's log is shared by both runs, so it is emptied before each one.
        calls.clear();
        run([&](recording_app& app, int frame) {
            app.calls.push_back("frame " + std::to_string(frame));
            if (frame == 1) {
                push_button(true, SDL_BUTTON_LEFT, 10, 10);
                push_button(true, SDL_BUTTON_RIGHT, 20, 20);
                push_button(false, SDL_BUTTON_LEFT, 10, 10);
                push_key(true, SDLK_a);
                push_button(true, SDL_BUTTON_LEFT, 10, 10);
                push_button(false, SDL_BUTTON_LEFT, 10, 10);
                push_button(false, SDL_BUTTON_RIGHT, 20, 20);
                push_close(app);
            }
            return keep_drawing;
        });
        EXPECT_EQ(input_calls(calls), expected);
    }
}

TEST_F(host_fixture, auto_repeat_reaches_the_application_only_for_system_keys)
{
    run([](recording_app& app, int frame) {
        if (frame == 1) {
            push_key(true, SDLK_a);
            push_key(true, SDLK_a, KMOD_NONE, true);  // held: repeats are filtered
            push_key(true, SDLK_a, KMOD_NONE, true);
            push_key(false, SDLK_a);
            push_key(true, SDLK_RSHIFT);
            push_key(false, SDLK_LSHIFT, KMOD_NONE);
            push_key(true, SDLK_RCTRL);
            push_key(true, SDLK_LALT, KMOD_LALT);
            push_key(true, SDLK_LALT, KMOD_LALT, true);  // Alt held: repeats pass
            push_key(true, SDLK_7, KMOD_RALT, true);
            push_key(true, SDLK_F10, KMOD_NONE, true);  // F10 is a system key
            push_key(true, SDLK_UP, KMOD_NONE, true);
            push_key(true, SDLK_PRINTSCREEN);  // no code: not passed on
            push_close(app);
        }
        return false;
    });
    const std::string a = std::to_string('A');
    // Both Shifts arrive as 16, right Ctrl as 17 and left Alt as 18. Repeats pass with Alt held
    // (18 twice, and the 7 with right Alt) and for F10, but not for A or the arrow key; Print
    // Screen has no code, so it never shows.
    EXPECT_EQ(input_calls(calls),
              (std::vector<std::string>{
                  "key_down " + a, "key_up " + a, "key_down 16", "key_up 16", "key_down 17",
                  "key_down 18", "key_down 18", "key_down " + std::to_string('7'),
                  "key_down " + std::to_string(vk::f10), "destroyed"}));
}

TEST_F(host_fixture, alt_f4_closes_the_window_without_a_window_manager)
{
    run([](recording_app&, int frame) {
        if (frame == 1) {
            push_key(true, SDLK_F4, KMOD_LALT);
            push_key(true, SDLK_b);  // after the close: never seen
        }
        return false;
    });
    // Neither the F4 press nor the B queued after it reaches the app: the close comes first and
    // nothing later is delivered.
    EXPECT_EQ(input_calls(calls), (std::vector<std::string>{"destroyed"}));
}

TEST_F(host_fixture, wheel_adds_120_per_notch_to_the_counter_wrapping)
{
    std::vector<int> seen;
    run([&](recording_app& app, int frame) {
        // The counter is read at the start of each frame, before that frame's pushes, so frame 1
        // sees 0 and each later frame sees the previous frame's events.
        seen.push_back(app.wheel_delta);
        if (frame == 1) {
            push_wheel(1);
            push_wheel(-3);
            push_wheel(1, true);  // flipped: a notch the other way
        } else if (frame == 2) {
            app.wheel_delta = 32760;
            push_wheel(1);
        } else {
            push_close(app);
        }
        return false;
    });
    // Frame 2 sees 120 - 360 - 120 = -360; frame 3 sees 32760 + 120 = 32880, which wraps to 32880
    // - 65536 = -32656, as a 16-bit signed counter would.
    EXPECT_EQ(seen, (std::vector<int>{0, 120 - 360 - 120, 32760 + 120 - 65536}));
}

TEST_F(host_fixture, one_drop_of_files_is_one_call_with_every_path_in_order)
{
    struct drop {
        std::vector<std::string> paths;
        bool copy;
    };
    std::vector<drop> drops;
    run([&](recording_app& app, int frame) {
        if (frame == 1) {
            wnd_system::allow_drop_target(app.window, [&](std::unique_ptr<std::string[]> paths,
                                                          unsigned count, bool copy) {
                // The callback owns the array of `count` paths and copies them out before it is
                // released.
                drops.push_back({std::vector<std::string>(paths.get(), paths.get() + count), copy});
            });
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPFILE, "/tmp/first model.obj");
            push_drop(SDL_DROPFILE, "/tmp/zweites Modell \xc3\xa4.fbx");
            push_drop(SDL_DROPFILE, "/tmp/third.lwo");
            push_drop(SDL_DROPCOMPLETE);
            // Text, a link, or nothing at all: no call.
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPTEXT, "https://example.org/model.obj");
            push_drop(SDL_DROPCOMPLETE);
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPCOMPLETE);
        } else if (frame == 2) {
            wnd_system::revoke_drop_target(app.window);
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPFILE, "/tmp/after.obj");
            push_drop(SDL_DROPCOMPLETE);
            push_close(app);
        }
        return false;
    });
    // Only the first drop makes a call: the text-only and empty drops give none, and the drop
    // after revoke_drop_target in frame 2 is not delivered.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].paths, (std::vector<std::string>{"/tmp/first model.obj",
                                                        "/tmp/zweites Modell \xc3\xa4.fbx",
                                                        "/tmp/third.lwo"}));
    EXPECT_FALSE(drops[0].copy) << "Ctrl is not held";
}

TEST_F(host_fixture, ctrl_held_at_the_drop_is_read_from_the_pointer_state)
{
    std::vector<bool> copies;
    run([&](recording_app& app, int frame) {
        if (frame == 1) {
            wnd_system::allow_drop_target(app.window, [&](std::unique_ptr<std::string[]>, unsigned,
                                                          bool copy) { copies.push_back(copy); });
            // Ctrl pressed on the display by another client: SDL's own key state never hears of it.
            EXPECT_EQ(display->run({"xdotool", "keydown", "Control_L"}).exit_code, 0);
            // The drop is queued after xdotool's key press has returned, so the pointer state read
            // at the drop shows Ctrl down; frame 2 releases Ctrl the same way before its own drop.
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPFILE, "/tmp/with ctrl.obj");
            push_drop(SDL_DROPCOMPLETE);
        } else if (frame == 2) {
            EXPECT_EQ(display->run({"xdotool", "keyup", "Control_L"}).exit_code, 0);
            push_drop(SDL_DROPBEGIN);
            push_drop(SDL_DROPFILE, "/tmp/without.obj");
            push_drop(SDL_DROPCOMPLETE);
        } else {
            push_close(app);
        }
        return false;
    });
    EXPECT_EQ(copies, (std::vector<bool>{true, false}));
}

TEST_F(host_fixture, a_drop_target_needs_the_host_window)
{
    run([](recording_app& app, int frame) {
        // The address of a local int is not a window of the host's, so allow_drop_target must
        // throw; its message is compared exactly.
        int not_a_window = frame;
        try {
            wnd_system::allow_drop_target(reinterpret_cast<wnd_system::window_handle>(&not_a_window),
                                          [](std::unique_ptr<std::string[]>, unsigned, bool) {});
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "RegisterDragDrop failed in wnd_system::allow_drop_target");
        }
        push_close(app);
        return false;
    });
}

TEST_F(host_fixture, sigterm_closes_through_the_close_path_and_the_settings_are_written)
{
    struct sigaction current{};
    placement = {120, 80, 920, 680, false};
    const int result = run([&](recording_app& app, int frame) {
        if (frame == 1) {
            // Under the default action SIGTERM would end the test process, so the host's handler
            // is checked first; without one the script closes the window normally and only reports
            // the failure.
            EXPECT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
            if (current.sa_handler == SIG_DFL) {
                ADD_FAILURE() << "SIGTERM is not handled: it would end the test";
                push_close(app);
                return false;
            }
            // Moving the window away from the given placement lets the rectangle stored on close
            // be told apart from the one given.
            SDL_SetWindowPosition(sdl_window(app), 200, 120);
            std::raise(SIGTERM);
        }
        return false;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls.back(), "destroyed");
    // The signal goes through the same close path as a close event, so the app is destroyed
    // exactly once, as the last call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroyed"), 1);

    // The entry point then writes config.info from the view and the placement the close stored.
    test_support::temp_dir folder;
    boost::property_tree::ptree tree;
    wnd_system::write_view_parameters(view, tree);
    wnd_system::write_window_placement(placement, tree);
    boost::property_tree::write_info(folder.file("config.info"), tree);
    boost::property_tree::ptree read;
    boost::property_tree::read_info(folder.file("config.info"), read);
    EXPECT_EQ(read.get<int>("window.left"), 200);
    EXPECT_EQ(read.get<int>("window.top"), 120);
    // The close stores the moved position and keeps the 800 x 600 size: right = 200 + 800 = 1000
    // and bottom = 120 + 600 = 720.
    EXPECT_EQ(read.get<int>("window.right"), 1000);
    EXPECT_EQ(read.get<int>("window.bottom"), 720);
    EXPECT_EQ(read.get<bool>("window.maximized"), false);
}

int failing_wait(void*, int)
{
    return -1;
}

TEST_F(host_fixture, a_failing_event_wait_is_logged_and_closes_instead_of_spinning)
{
    test_support::log_capture log;
    // The hook is restored after run so that later tests wait for events normally.
    const auto saved = wnd_system::detail::event_wait;
    wnd_system::detail::event_wait = &failing_wait;
    const auto start = clock_type::now();
    const int result = run([](recording_app&, int) { return false; });
    wnd_system::detail::event_wait = saved;
    EXPECT_EQ(result, 0);
    // Ten seconds is a generous bound: a loop that kept retrying the failing wait would never
    // return.
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(calls.back(), "destroyed");
    EXPECT_NE(log.text().find("waiting for window events failed"), std::string::npos) << log.text();
}

TEST_F(host_fixture, frames_run_back_to_back_only_while_asked_and_never_while_minimised)
{
    std::vector<clock_type::time_point> frame_times;
    std::thread later;
    run([&](recording_app& app, int frame) {
        frame_times.push_back(clock_type::now());
        if (frame == 5) {
            // The last frame asked for nothing more: the loop sleeps until an event comes.
            push_window_event(app, SDL_WINDOWEVENT_MINIMIZED);
            push_motion(3, 4);
            // The restore comes from another thread 300 ms later, while the loop waits with the
            // window minimised; the thread is joined after run returns.
            later = std::thread([&app] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                push_window_event(app, SDL_WINDOWEVENT_RESTORED);
            });
            return false;
        }
        if (frame == 6) {
            push_close(app);
            return false;
        }
        // Frames 1 to 4 ask for another frame, so they run back to back with no event to wake the
        // loop.
        return true;
    });
    later.join();
    // Frames 2 to 5 came with no event to wake the loop; then it slept until the restore.
    ASSERT_EQ(frame_times.size(), 6u) << "no frame while minimised";
    // Six frames and a gap of at least 290 ms (a little under the 300 ms sleep, to allow for timer
    // granularity) show that the motion pushed while minimised woke no frame.
    EXPECT_GE(frame_times[5] - frame_times[4], std::chrono::milliseconds(290));
    const auto minimised = std::find(calls.begin(), calls.end(), "resize 0 0");
    ASSERT_NE(minimised, calls.end());
    // The minimise is logged as a resize to 0 x 0, and the motion at (3, 4) still arrives after it
    // as 3 595, since 599 - 4 = 595, with no buttons held.
    EXPECT_NE(std::find(minimised, calls.end(), "move 3 595 0"), calls.end()) << "input still arrives";
    EXPECT_NE(std::find(minimised, calls.end(), "resize 800 600"), calls.end())
        << "restoring sizes it again";
}

TEST_F(host_fixture, the_window_opens_at_the_placement_with_its_minimum_size)
{
    int x = 0, y = 0, w = 0, h = 0, min_w = 0, min_h = 0;
    run([&](recording_app& app, int) {
        SDL_GetWindowPosition(sdl_window(app), &x, &y);
        SDL_GetWindowSize(sdl_window(app), &w, &h);
        SDL_GetWindowMinimumSize(sdl_window(app), &min_w, &min_h);
        push_close(app);
        return false;
    });
    EXPECT_EQ(calls[0], "constructed");
    // The first resize comes straight after construction, at the view's 800 x 600.
    EXPECT_EQ(calls[1], "resize 800 600");
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // 640 x 420 is the minimum size the host sets on the window.
    EXPECT_EQ(min_w, 640);
    EXPECT_EQ(min_h, 420);
    // With no move before the close, the stored placement stays as given.
    EXPECT_EQ(placement.left, 100);
    EXPECT_EQ(placement.bottom, 650);
}

TEST_F(host_fixture, without_a_placement_the_window_is_centred)
{
    view = {700, 500, false, false, false};
    wnd_system::screen_size screen{0, 0};
    int x = 0, y = 0;
    run([&](recording_app& app, int) {
        screen = wnd_system::desktop_size();  // as the host's own display connection reports it
        SDL_GetWindowPosition(sdl_window(app), &x, &y);
        push_close(app);
        return false;
    }, false);
    // The window takes half the spare space on each side: on a 1024 x 768 screen a 700 x 500
    // window sits at (162, 134).
    EXPECT_EQ(x, (screen.width - 700) / 2);
    EXPECT_EQ(y, (screen.height - 500) / 2);
}

TEST_F(host_fixture, full_screen_covers_the_desktop)
{
    view = {640, 480, false, true, false};
    // The window manager's answer may come after the first frame: wait for it.
    const auto start = clock_type::now();
    wnd_system::screen_size screen{0, 0};
    run([&](recording_app& app, int) {
        screen = wnd_system::desktop_size();  // as the host's own display connection reports it
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl_window(app), &w, &h);
        // Frames keep coming while the window is smaller than the screen, each after a 5 ms sleep;
        // the 20 s limit ends the test if the window manager never answers.
        if ((w == screen.width && h == screen.height) || clock_type::now() - start > std::chrono::seconds(20)) {
            push_close(app);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    });
    std::string last_resize;
    for (const std::string& call : calls)
        if (call.rfind("resize", 0) == 0)
            last_resize = call;
    // The app must also have been told the full-screen size: its last logged resize is the
    // screen's.
    EXPECT_EQ(last_resize, "resize " + std::to_string(screen.width) + " " + std::to_string(screen.height));
    // The placement kept is the normal window's it was given, not the full-screen rectangle.
    EXPECT_EQ(placement.left, 100);
    EXPECT_EQ(placement.top, 50);
    EXPECT_EQ(placement.right, 900);
    EXPECT_EQ(placement.bottom, 650);
    EXPECT_FALSE(placement.maximized);
}

TEST_F(host_fixture, a_display_mode_the_screen_lacks_does_not_stop_the_start)
{
    test_support::log_capture log;
    view = {16384, 16384, false, true, true};
    bool mode_offered = true;
    int w = 0, h = 0;
    run([&](recording_app& app, int) {
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, 16384, 16384, 0, nullptr}, closest{};
        // Whether SDL offers any mode near 16384 x 16384 on display 0 decides whether the log must
        // mention the missing mode.
        mode_offered = SDL_GetClosestDisplayMode(0, &wanted, &closest) != nullptr;
        SDL_GetWindowSize(sdl_window(app), &w, &h);
        push_close(app);
        return false;
    });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "constructed");
    EXPECT_EQ(calls.back(), "destroyed");
    // A positive size shows that the window opened even though the requested mode could not be
    // met.
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // When the screen has no such mode the start says so and goes on at the desktop's mode.
    EXPECT_EQ(log.text().find("no display mode near 16384 x 16384") != std::string::npos, !mode_offered)
        << log.text();
}

}  // namespace
