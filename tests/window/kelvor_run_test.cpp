// The real kelvor driven from outside on an X server of its own: start with a model, the title,
// the picture of the 3D view, turning it, the open dialog, the UV view, clicks that select,
// closing that writes config.info, and a start that fails.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::rgb_image;
using test_support::temp_dir;
using test_support::x_server;

const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";

using rgb = std::array<std::uint8_t, 3>;
const rgb white{255, 255, 255};

// The part of an 800 x 600 picture where the view shows alone: the toolbar, the buttons in the
// corners and the side panel on the right lie outside it. It is symmetric about the window's
// centre, so a centred model keeps its centre in it.
constexpr unsigned view_x0 = 250, view_x1 = 550, view_y0 = 68, view_y1 = 532;

// Pixels of the view's part that are not the white background.
std::size_t model_pixels(const rgb_image& image)
{
    std::size_t n = 0;
    for (unsigned y = view_y0; y < std::min(view_y1, image.height); ++y)
        for (unsigned x = view_x0; x < std::min(view_x1, image.width); ++x)
            n += image.at(x, y) != white;
    return n;
}

// The centre of the model's pixels in the view's part.
std::pair<double, double> model_centre(const rgb_image& image)
{
    double sx = 0, sy = 0, n = 0;
    for (unsigned y = view_y0; y < std::min(view_y1, image.height); ++y)
        for (unsigned x = view_x0; x < std::min(view_x1, image.width); ++x)
            if (image.at(x, y) != white) {
                sx += x;
                sy += y;
                ++n;
            }
    return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
}

// Keeps the pictures of a test for a person to look at (kept_pictures.hpp).
void keep(const rgb_image& image, const std::string& name)
{
    test_support::keep_picture(image, "kelvor_run_" + name + ".png");
}

class kelvor_run : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(x.display.empty()) << "Xvfb did not start"; }

    // Waits until a started program shows `title`, has drawn a frame (the background's white in
    // the corner) and, when given, has written `log_text` into its log.
    void started(app_run& run, const std::string& title, const std::string& log_text = "")
    {
        ASSERT_NE(run.window(), 0u) << run.log();
        // Idle, the program draws nothing until input comes: the pointer moving over the window.
        ASSERT_TRUE(test_support::wait_until([&] {
            run.nudge();
            return run.title() == title && (log_text.empty() || run.log().find(log_text) != std::string::npos) &&
                   run.grab().at(790, 590) == white;
        })) << run.title() << "\n" << run.log();
    }

    x_server x;
    temp_dir home;
};

