// The real kelvor on an X server of its own, where it meets the desktop: F1 hands the help page to
// xdg-open; the automatic update check's notice in the second frame opens the home page on OK
// and nothing on Cancel; the settings dialog's manual check reports a newer version. A stand-in
// xdg-open first on PATH records what it was asked to open. Where xdg-open fails or is missing, F1
// says so in a box that names the page.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "kelvor3/update/update_check.hpp"
#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/x_session.hpp"

namespace {

using test_support::app_run;
using test_support::temp_dir;
using test_support::x_server;

// Keeps a picture for a person to look at (kept_pictures.hpp).
void keep(const test_support::rgb_image& image, const std::string& name)
{
    test_support::keep_picture(image, "kelvor_run_" + name + ".png");
}

// The help page beside the built program.
std::string help_page()
{
    const std::string program = test_support::kelvor_path();
    return program.substr(0, program.rfind('/')) + "/help.html";
}

class kelvor_desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        ASSERT_TRUE(test_support::write_file(bin.file("xdg-open"),
                                             "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record() + "'\n"));
        ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0755), 0);
    }

    // What the stand-in xdg-open was asked to open, one line per argument.
    std::string record() const { return bin.file("opened.txt"); }
    std::string opened() const { return test_support::read_file(record()); }

    // The environment of a run: the stand-in first on PATH, the version text's address.
    std::vector<std::pair<std::string, std::string>> env(const std::string& update_url = "http://127.0.0.1:9/") const
    {
        return {{"PATH", bin.path() + ":/usr/bin:/bin"}, {"KELVOR_UPDATE_URL", update_url}};
    }

    // A model path that cannot be read, for a run whose second frame must wait for the check.
    std::string unreadable_model() const { return home.file("missing.obj"); }

    // Waits until the automatic update check has had its answer from `server` while the first
    // frame waits in the box naming unreadable_model(), then closes that box: the second frame,
    // which looks at the answer, comes after it.
    void update_check_answered(app_run& run, const test_support::http_server& server)
    {
        ASSERT_NE(run.window(), 0u);
        const unsigned long box = test_support::wait_for_dialog(run, "^Open$");
        ASSERT_NE(box, 0u) << run.log();
        ASSERT_TRUE(test_support::wait_until([&] { return server.answered() == 1 || !run.running(); }));
        ASSERT_TRUE(run.running());
        EXPECT_EQ(run.title(), "Kelvor 3.0.54");
        test_support::press_in(run, box, "Return");
        ASSERT_TRUE(test_support::wait_until([&] { return !test_support::window_visible(run, box); }));
    }

    // Gives the program input until its notice box shows.
    unsigned long wait_for_notice(app_run& run)
    {
        unsigned long box = 0;
        test_support::wait_until([&] {
            run.nudge();
            box = test_support::wait_for_dialog(run, "^Check for Updates$", 0.1);
            return box != 0 || !run.running();
        });
        return box;
    }

    // Waits until the program shows the title of the second frame with an empty scene.
    void second_frame_passed(app_run& run)
    {
        ASSERT_TRUE(test_support::wait_until([&] {
            run.nudge();
            return run.title() == "Kelvor 3.0.54 - Press F1 for help";
        })) << run.title() << "\n" << run.log();
    }

    x_server x;
    temp_dir home, bin;
};

TEST_F(kelvor_desktop, f1_opens_the_help_page_whatever_modifiers_are_held)
{
    app_run run(x, home.path(), {}, env());
    ASSERT_NE(run.window(), 0u);
    ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
    std::string expected;
    for (const char* keys : {"F1", "ctrl+F1", "shift+alt+F1"}) {
        run.key(keys);
        expected += help_page() + "\n";
        EXPECT_TRUE(test_support::wait_until([&] { return opened() == expected; }, 20))
            << keys << ": " << opened();
    }
    EXPECT_TRUE(test_support::exists(help_page()));
    EXPECT_TRUE(run.close());
}

