#pragma once
// Runs a piece of a test inside the first frame of a host window on a display of the test's own,
// then closes the window.

#include "support/recording_app.hpp"
#include "support/x_session.hpp"

#include "wnd_system/app.hpp"

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct host_frame_fixture {
    // Puts this process on a new Xvfb display: GTK and SDL open it on first use.
    host_frame_fixture() : display(false) { setenv("DISPLAY", display.display().c_str(), 1); }

    // Shows an 800 x 600 host window and runs `action` in its first frame.
    void run_in_first_frame(const std::function<void(recording_app&)>& action)
    {
        wnd_system::view_parameters view{800, 600, false, false, false};
        wnd_system::application<recording_app> host(
            recording_args{&calls,
                           [&](recording_app& app, int frame) {
                               if (frame == 1) {
                                   action(app);
                                   SDL_Event close{};
                                   close.type = SDL_WINDOWEVENT;
                                   close.window.windowID =
                                       SDL_GetWindowID(reinterpret_cast<SDL_Window*>(app.window));
                                   close.window.event = SDL_WINDOWEVENT_CLOSE;
                                   SDL_PushEvent(&close);
                               }
                               return false;
                           }},
            view, nullptr);
        host.run();
    }

    x_session display;
    std::vector<std::string> calls;
};

}  // namespace test_support