TEST_F(kelvor_run, a_model_on_the_command_line_shows_centred_and_a_left_drag_turns_it)
{
    app_run run(x, home.path(), {sample});
    started(run, "Kelvor 3.0.54", "INFO: loaded in ");
    const std::string log = run.log();
    EXPECT_NE(log.find("INFO: arg: " + sample + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: loading " + sample + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" ms\n"), std::string::npos) << log;

    rgb_image before;
    ASSERT_TRUE(test_support::wait_until([&] {
        before = run.grab();
        return model_pixels(before) > 1000;
    })) << "no model in the picture";
    keep(before, "start");
    EXPECT_EQ(before.width, 800u);
    EXPECT_EQ(before.height, 600u);
    // Centred: the model's pixels balance around the middle; the corners are background.
    const auto [cx, cy] = model_centre(before);
    EXPECT_NEAR(cx, 400, 80);
    EXPECT_NEAR(cy, 300, 80);
    EXPECT_EQ(before.at(2, 2), white);
    EXPECT_EQ(before.at(797, 597), white);
    EXPECT_NE(before.at(400, 300), white);

    run.drag(300, 300, 420, 300);
    rgb_image after;
    ASSERT_TRUE(test_support::wait_until([&] {
        after = run.grab();
        return after.rgb != before.rgb;
    })) << "the drag changed nothing";
    keep(after, "turned");
    const auto [tx, ty] = model_centre(after);
    EXPECT_NEAR(tx, 400, 80);
    EXPECT_NEAR(ty, 300, 80);
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(kelvor_run, clicks_select_and_clear_and_the_uv_view_shows_the_islands)
{
    app_run run(x, home.path(), {sample});
    started(run, "Kelvor 3.0.54", "INFO: loaded in ");
    rgb_image plain;
    ASSERT_TRUE(test_support::wait_until([&] {
        plain = run.grab();
        return model_pixels(plain) > 1000;
    }));
    EXPECT_NE(plain.at(400, 300), white);

    // A click on the ground tints it with the selection colour (more red than blue); a click
    // on the background clears the selection (grey again).
    const auto tinted = [](const rgb& p) { return p[0] > p[2] + 40; };
    run.click(400, 300);
    rgb_image selected;
    ASSERT_TRUE(test_support::wait_until([&] {
        selected = run.grab();
        return tinted(selected.at(400, 300));
    })) << "the click tinted nothing";
    keep(selected, "selected");

    run.click(3, 3);
    ASSERT_TRUE(test_support::wait_until([&] {
        const rgb p = run.grab().at(400, 300);
        return p[0] == p[2] && p != white;
    })) << "not cleared";

    run.key("alt+2");
    rgb_image uv;
    ASSERT_TRUE(test_support::wait_until([&] {
        uv = run.grab();
        // Grey checker of the unit squares somewhere in the middle column.
        for (unsigned y = 0; y < uv.height; ++y)
            if (uv.at(400, y) == rgb{191, 191, 191})
                return true;
        return false;
    })) << "no checker";
    keep(uv, "uv");
    EXPECT_EQ(uv.at(3, 300), white);
    EXPECT_TRUE(run.close());
}

TEST_F(kelvor_run, ctrl_o_opens_the_typed_path_and_titles_the_window_with_its_name)
{
    app_run run(x, home.path(), {});
    started(run, "Kelvor 3.0.54 - Press F1 for help");
    run.key("ctrl+o");
    // The dialog is a window of its own, modal over the main window.
    unsigned long dialog = 0;
    ASSERT_TRUE(test_support::wait_until([&] {
        const std::string found = test_support::run_on_display(
            x, {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)});
        for (std::size_t start = 0; start < found.size();) {
            const std::size_t end = found.find('\n', start);
            const unsigned long w = std::stoul(found.substr(start, end - start));
            if (w != run.window())
                dialog = w;
            start = end == std::string::npos ? found.size() : end + 1;
        }
        return dialog != 0;
    })) << "no dialog";
    // A short path, typed into the dialog's location entry (Ctrl+L) and taken with Return.
    const std::string path = home.file("scene.obj");
    ASSERT_TRUE(test_support::write_file(path, test_support::read_file(sample)));
    const std::string d = std::to_string(dialog);
    test_support::run_on_display(x, {"/usr/bin/xdotool", "windowfocus", "--sync", d, "sleep", "0.5", "keydown", "ctrl",
                                     "key", "l", "keyup", "ctrl", "sleep", "0.5"});
    run.type(path);
    test_support::run_on_display(x, {"/usr/bin/xdotool", "sleep", "1", "key", "Return"});
    EXPECT_TRUE(test_support::wait_until([&] { return run.title() == "scene.obj - Kelvor 3.0.54"; }, 60))
        << run.title();
    keep(run.grab(), "opened");
    EXPECT_TRUE(run.close());
    EXPECT_NE(test_support::read_file(run.folder + "/config.info").find("fmt3d"), std::string::npos);
}

TEST_F(kelvor_run, closing_writes_config_info_with_the_view_keys)
{
    app_run run(x, home.path(), {"--log_info_off", sample});
    started(run, "Kelvor 3.0.54");
    ASSERT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
    const std::string config = test_support::read_file(run.folder + "/config.info");
    for (const char* key : {"fov", "uv_mode", "wire_mode", "obj_list", "ao_settings", "width", "height", "vsync",
                            "fullscreen", "left", "maximized"})
        EXPECT_NE(config.find(std::string("    ") + key + " "), std::string::npos) << key << "\n" << config;
    // The info lines stop after the option; the version and OS lines come before it.
    const std::string log = run.log();
    EXPECT_NE(log.find("INFO: kelvor 3.0.54 "), std::string::npos);
    EXPECT_EQ(log.find("INFO: arg:"), std::string::npos) << log;
    EXPECT_EQ(log.find("INFO: loading"), std::string::npos) << log;
}

TEST_F(kelvor_run, a_start_that_fails_reports_opens_the_log_and_leaves_config_info)
{
    // A stand-in xdg-open records what it was asked to open.
    temp_dir bin;
    const std::string record = bin.file("opened.txt");
    ASSERT_TRUE(test_support::write_file(bin.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + "\n"));
    ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0755), 0);
    const std::string folder = home.file("kelvor3");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string old_config = "view\n{\n    fov 45\n}\n";
    ASSERT_TRUE(test_support::write_file(folder + "/config.info", old_config));

    // No window can be made (SDL's dummy video driver has no OpenGL) and no message box shown
    // (no display for GTK): the report goes to standard error.
    app_run run(x, home.path(), {sample},
                {{"DISPLAY", ":999"}, {"SDL_VIDEODRIVER", "dummy"}, {"PATH", bin.path() + ":/usr/bin:/bin"}});
    EXPECT_EQ(run.wait_exit(30), 1);
    const std::string err = test_support::read_file(run.err_path);
    EXPECT_NE(err.find("tarvane engine: error"), std::string::npos) << err;
    const std::string log = run.log();
    EXPECT_NE(log.find(" !ERR: "), std::string::npos) << log;
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::exists(record); }, 10));
    EXPECT_EQ(test_support::read_file(record), folder + "/log.txt\n");
    EXPECT_EQ(test_support::read_file(folder + "/config.info"), old_config);
}

}  // namespace
