#pragma once
// An application type for the host that records every call it receives as a line of text, and
// runs a script (a function of the frame number) inside each frame.

#include "wnd_system/app.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct recording_app;

// What the host hands to the recording application: where to record, and the frame script
// (returns whether the next frame is drawn without waiting; empty: draw nothing more).
struct recording_args {
    std::vector<std::string>* calls;
    std::function<bool(recording_app&, int frame)> script;
};

struct recording_app {
    recording_app(wnd_system::window_handle window, recording_args args)
        : window(window), calls(*args.calls), script(std::move(args.script))
    {
        calls.push_back("constructed");
    }
    ~recording_app() { calls.push_back("destroyed"); }

    void resize(unsigned width, unsigned height)
    {
        calls.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
    }
    bool update()
    {
        ++frames;
        return script ? script(*this, frames) : false;
    }
    void on_key_down(unsigned key) { calls.push_back("key_down " + std::to_string(key)); }
    void on_key_up(unsigned key) { calls.push_back("key_up " + std::to_string(key)); }
    void on_mouse_move(std::int16_t x, std::int16_t y, unsigned buttons)
    {
        calls.push_back("move " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(buttons));
    }
    void on_mouse_button(std::int16_t x, std::int16_t y, unsigned buttons)
    {
        calls.push_back("button " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(buttons));
    }

    wnd_system::window_handle window;
    std::vector<std::string>& calls;
    std::function<bool(recording_app&, int)> script;
    std::int16_t wheel_delta = 0;
    int frames = 0;
};

}  // namespace test_support
