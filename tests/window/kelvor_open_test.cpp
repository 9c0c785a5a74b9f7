// The real kelvor on an X server of its own with a window manager (openbox), as a user meets it:
// a model that cannot be read, named on the command line, typed into the open dialog or dropped
// on the window (by a drag source of the test's own), is named in a box and the log, and kelvor
// goes on with the scene and the title it had and writes config.info at close; started without a
// model, it titles its window without waiting for input.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/scene_models.hpp"
#include "support/temp_dir.hpp"
#include "support/x_session.hpp"

namespace {

using test_support::app_run;
using test_support::temp_dir;
using test_support::wait_until;

const std::string empty_title = "Kelvor 3.0.54 - Press F1 for help";

// Keeps a picture for a person to look at (kept_pictures.hpp).
void keep(const test_support::rgb_image& image, const std::string& name)
{
    test_support::keep_picture(image, "kelvor_open_" + name + ".png");
}

class kelvor_open : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                        std::vector<test_support::env_change>{{"DISPLAY", x.display}});
        // The manager is up once it announces itself on the root window.
        ASSERT_TRUE(wait_until([&] {
            return test_support::run_on_display(x, {"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                       .find("window id") != std::string::npos;
        })) << "openbox did not start";
        ASSERT_EQ(::mkdir(home.file("kelvor3").c_str(), 0755), 0);
        ASSERT_TRUE(test_support::write_file(home.file("kelvor3/config.info"),
                                             "other\n{\n    auto_update false\n}\n"));
        ASSERT_TRUE(test_support::write_file(model, test_support::floor_and_box_obj()));
    }

    // Waits for the box that names the files an open could not read; 0 when none shows.
    unsigned long open_failure_box(app_run& run)
    {
        return test_support::wait_for_dialog(run, "^Open$");
    }

    // Answers the box with Return and waits until it has gone.
    void dismiss(app_run& run, unsigned long box)
    {
        test_support::press_in(run, box, "Return");
        ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    }

    // Closes kelvor as a user would and checks that it wrote its settings.
    void closes_and_keeps_the_settings(app_run& run)
    {
        EXPECT_TRUE(run.running());
        ASSERT_TRUE(run.close());
        EXPECT_EQ(run.exit_code, 0) << test_support::read_file(run.err_path);
        EXPECT_NE(test_support::read_file(run.folder + "/config.info").find("    fov "), std::string::npos);
    }

    test_support::x_server x;
    std::optional<test_support::child_process> manager;
    temp_dir home, work;
    const std::string model = work.file("floor_and_box.obj");
};

TEST_F(kelvor_open, started_without_a_model_it_titles_its_window_without_input)
{
    app_run run(x, home.path(), {});
    ASSERT_NE(run.window(), 0u) << run.log();
    // No input at all: the second frame comes by itself.
    EXPECT_TRUE(wait_until([&] { return run.title() == empty_title; }, 30)) << run.title();
    closes_and_keeps_the_settings(run);
}

