// The real kelvor bakes a model given on the command line by itself, frame by frame: the progress
// dials show while it bakes, "baked in" reaches the log, and the view shows the AO afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/app_driver.hpp"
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
    rgb_image baking;
    ASSERT_TRUE(test_support::wait_until([&] {
        baking = run.grab();
        return dial_pixels(baking) > 50;
    }, 120)) << "no progress dials while baking\n" << run.log();
    baking.save_png(std::string(KELVOR_BINARY_DIR) + "/kelvor_bake_dials.png");

    ASSERT_TRUE(test_support::wait_until([&] { return run.log().find("INFO: baked in ") != std::string::npos; }, 400))
        << run.log();
    // Idle after the bake: one more frame (the pointer's move) draws the view with the AO and no dials.
    rgb_image baked;
    ASSERT_TRUE(test_support::wait_until([&] {
        run.nudge();
        baked = run.grab();
        return dial_pixels(baked) == 0;
    })) << "the dials stay after the bake";
    baked.save_png(std::string(KELVOR_BINARY_DIR) + "/kelvor_bake_done.png");
    EXPECT_NE(baked.rgb, baking.rgb);
    EXPECT_EQ(run.log().find("Failed to create ostrel"), std::string::npos) << run.log();
    EXPECT_TRUE(run.close());
}

} // namespace
