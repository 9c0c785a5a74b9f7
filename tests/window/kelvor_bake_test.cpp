// The real kelvor bakes a model given on the command line by itself, frame by frame: the progress
// dials show while it bakes, "baked in" reaches the log, and the view shows the AO afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/scene_models.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::rgb_image;

// Pixels of the dials' green (the wedge colour over the background) around the dial centre, 40
// pixels above the bottom edge in the middle.
std::size_t dial_pixels(const rgb_image& image)
{
    std::size_t n = 0;
    const unsigned cx = image.width / 2, cy = image.height - 40;
    for (unsigned y = cy - 32; y < cy + 32; ++y)
        for (unsigned x = cx - 32; x < cx + 32; ++x) {
            const auto p = image.at(x, y);
            n += p[1] > p[0] + 60 && p[1] > p[2] + 30;
        }
    return n;
}

// Whether the dial region looks like the dials: their green only inside the outer dial's disc
// (radius 32 around the centre), everything else the untouched grey of the view, and no more than
// a few pixels of other colours (the fading leading edges). Stripes of other colours, or green
// outside the disc, are not the dials.
::testing::AssertionResult looks_like_dials(const rgb_image& image)
{
    const int cx = int(image.width / 2), cy = int(image.height) - 40;
    std::size_t green = 0, outside = 0, other = 0;
    for (int y = cy - 40; y < cy + 40; ++y)
        for (int x = cx - 40; x < cx + 40; ++x) {
            const auto p = image.at(unsigned(x), unsigned(y));
            const int r = p[0], g = p[1], b = p[2];
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (g > r + 60 && g > b + 30) {
                ++green;
                outside += dx * dx + dy * dy > 33.0 * 33.0;
            } else if (std::abs(r - g) > 3 || std::abs(g - b) > 3) {
                ++other;
            }
        }
    if (green > 50 && outside == 0 && other * 8 <= green)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << green << " dial-green pixels (" << outside << " outside the dial), "
                                         << other << " of other colours";
}

TEST(kelvor_bake, a_model_bakes_by_itself_with_the_dials_showing)
{
    test_support::x_server x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    test_support::temp_dir home, work;
    ::mkdir(home.file("kelvor3").c_str(), 0755);
    ASSERT_TRUE(test_support::write_file(home.file("kelvor3/config.info"), "other\n{\n    auto_update false\n}\n"));
    const std::string model = work.file("floor_and_box.obj");
    ASSERT_TRUE(test_support::write_file(model, test_support::floor_and_box_obj()));

    app_run run(x, home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    // Dials checked for their shape once their arcs are long enough to tell it: a sliver at the start
    // of a phase is mostly its fading leading edge.
    const std::size_t long_arc = 100;
    rgb_image baking;
    ASSERT_TRUE(test_support::wait_until([&] {
        baking = run.grab();
        return dial_pixels(baking) > long_arc;
    }, 120)) << "no progress dials while baking\n" << run.log();
    test_support::keep_picture(baking, "kelvor_bake_dials.png");
    EXPECT_TRUE(looks_like_dials(baking));
    // A few more frames of the bake, its later objects and phases among them.
    for (int i = 0; i < 5; ++i) {
        const rgb_image later = run.grab();
        if (dial_pixels(later) > long_arc) {
            EXPECT_TRUE(looks_like_dials(later)) << "grab " << i;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    ASSERT_TRUE(test_support::wait_until([&] { return run.log().find("INFO: baked in ") != std::string::npos; }, 400))
        << run.log();
    // Idle after the bake: one more frame (the pointer's move) draws the view with the AO and no dials.
    rgb_image baked;
    ASSERT_TRUE(test_support::wait_until([&] {
        run.nudge();
        baked = run.grab();
        return dial_pixels(baked) == 0;
    })) << "the dials stay after the bake";
    test_support::keep_picture(baked, "kelvor_bake_done.png");
    EXPECT_NE(baked.rgb, baking.rgb);
    EXPECT_EQ(run.log().find("Failed to create ostrel"), std::string::npos) << run.log();
    EXPECT_TRUE(run.close());
}

} // namespace