TEST_F(kelvor_open, a_model_on_the_command_line_that_cannot_be_read_is_named_in_a_box_and_kelvor_goes_on)
{
    ASSERT_TRUE(test_support::write_file(work.file("empty.ply"), ""));
    const struct {
        std::string path;
        std::string text;  // of the log line; the reader's reason follows for the empty file
    } cases[] = {
        {work.file("missing.fbx"), "cannot read model file \"" + work.file("missing.fbx") + "\"\n"},
        {work.file("empty.ply"), "cannot read model file \"" + work.file("empty.ply") + "\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        app_run run(x, home.path(), {c.path});
        const unsigned long box = open_failure_box(run);
        ASSERT_NE(box, 0u) << "no box\n" << run.log();
        keep(test_support::grab_window(x, box), c.path.substr(c.path.rfind('/') + 1));
        EXPECT_NE(run.log().find(" !ERR: " + c.text), std::string::npos) << run.log();
        ASSERT_NO_FATAL_FAILURE(dismiss(run, box));
        // The scene stays empty, and the second frame titles the window for it.
        EXPECT_TRUE(wait_until([&] { return run.title() == empty_title; })) << run.title();
        EXPECT_EQ(run.log().find("INFO: loaded in"), std::string::npos) << run.log();
        closes_and_keeps_the_settings(run);
    }
}

TEST_F(kelvor_open, ctrl_o_with_a_path_that_cannot_be_read_keeps_the_model_and_the_title)
{
    app_run run(x, home.path(), {model});
    // The model's name titles the window once the second frame has passed; the view is compared
    // once its bake has ended, so that only a changed scene can change it.
    ASSERT_TRUE(wait_until([&] {
        run.nudge();
        return run.title() == "Kelvor 3.0.54" && run.log().find("INFO: baked in ") != std::string::npos;
    }, 400)) << run.title() << "\n" << run.log();
    run.nudge();
    const test_support::rgb_image before = run.grab();

    const std::string missing = work.file("missing_model.obj");
    run.key("ctrl+o");
    const unsigned long dialog = test_support::wait_for_dialog(run, "^Open$");
    ASSERT_NE(dialog, 0u) << "no open dialog";
    test_support::choose_file(run, dialog, missing);
    unsigned long box = 0;
    ASSERT_TRUE(wait_until([&] {
        box = open_failure_box(run);
        return box != 0 && box != dialog;
    })) << "no box\n" << run.log();
    EXPECT_NE(run.log().find(" !ERR: cannot read model file \"" + missing + "\"\n"), std::string::npos) << run.log();
    ASSERT_NO_FATAL_FAILURE(dismiss(run, box));

    run.nudge();
    EXPECT_EQ(run.title(), "Kelvor 3.0.54");
    // The model is still there: the view shows it as before.
    test_support::rgb_image after;
    EXPECT_TRUE(wait_until([&] {
        run.nudge();
        after = run.grab();
        return after.at(400, 300) == before.at(400, 300);
    })) << "the view changed";
    EXPECT_NE(after.at(400, 300), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(run.log().find("INFO: 0 vertices"), std::string::npos) << run.log();
    closes_and_keeps_the_settings(run);
}

TEST_F(kelvor_open, a_drop_loads_the_files_it_can_read_and_names_the_others_in_one_box)
{
    const std::string good = work.file("good.obj"), missing = work.file("missing.obj"), noise = work.file("noise.obj");
    ASSERT_TRUE(test_support::write_file(good, "g Good\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ASSERT_TRUE(test_support::write_file(noise, std::string("\x01\x7f\xfe binary \x03\n\x00\x10", 16)));
    app_run run(x, home.path(), {model});
    ASSERT_TRUE(wait_until([&] {
        run.nudge();
        return run.title() == "Kelvor 3.0.54" && run.log().find("INFO: loaded in ") != std::string::npos;
    })) << run.title() << "\n" << run.log();

    // Dropped without Ctrl: the readable file replaces the scene, the other two share one box.
    const auto drop = [&](const std::vector<std::string>& paths, bool ctrl) {
        if (ctrl)
            test_support::run_on_display(x, {"/usr/bin/xdotool", "keydown", "ctrl"});
        std::vector<std::string> args{XDND_DROP_PROBE_PATH, std::to_string(run.window())};
        args.insert(args.end(), paths.begin(), paths.end());
        int code = -1;
        test_support::run_on_display(x, args, &code);
        if (ctrl)
            test_support::run_on_display(x, {"/usr/bin/xdotool", "keyup", "ctrl"});
        return code;
    };
    ASSERT_EQ(drop({missing, good, noise}, false), 0);
    unsigned long box = open_failure_box(run);
    ASSERT_NE(box, 0u) << "no box\n" << run.log();
    keep(test_support::grab_window(x, box), "drop");
    std::string log = run.log();
    EXPECT_NE(log.find(" !ERR: cannot read model file \"" + missing + "\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" !ERR: no objects in model file \"" + noise + "\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: loading " + good + "\n"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(dismiss(run, box));
    // One box for the drop.
    EXPECT_EQ(test_support::wait_for_dialog(run, "^Open$", 1), 0u);
    EXPECT_EQ(run.title(), "good.obj - Kelvor 3.0.54");

    // Dropped with Ctrl, a file that cannot be read adds nothing and leaves the title.
    ASSERT_EQ(drop({missing}, true), 0);
    box = open_failure_box(run);
    ASSERT_NE(box, 0u) << "no box\n" << run.log();
    ASSERT_NO_FATAL_FAILURE(dismiss(run, box));
    run.nudge();
    EXPECT_EQ(run.title(), "good.obj - Kelvor 3.0.54");
    log = run.log();
    EXPECT_EQ(log.find("INFO: 0 vertices"), std::string::npos) << log;
    closes_and_keeps_the_settings(run);
}

}  // namespace
