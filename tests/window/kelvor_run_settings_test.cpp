// The settings dialog of the real kelvor, opened with the toolbar's button and answered with the
// keyboard: Cancel leaves config.info as it was, a field of view of 200 degrees is kept as 120,
// and a new image format is the one the next save writes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <string>

#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/scene_models.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::read_file;
using test_support::temp_dir;
using test_support::wait_until;
using test_support::write_file;

// Keeps a picture for a person to look at (kept_pictures.hpp).
void keep(const test_support::rgb_image& image, const std::string& name)
{
    test_support::keep_picture(image, "kelvor_run_" + name + ".png");
}

class kelvor_settings_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        ASSERT_EQ(::mkdir(home.file("kelvor3").c_str(), 0755), 0);
        ASSERT_TRUE(write_file(config_path(), "other\n{\n    auto_update false\n}\n"));
    }

    std::string config_path() const { return home.file("kelvor3/config.info"); }

    // Waits for the second frame of a run without a model.
    void started(app_run& run)
    {
        ASSERT_NE(run.window(), 0u) << run.log();
        ASSERT_TRUE(wait_until([&] {
            run.nudge();
            return run.title() == "Kelvor 3.0.54 - Press F1 for help";
        })) << run.title() << "\n" << run.log();
    }

    // Clicks the toolbar's settings button and waits for the dialog.
    unsigned long open_settings(app_run& run)
    {
        run.click(354, 34);
        return test_support::wait_for_dialog(run, "^Kelvor Settings$");
    }

    test_support::x_server x;
    temp_dir home;
};

TEST_F(kelvor_settings_run, cancel_leaves_config_info_as_it_was)
{
    {
        app_run first(x, home.path(), {});
        ASSERT_NO_FATAL_FAILURE(started(first));
        ASSERT_TRUE(first.close());
    }
    const std::string before = read_file(config_path());
    ASSERT_NE(before.find("fov"), std::string::npos) << before;

    app_run run(x, home.path(), {});
    ASSERT_NO_FATAL_FAILURE(started(run));
    const unsigned long dialog = open_settings(run);
    ASSERT_NE(dialog, 0u) << run.log();
    // Every control that the keyboard reaches first changed: image format, vertex AO format,
    // the overwrite question, the up axis and the field of view.
    test_support::run_on_display(x, {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(dialog), "sleep",
                                     "0.3", "key", "Down", "Tab", "Down", "Tab", "space", "Tab", "Up", "Tab",
                                     "sleep", "0.2", "type", "90"});
    keep(test_support::grab_window(x, dialog), "settings_changed");
    test_support::press_in(run, dialog, "Escape");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, dialog); })) << "the dialog stays";
    ASSERT_TRUE(run.close());
    EXPECT_EQ(read_file(config_path()), before);
}

TEST_F(kelvor_settings_run, a_field_of_view_of_200_degrees_is_kept_as_120)
{
    app_run run(x, home.path(), {});
    ASSERT_NO_FATAL_FAILURE(started(run));
    const unsigned long dialog = open_settings(run);
    ASSERT_NE(dialog, 0u) << run.log();
    keep(test_support::grab_window(x, dialog), "settings_dialog");
    // Tab to the field, which selects its text, type over it; Return presses OK.
    test_support::run_on_display(x, {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(dialog), "sleep",
                                     "0.3", "key", "Tab", "Tab", "Tab", "Tab", "sleep", "0.2", "type", "200"});
    test_support::press_in(run, dialog, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, dialog); })) << "the dialog stays";
    ASSERT_TRUE(run.close());
    boost::property_tree::ptree config;
    std::istringstream text(read_file(config_path()));
    boost::property_tree::read_info(text, config);
    EXPECT_NEAR(config.get("view.fov", 0.0f), 120.0f, 1e-3f) << text.str();
}

TEST_F(kelvor_settings_run, a_new_image_format_is_the_one_the_next_save_writes)
{
    temp_dir work, out;
    const std::string model = work.file("floor_and_box.obj");
    ASSERT_TRUE(write_file(model, test_support::floor_and_box_obj()));
    // Few directions for both objects, so the bake ends soon.
    ASSERT_TRUE(write_file(home.file("kelvor3/floor_and_box.obj.kelvor"), "Floor\n{\n    q 3\n}\nBox\n{\n    q 3\n}\n"));
    app_run run(x, home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    ASSERT_TRUE(wait_until([&] { return run.log().find("INFO: baked in ") != std::string::npos; }, 300)) << run.log();

    const unsigned long dialog = open_settings(run);
    ASSERT_NE(dialog, 0u) << run.log();
    // "TGA" below "PNG" in the list that has the keyboard first; Return in the field presses OK.
    test_support::run_on_display(x, {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(dialog), "sleep",
                                     "0.3", "key", "Down", "Tab", "Tab", "Tab", "Tab", "sleep", "0.2"});
    test_support::press_in(run, dialog, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, dialog); })) << "the dialog stays";

    run.key("ctrl+s");
    const unsigned long save = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(save, 0u) << "no save dialog\n" << run.log();
    test_support::choose_file(run, save, out.file("saved.obj"));
    ASSERT_TRUE(wait_until([&] { return read_file(out.file("saved.mtl")).find("map_Kd Box.tga\r\n") != std::string::npos; }, 60))
        << read_file(out.file("saved.mtl")) << run.log();
    EXPECT_TRUE(test_support::exists(out.file("Box.tga")));
    EXPECT_FALSE(test_support::exists(out.file("Box.png")));
    // The floor's per-vertex AO does not fit an OBJ in vertex colours: a box says so.
    const unsigned long told = test_support::wait_for_dialog(run, "^Save$");
    ASSERT_NE(told, 0u) << run.log();
    test_support::press_in(run, told, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, told); })) << "the box stays";
    ASSERT_TRUE(run.close());
    EXPECT_NE(read_file(config_path()).find("    img_format 1\n"), std::string::npos) << read_file(config_path());
}

}  // namespace