// F1 where the help page cannot be opened, on a desktop with a window manager (openbox): xdg-open
// is missing from PATH, or ends with a failure as it does when there is no browser.
class kelvor_help_failure : public kelvor_desktop {
protected:
    void SetUp() override
    {
        kelvor_desktop::SetUp();
        manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                        std::vector<test_support::env_change>{{"DISPLAY", x.display}});
        ASSERT_TRUE(test_support::wait_until([&] {
            return test_support::run_on_display(x, {"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                       .find("window id") != std::string::npos;
        })) << "openbox did not start";
        ASSERT_TRUE(test_support::write_file(failing.file("xdg-open"), "#!/bin/sh\nexit 1\n"));
        ASSERT_EQ(chmod(failing.file("xdg-open").c_str(), 0755), 0);
    }

    std::optional<test_support::child_process> manager;
    temp_dir failing, nothing;
};

TEST_F(kelvor_help_failure, f1_names_the_page_in_a_box_and_the_log_when_xdg_open_fails)
{
    const struct {
        const char* name;
        std::string path;    // PATH of the run
        std::string reason;  // in the log line
    } cases[] = {
        {"failing", failing.path() + ":/usr/bin:/bin", "xdg-open ended with status 1"},
        {"missing", nothing.path(), "xdg-open cannot be started: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_run run(x, home.path(), {}, {{"PATH", c.path}, {"KELVOR_UPDATE_URL", "http://127.0.0.1:9/"}});
        ASSERT_NE(run.window(), 0u);
        ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
        run.key("F1");
        const unsigned long box = test_support::wait_for_dialog(run, "^Help$");
        ASSERT_NE(box, 0u) << run.log();
        keep(test_support::grab_window(x, box), std::string("help_") + c.name);
        EXPECT_NE(run.log().find(" WARN: Failed to open the help page " + help_page() + ": " + c.reason),
                  std::string::npos)
            << run.log();
        test_support::press_in(run, box, "Return");
        EXPECT_TRUE(test_support::wait_until([&] { return !test_support::window_visible(run, box); }));
        // The window goes on as it was.
        ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
        EXPECT_TRUE(run.close());
        EXPECT_EQ(run.exit_code, 0) << test_support::read_file(run.err_path);
    }
}

// The automatic check finds a newer version: the second frame shows the notice.
class kelvor_update_notice : public kelvor_desktop {
protected:
    void SetUp() override
    {
        kelvor_desktop::SetUp();
        const kelvor3::version_number own = kelvor3::own_version;
        server.emplace(test_support::http_server::mode::body,
                       std::to_string(own[0]) + "," + std::to_string(own[1]) + "," + std::to_string(own[2] + 1) +
                           "," + std::to_string(own[3]));
    }

    std::optional<test_support::http_server> server;
};

TEST_F(kelvor_update_notice, ok_opens_the_home_page)
{
    // No config.info: the last check is unknown, so a check is due at start.
    app_run run(x, home.path(), {unreadable_model()}, env(server->url()));
    ASSERT_NO_FATAL_FAILURE(update_check_answered(run, *server));
    const unsigned long box = wait_for_notice(run);
    ASSERT_NE(box, 0u) << run.log();
    EXPECT_EQ(server->requests(), 1);
    keep(test_support::grab_window(x, box), "update_notice");
    test_support::press_in(run, box, "Return");
    EXPECT_TRUE(test_support::wait_until([&] { return opened() == std::string(kelvor3::home_page_url) + "\n"; }))
        << opened();
    ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
    EXPECT_NE(run.log().find("INFO: auto update check - new version is available\n"), std::string::npos)
        << run.log();
    ASSERT_TRUE(run.close());
    // The time of the check is kept, so the next start does not ask again for five days.
    EXPECT_NE(test_support::read_file(run.folder + "/config.info").find("last_update_check"), std::string::npos);
}

TEST_F(kelvor_update_notice, cancel_opens_nothing)
{
    app_run run(x, home.path(), {unreadable_model()}, env(server->url()));
    ASSERT_NO_FATAL_FAILURE(update_check_answered(run, *server));
    const unsigned long box = wait_for_notice(run);
    ASSERT_NE(box, 0u) << run.log();
    test_support::press_in(run, box, "Escape");
    ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
    // F1 afterwards: its page is the first thing the stand-in was asked to open.
    run.key("F1");
    ASSERT_TRUE(test_support::wait_until([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), help_page() + "\n");
    EXPECT_TRUE(run.close());
}

TEST_F(kelvor_update_notice, check_now_in_the_settings_dialog_reports_it_and_ok_opens_the_home_page)
{
    // The automatic check is not due: the last one was just now.
    ASSERT_EQ(::mkdir(home.file("kelvor3").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(home.file("kelvor3/config.info"),
                                         "other\n{\n    last_update_check " +
                                             std::to_string(std::time(nullptr)) + "\n}\n"));
    app_run run(x, home.path(), {}, env(server->url()));
    ASSERT_NO_FATAL_FAILURE(second_frame_passed(run));
    EXPECT_EQ(server->requests(), 0);
    // The toolbar's settings button, then "Check for Updates Now", the tenth control after the
    // first list, which has the keyboard when the dialog opens.
    run.click(354, 34);
    const unsigned long dialog = test_support::wait_for_dialog(run, "^Kelvor Settings$");
    ASSERT_NE(dialog, 0u) << run.log();
    std::vector<std::string> keys{"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(dialog), "sleep", "0.3"};
    for (int i = 0; i < 10; ++i)
        keys.insert(keys.end(), {"key", "Tab"});
    keys.insert(keys.end(), {"sleep", "0.2", "key", "space"});
    test_support::run_on_display(x, keys);
    const unsigned long box = test_support::wait_for_dialog(run, "^Check for Updates$");
    ASSERT_NE(box, 0u) << run.log();
    keep(test_support::grab_window(x, box), "check_now");
    EXPECT_EQ(server->requests(), 1);
    EXPECT_NE(run.log().find("INFO: manual update check - new version is available\n"), std::string::npos)
        << run.log();
    test_support::press_in(run, box, "Return");
    EXPECT_TRUE(test_support::wait_until([&] { return opened() == std::string(kelvor3::home_page_url) + "\n"; }))
        << opened();
    // The settings dialog stays open until it is answered.
    EXPECT_TRUE(test_support::window_visible(run, dialog));
    test_support::press_in(run, dialog, "Escape");
    EXPECT_TRUE(test_support::wait_until([&] { return !test_support::window_visible(run, dialog); }));
    EXPECT_TRUE(run.close());
}

}  // namespace
