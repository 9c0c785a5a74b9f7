#pragma once
// Drives the real kelvor from outside, as a person would: its own X server (Xvfb), its own
// per-user folder, input through xdotool (XTEST), the window title and picture read back.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace test_support {

// An Xvfb server of its own on a free display number, stopped on destruction.
struct x_server {
    x_server(unsigned width = 1000, unsigned height = 700);
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    std::string display;  // ":N"; empty when the server did not start
    int pid = -1;
};

// An RGB picture, rows from the top.
struct rgb_image {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    std::array<std::uint8_t, 3> at(unsigned x, unsigned y) const
    {
        const std::size_t i = (std::size_t(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Writes it as a PNG; false when it cannot.
    bool save_png(const std::string& path) const;
};

// Runs a tool on the server's display; returns its standard output (empty on failure).
std::string run_on_display(const x_server& x, const std::vector<std::string>& args, int* exit_code = nullptr);

// Any window of the server (a dialog, say) as a picture; empty when it cannot be read.
rgb_image grab_window(const x_server& x, unsigned long id);

// Polls `done` every 50 ms until it holds or `seconds` have passed; returns whether it held.
bool wait_until(const std::function<bool()>& done, double seconds = 20);

// One run of kelvor on its own server, with its per-user folder under `config_home`. A non-zero
// `max_file_bytes` is its file-size limit (RLIMIT_FSIZE, as "ulimit -f" sets it), with SIGXFSZ
// at its default action as a shell leaves it.
struct app_run {
    app_run(const x_server& x, const std::string& config_home, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {}, unsigned long max_file_bytes = 0);
    // Kills the program when it still runs.
    ~app_run();
    app_run(const app_run&) = delete;
    app_run& operator=(const app_run&) = delete;

    // The program's main window (waits for it to be mapped); 0 when none appeared in time.
    unsigned long window();
    std::string title();
    // The window's client area as a picture.
    rgb_image grab();
    // A click at client pixel (x, y) counted from the top-left: press, a pause of more than one
    // frame, release. modifiers like "ctrl" are held around it.
    void click(int x, int y, const std::string& modifiers = "");
    // A left drag from (x0, y0) to (x1, y1) in steps.
    void drag(int x0, int y0, int x1, int y1, int button = 1);
    // Key combination like "ctrl+o", with the pointer in the window so that it has the focus.
    void key(const std::string& keys);
    // Moves the pointer one pixel inside the window's top-left corner: an input event, after which
    // the program draws a frame (it draws none while nothing happens).
    void nudge();
    // Types text into the window that has the keyboard focus.
    void type(const std::string& text);
    // Closes the window as the window manager would (WM_DELETE_WINDOW) and waits for the exit.
    bool close(double seconds = 20);
    // Waits for the program to end; its exit code or -1.
    int wait_exit(double seconds = 20);
    bool running();

    std::string log() const;  // log.txt of its per-user folder
    std::string folder;       // the per-user folder
    std::string out_path, err_path;
    const x_server& server;
    int pid = -1;
    int exit_code = -1;
    unsigned long main_window = 0;
};

// Path of the built kelvor.
std::string kelvor_path();

}  // namespace test_support
