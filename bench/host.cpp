// The application host's responsiveness: how long an event takes to reach a frame while the
// host sleeps idle, and how often the idle host wakes up. Run under an X display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_host
//
// Both are measured without GTK and with GTK running beside SDL (as once a dialog was opened or
// an image copied to the clipboard). Events are pushed from another thread.

#include "wnd_system/app.hpp"
#include "wnd_system/clipboard.hpp"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

std::atomic<long long> pushed_at{0};  // steady-clock nanoseconds of the last pushed event

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

struct bench_args {
    bool with_gtk;
    int samples;
    std::vector<double>* latencies_us;
};

struct bench_app {
    bench_app(wnd_system::window_handle, bench_args args) : args(args) {}
    void resize(unsigned, unsigned) {}
    bool update()
    {
        const long long at = pushed_at.exchange(0);
        if (at)
            args.latencies_us->push_back(double(now_ns() - at) / 1000.0);
        if (++frames == 1 && args.with_gtk) {
            const unsigned char grey[4] = {0, 64, 128, 255};
            wnd_system::copy_image_to_clipboard(2, 2, grey);
        }
        return false;
    }
    void on_key_down(unsigned) {}
    void on_key_up(unsigned) {}
    void on_mouse_move(std::int16_t, std::int16_t, unsigned) {}
    void on_mouse_button(std::int16_t, std::int16_t, unsigned) {}

    bench_args args;
    int frames = 0;
    std::int16_t wheel_delta = 0;
};

// Voluntary context switches of the main thread (the host's): each is one sleep it woke from.
long long voluntary_switches()
{
    std::ifstream status("/proc/self/task/" + std::to_string(getpid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(24));
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void measure(bool with_gtk)
{
    const int samples = 200;
    const int idle_seconds = 5;
    std::vector<double> latencies;
    wnd_system::view_parameters view{800, 600, false, false, false};
    wnd_system::window_placement placement{100, 100, 900, 700, false};
    wnd_system::application<bench_app> host(bench_args{with_gtk, samples, &latencies}, view, &placement);

    long long idle_switches = 0;
    std::thread driver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // start and first frames
        // Idle wake-ups of the host's thread over 5 s.
        const long long before = voluntary_switches();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        idle_switches = voluntary_switches() - before;
        for (int i = 0; i < samples; ++i) {
            SDL_Event event{};
            event.type = SDL_USEREVENT;
            pushed_at.store(now_ns());
            SDL_PushEvent(&event);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    host.run();
    driver.join();
    std::printf("%-22s event to frame: median %8.1f us, p99 %8.1f us (%zu samples); idle wake-ups %.1f per second\n",
                with_gtk ? "with GTK running" : "SDL only", percentile(latencies, 0.5),
                percentile(latencies, 0.99), latencies.size(), double(idle_switches) / idle_seconds);
}

}  // namespace

int main()
{
    measure(false);
    measure(true);
    return 0;
}
