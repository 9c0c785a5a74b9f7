// Start-up benchmark: time from starting kelvor to its first drawn frame (the window's picture
// turns from unpainted to the background, or shows the model), with the GL program cache cold
// (a fresh per-user folder) and warm (the same folder again). Runs the real program on an Xvfb
// server of its own.
//
// bench_startup [runs]   warm runs after the cold one (default 3); each line is one run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/app_driver.hpp"
#include "support/temp_dir.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds from start to the first picture that `drawn` accepts; -1 when none came.
double start_to_frame(const test_support::x_server& x, const std::string& home, const std::vector<std::string>& args,
                      bool with_model)
{
    const auto start = clock_type::now();
    test_support::app_run run(x, home, args);
    if (!run.window())
        return -1;
    const bool drawn = test_support::wait_until(
        [&] {
            const test_support::rgb_image image = run.grab();
            if (!image.width)
                return false;
            // Unpainted, the window shows black; the background is white, the model grey.
            const auto c = image.at(image.width / 2, image.height / 2);
            const bool white = c[0] == 255 && c[1] == 255 && c[2] == 255;
            const bool black = c[0] == 0 && c[1] == 0 && c[2] == 0;
            return with_model ? !white && !black : white;
        },
        60);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    run.close();
    return drawn ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    test_support::x_server x;
    if (x.display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string model = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
    std::printf("start to first frame in ms (polled through xwd, about 30 ms resolution)\n");
    for (bool with_model : {false, true}) {
        test_support::temp_dir home;
        const std::vector<std::string> args = with_model ? std::vector<std::string>{model} : std::vector<std::string>{};
        const char* what = with_model ? "sample model" : "empty";
        std::printf("%-13s cold  %8.0f\n", what, start_to_frame(x, home.path(), args, with_model));
        for (int i = 0; i < runs; ++i)
            std::printf("%-13s warm  %8.0f\n", what, start_to_frame(x, home.path(), args, with_model));
        std::fflush(stdout);
    }
    return 0;
}
