// Start-up benchmark: time from starting kelvor to its first drawn frame (the window's picture
// turns from unpainted to the background, or shows the model), with the GL program cache cold
// (a fresh per-user folder) and warm (the same folder again). Then, for a model given on the
// command line, the time to its first frame and to the end of its bake ("baked in" in the log),
// against a kelvorbatch run on the same model with the same settings (the defaults of both: 512 x
// 512 textures for objects with UVs, per-vertex AO for the others, level 15, no anti-aliasing,
// the whole sphere). Runs the real programs on an Xvfb server of its own.
//
// bench_startup [runs] [model]   warm runs after the cold one (default 3; also the number of bake
//                                runs); the model defaults to the shipped sample scene.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/app_driver.hpp"
#include "support/process.hpp"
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

// Milliseconds from start to the first frame showing the model and to "baked in" in the log;
// -1 for what did not come. `bake_line` gets the log's own "baked in" line.
void start_to_baked(const test_support::x_server& x, const std::string& home, const std::string& model,
                    double& first_ms, double& baked_ms, std::string& bake_line)
{
    first_ms = baked_ms = -1;
    const auto start = clock_type::now();
    test_support::app_run run(x, home, {model});
    if (!run.window())
        return;
    const auto since = [&] { return std::chrono::duration<double, std::milli>(clock_type::now() - start).count(); };
    if (test_support::wait_until(
            [&] {
                const test_support::rgb_image image = run.grab();
                if (!image.width)
                    return false;
                const auto c = image.at(image.width / 2, image.height / 2);
                return !(c[0] == 255 && c[1] == 255 && c[2] == 255) && !(c[0] == 0 && c[1] == 0 && c[2] == 0);
            },
            60))
        first_ms = since();
    std::string log;
    if (test_support::wait_until(
            [&] {
                log = run.log();
                return log.find("INFO: baked in ") != std::string::npos;
            },
            1800)) {
        baked_ms = since();
        const std::size_t at = log.find("baked in ");
        bake_line = log.substr(at, log.find('\n', at) - at);
    }
    run.close();
}

// Milliseconds of a whole kelvorbatch run baking the model into a fresh folder; -1 on failure.
double batch_run(const std::string& home, const std::string& model)
{
    test_support::temp_dir out;
    const auto start = clock_type::now();
    const test_support::process_result r = test_support::run_process(
        {KELVORBATCH_PATH, "-i", model, "-o", out.file("model.obj")}, {{"XDG_CONFIG_HOME", home}}, "/dev/null", 1800);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    return r.exit_code == 0 ? ms : -1;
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
    const std::string model =
        argc > 2 ? std::string(argv[2]) : std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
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

    std::printf("\n%s: kelvor from start to first frame and to \"baked in\", against kelvorbatch (ms)\n",
                model.c_str());
    test_support::temp_dir home;
    for (int i = 0; i < runs; ++i) {
        double first = -1, baked = -1;
        std::string line;
        start_to_baked(x, home.path(), model, first, baked, line);
        std::printf("kelvor      run %d  first frame %8.0f  baked %8.0f  (%s)\n", i + 1, first, baked, line.c_str());
        std::fflush(stdout);
    }
    for (int i = 0; i < runs; ++i) {
        std::printf("kelvorbatch run %d  whole run %8.0f\n", i + 1, batch_run(home.path(), model));
        std::fflush(stdout);
    }
    return 0;
}
