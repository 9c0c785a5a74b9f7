// The side panel of the real kelvor, driven with the mouse and the keyboard from outside: list
// clicks and the selection shortcuts, settings rows that restart the bake (or, for overbright, do
// not), a list of 2,000 objects scrolled with the wheel, the context menu's unwrap, and clicks
// quicker than a frame during a long bake. Every flow is checked by the log, the pictures and the
// model's settings file written when the window closes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/app/panel_layout.hpp"
#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/grey_png.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::rgb_image;
namespace panel = kelvor3::panel;

// Bake settings of one object as the settings file holds them.
struct stored {
    int mode, w, h, aa, q, hemi, o;
};

std::string settings_text(const std::vector<std::pair<std::string, stored>>& objects)
{
    std::ostringstream s;
    for (const auto& [name, v] : objects)
        s << name << "\n{\n    mode " << v.mode << "\n    w " << v.w << "\n    h " << v.h << "\n    aa " << v.aa
          << "\n    q " << v.q << "\n    hemi " << v.hemi << "\n    o " << v.o << "\n}\n";
    return s.str();
}

std::map<std::string, stored> read_settings(const std::string& path)
{
    std::map<std::string, stored> out;
    std::istringstream in(test_support::read_file(path));
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_info(in, tree);
    } catch (const std::exception&) {
        return out;
    }
    for (const auto& [name, t] : tree)
        out[name] = {t.get("mode", 0), t.get("w", 0), t.get("h", 0), t.get("aa", 0),
                     t.get("q", 0),    t.get("hemi", 0), t.get("o", 0)};
    return out;
}

// A unit quad with UVs over the whole square, at x offset `at`.
std::string quad_with_uvs(const std::string& name, int at)
{
    std::ostringstream s;
    s << "g " << name << "\n";
    s << "v " << at << " 0 0\nv " << at + 1 << " 0 0\nv " << at + 1 << " 0 -1\nv " << at << " 0 -1\n";
    s << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    s << "f -4/-4 -3/-3 -2/-2 -1/-1\n";
    return s.str();
}

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An X server, a per-user folder whose configuration turns the update check off, and a folder
// for the model.
struct session {
    test_support::x_server x;
    test_support::temp_dir home, work;

    session()
    {
        ::mkdir(home.file("kelvor3").c_str(), 0755);
        test_support::write_file(home.file("kelvor3/config.info"), "other\n{\n    auto_update false\n}\n");
    }
    // The model's settings file in the per-user folder.
    std::string settings_of(const std::string& model_name) const { return home.file("kelvor3/" + model_name + ".kelvor"); }
};

// Client pixels of the panel: positions in the GUI's frame (origin bottom-left) turned into the
// driver's (origin top-left).
struct panel_geometry {
    int width = 0, height = 0;
    panel::columns c{};

    explicit panel_geometry(const rgb_image& client)
        : width(int(client.width)), height(int(client.height)), c(panel::panel_columns(client.width))
    {
    }
    int top(int gui_y) const { return height - gui_y; }
    // The centre of object i's row with the settings box shown and the list scrolled by `scroll`.
    int row_y(unsigned i, int scroll = 0) const { return top(height - 90 + scroll - 22 * int(i) + 5); }
    int row_x() const { return c.sx + 60; }
    // The middle of settings row k's ">" field (it covers the value text and ">").
    int more_x() const { return c.x3 + 4; }
    int setting_y(int k) const { return top(panel::setting_row_baseline(k) + 5); }
};

// Mean brightness of a small square of the picture.
double shade(const rgb_image& image, int x, int y)
{
    double sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const auto p = image.at(unsigned(x + dx), unsigned(y + dy));
            sum += p[0] + p[1] + p[2];
        }
    return sum / (25 * 3);
}

// Which of the first `count` rows show the selected frame: a row's right end (no text there) is
// darker than the list box's own grey.
std::string selected_rows(const rgb_image& image, const panel_geometry& g, unsigned count)
{
    const int x = g.c.sx + 5 + (g.c.pw - 10) - 20;
    const double box = shade(image, x, g.row_y(count + 3));
    std::string out;
    for (unsigned i = 0; i < count; ++i)
        out += shade(image, x, g.row_y(i)) < box - 20 ? '1' : '0';
    return out;
}

// A picture taken after a pointer move away from the panel (so no row is hot), once the program
// has drawn that frame.
rgb_image idle_picture(app_run& run)
{
    run.nudge();
    rgb_image image;
    test_support::wait_until([&] {
        image = run.grab();
        run.nudge();
        const rgb_image again = run.grab();
        return image.width != 0 && again.rgb == image.rgb;
    }, 10);
    return image;
}

TEST(kelvor_panel, selection_and_settings_rows_change_the_objects_and_restart_the_bake)
{
    session s;
    ASSERT_FALSE(s.x.display.empty()) << "Xvfb did not start";
    const std::string model = s.work.file("three.obj");
    ASSERT_TRUE(test_support::write_file(model, quad_with_uvs("A", 0) + quad_with_uvs("B", 2) + quad_with_uvs("C", 4)));
    // Small, quick bakes: 128 x 128, 12 directions.
    const stored small{3, 2, 2, 2, 2, 2, 100};
    const std::string settings = s.settings_of("three.obj");
    ASSERT_TRUE(test_support::write_file(settings, settings_text({{"A", small}, {"B", small}, {"C", small}})));

    app_run run(s.x, s.home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    const auto baked = [&](std::size_t n) {
        return test_support::wait_until([&] { return count_of(run.log(), "INFO: baked in ") >= n; }, 120);
    };
    ASSERT_TRUE(baked(1)) << run.log();
    const panel_geometry g(run.grab());
    ASSERT_GT(g.width, 0);

    // A plain click selects B alone; ">" of "Texture Width" gives it 256 and restarts the bake.
    run.click(g.row_x(), g.row_y(1));
    EXPECT_EQ(selected_rows(idle_picture(run), g, 3), "010");
    run.click(g.more_x(), g.setting_y(0));
    ASSERT_TRUE(baked(2)) << run.log();

    // Ctrl+S saves the model with B's texture at its new width, the others as they were.
    run.key("ctrl+s");
    const unsigned long dialog = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(dialog, 0u) << "no save dialog\n" << run.log();
    test_support::choose_file(run, dialog, s.work.file("saved.obj"));
    const auto width_of = [&](const char* name) {
        return test_support::decode_grey(test_support::read_file(s.work.file(name))).width;
    };
    ASSERT_TRUE(test_support::wait_until([&] {
        return width_of("A.png") > 0 && width_of("B.png") > 0 && width_of("C.png") > 0;
    })) << run.log();
    EXPECT_EQ(width_of("A.png"), 128);
    EXPECT_EQ(width_of("B.png"), 256);
    EXPECT_EQ(width_of("C.png"), 128);

    // Ctrl+A selects all; ">" of "Overbright" sets 1.01 everywhere and restarts nothing.
    run.key("ctrl+a");
    const rgb_image all = idle_picture(run);
    test_support::keep_picture(all, "kelvor_panel_all.png");
    EXPECT_EQ(selected_rows(all, g, 3), "111");
    run.click(g.more_x(), g.setting_y(5));
    const rgb_image brighter = idle_picture(run);
    EXPECT_NE(brighter.rgb, all.rgb) << "the overbright value did not change";
    // Each picture takes two frames or more; a restart would log "baked in" within five.
    for (int i = 0; i < 5; ++i)
        idle_picture(run);
    EXPECT_EQ(count_of(run.log(), "INFO: baked in "), 2u) << run.log();

    // Ctrl+click takes A out; Ctrl+I leaves A alone; its hemisphere turns on and it bakes again.
    run.click(g.row_x(), g.row_y(0), "ctrl");
    EXPECT_EQ(selected_rows(idle_picture(run), g, 3), "011");
    run.key("ctrl+i");
    EXPECT_EQ(selected_rows(idle_picture(run), g, 3), "100");
    run.click(g.more_x(), g.setting_y(4));
    ASSERT_TRUE(baked(3)) << run.log();

    // Ctrl+D: nothing selected, the rows show "n/a" and a click where ">" was changes nothing.
    run.key("ctrl+d");
    EXPECT_EQ(selected_rows(idle_picture(run), g, 3), "000");
    run.click(g.more_x(), g.setting_y(0));
    // Each picture takes two frames or more; a restart would log "baked in" within five.
    for (int i = 0; i < 5; ++i)
        idle_picture(run);
    EXPECT_EQ(count_of(run.log(), "INFO: baked in "), 3u) << run.log();

    // A click on A and a Shift+click on C select the range.
    run.click(g.row_x(), g.row_y(0));
    run.click(g.row_x(), g.row_y(2), "shift");
    EXPECT_EQ(selected_rows(idle_picture(run), g, 3), "111");

    // The settings file is written when the scene is cleared at the end.
    ASSERT_TRUE(run.close());
    const auto saved = read_settings(settings);
    ASSERT_EQ(saved.size(), 3u) << test_support::read_file(settings);
    EXPECT_EQ(saved.at("A").w, 2);
    EXPECT_EQ(saved.at("B").w, 3);
    EXPECT_EQ(saved.at("C").w, 2);
    EXPECT_EQ(saved.at("A").hemi, 3);
    EXPECT_EQ(saved.at("B").hemi, 2);
    EXPECT_EQ(saved.at("C").hemi, 2);
    for (const char* name : {"A", "B", "C"}) {
        EXPECT_EQ(saved.at(name).o, 101) << name;
        EXPECT_EQ(saved.at(name).mode, 3) << name;
    }
}

TEST(kelvor_panel, a_list_of_2000_objects_scrolls_and_a_click_selects_the_row_under_the_pointer)
{
    session s;
    ASSERT_FALSE(s.x.display.empty()) << "Xvfb did not start";
    const unsigned count = 2000;
    std::ostringstream obj;
    std::vector<std::pair<std::string, stored>> presets;
    for (unsigned i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "obj_%04u", i);
        const float at = float(i % 50) * 0.1f, row = float(i / 50) * 0.1f;
        obj << "g " << name << "\nv " << at << " " << row << " 0\nv " << at + 0.05f << " " << row << " 0\nv " << at
            << " " << row + 0.05f << " 0\nf -3 -2 -1\n";
        // Skipped: the list works while nothing needs baking.
        presets.push_back({name, {2, 2, 2, 2, 2, 2, 100}});
    }
    const std::string model = s.work.file("many.obj");
    ASSERT_TRUE(test_support::write_file(model, obj.str()));
    const std::string settings = s.settings_of("many.obj");
    ASSERT_TRUE(test_support::write_file(settings, settings_text(presets)));

    app_run run(s.x, s.home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    // Skipped objects are passed over one a frame: the bake ends after some 2,000 frames.
    ASSERT_TRUE(test_support::wait_until([&] { return count_of(run.log(), "INFO: baked in ") >= 1; }, 300))
        << run.log();
    const rgb_image before = idle_picture(run);
    const panel_geometry g(before);

    // 40 notches towards the user over the list: 40 rows down.
    const std::string w = std::to_string(run.window());
    const int list_x = g.row_x(), list_y = g.row_y(3);
    test_support::run_on_display(s.x, {"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(list_x),
                                     std::to_string(list_y), "sleep", "0.2", "click", "--repeat", "40", "--delay",
                                     "40", "5", "sleep", "0.3"});
    const int scroll = 40 * 22;
    const rgb_image scrolled = idle_picture(run);
    test_support::keep_picture(scrolled, "kelvor_panel_scrolled.png");
    // The thumb has left the top of the track: the track's top end now shows the track's frame.
    const panel::list_layout top = panel::object_list_layout(g.c, unsigned(g.height), true, count, 0);
    const panel::list_layout now = panel::object_list_layout(g.c, unsigned(g.height), true, count, scroll);
    EXPECT_LT(now.thumb_y, top.thumb_y);
    EXPECT_NE(scrolled.rgb, before.rgb);

    // Click the sixth row shown: object 45. Then the vertex-mode button gives it (and only it)
    // vertex mode.
    const unsigned target = 40 + 5;
    run.click(list_x, g.row_y(target, scroll));
    const rgb_image picked = idle_picture(run);
    test_support::keep_picture(picked, "kelvor_panel_picked.png");
    run.click(g.c.sx + 57 + 26, g.top(50));
    ASSERT_TRUE(test_support::wait_until([&] { return count_of(run.log(), "INFO: baked in ") >= 2; }, 300))
        << run.log();
    ASSERT_TRUE(run.close(60));

    const auto saved = read_settings(settings);
    ASSERT_EQ(saved.size(), count);
    std::vector<std::string> vertex;
    for (const auto& [name, object] : saved)
        if (object.mode == 4)
            vertex.push_back(name);
    ASSERT_EQ(vertex.size(), 1u);
    EXPECT_EQ(vertex[0], "obj_0045");
}

TEST(kelvor_panel, the_context_menu_unwraps_an_object_and_restarts_the_bake)
{
    session s;
    ASSERT_FALSE(s.x.display.empty()) << "Xvfb did not start";
    const std::string model = s.work.file("plain.obj");
    // A box without UVs, baked per vertex.
    ASSERT_TRUE(test_support::write_file(model, "g Plain\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
                                                "v 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\n"
                                                "f 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"));
    const std::string settings = s.settings_of("plain.obj");
    ASSERT_TRUE(test_support::write_file(settings, settings_text({{"Plain", {4, 2, 2, 2, 2, 2, 100}}})));

    app_run run(s.x, s.home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    ASSERT_TRUE(test_support::wait_until([&] { return count_of(run.log(), "INFO: baked in ") >= 1; }, 120))
        << run.log();
    const panel_geometry g(run.grab());

    // A right click on the row opens the menu: its windows appear beside the main window.
    const std::string w = std::to_string(run.window());
    const auto windows = [&] {
        const std::string found = test_support::run_on_display(
            s.x, {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)});
        return count_of(found, "\n");
    };
    test_support::run_on_display(s.x, {"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(g.row_x()),
                                     std::to_string(g.row_y(0)), "sleep", "0.2", "click", "3"});
    ASSERT_TRUE(test_support::wait_until([&] { return windows() > 1; }, 20)) << "no menu";

    // Escape dismisses it: nothing happens.
    test_support::run_on_display(s.x, {"/usr/bin/xdotool", "key", "Escape"});
    ASSERT_TRUE(test_support::wait_until([&] { return windows() == 1; }, 20));
    for (int i = 0; i < 5; ++i)
        idle_picture(run);
    EXPECT_EQ(count_of(run.log(), "INFO: baked in "), 1u);

    // Again, and "Unwrap UV coordinates", the last item (the only enabled one besides the vertex
    // AO's save): the object gets UVs, keeps its vertex mode and is baked again.
    test_support::run_on_display(s.x, {"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(g.row_x()),
                                     std::to_string(g.row_y(0)), "sleep", "0.2", "click", "3"});
    ASSERT_TRUE(test_support::wait_until([&] { return windows() > 1; }, 20)) << "no menu";
    test_support::run_on_display(s.x, {"/usr/bin/xdotool", "key", "Up", "sleep", "0.1", "key", "Return"});
    ASSERT_TRUE(test_support::wait_until([&] { return count_of(run.log(), "INFO: baked in ") >= 2; }, 120))
        << run.log();
    ASSERT_TRUE(run.close());
    const auto saved = read_settings(settings);
    ASSERT_EQ(saved.count("Plain"), 1u);
    EXPECT_EQ(saved.at("Plain").mode, 4);
}

TEST(kelvor_panel, clicks_quicker_than_a_frame_each_count_during_a_long_bake)
{
    session s;
    ASSERT_FALSE(s.x.display.empty()) << "Xvfb did not start";
    const std::string model = s.work.file("cube.obj");
    // A cube of side 2 in the middle of the view, one UV island per face.
    ASSERT_TRUE(test_support::write_file(model, "g Cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\n"
                                                "v 1 -1 1\nv 1 1 1\nv -1 1 1\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\n"
                                                "vt 0.1 0.9\nf 1/1 4/2 3/3 2/4\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
                                                "f 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n"));
    // 128 x 128 over 100,002 directions: every frame of the bake is long (the bake's own budget
    // alone is 1/15 s) and the bake outlasts the test.
    const std::string settings = s.settings_of("cube.obj");
    ASSERT_TRUE(test_support::write_file(settings, settings_text({{"Cube", {3, 2, 2, 2, 101, 2, 100}}})));

    app_run run(s.x, s.home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    // The dials' green below the middle of the view: the bake's frames have begun.
    const auto baking = [](const rgb_image& image) {
        std::size_t n = 0;
        for (unsigned y = image.height - 72; y < image.height - 8; ++y)
            for (unsigned x = image.width / 2 - 32; x < image.width / 2 + 32; ++x) {
                const auto p = image.at(x, y);
                n += p[1] > p[0] + 60 && p[1] > p[2] + 30;
            }
        return n > 20;
    };
    rgb_image shot;
    ASSERT_TRUE(test_support::wait_until([&] { return baking(shot = run.grab()); }, 120)) << run.log();
    const panel_geometry g(shot);

    // Presses released after 5 ms: each falls inside one frame of the bake.
    const std::string w = std::to_string(run.window());
    const auto quick_click = [&](int x, int y) {
        test_support::run_on_display(s.x, {"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(x),
                                           std::to_string(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.005",
                                           "mouseup", "1", "sleep", "0.3"});
    };
    // Three on "Texture Width" ">": 128 to 1024, each restarting the bake on a larger texture.
    run.key("ctrl+a");
    for (int i = 0; i < 3; ++i)
        quick_click(g.more_x(), g.setting_y(0));
    // With nothing selected, one on the cube selects it (a pick in the 3D view); then one on
    // "Texture Height" ">" gives it 256.
    run.key("ctrl+d");
    quick_click(g.width / 2 - 100, g.height / 2);
    quick_click(g.more_x(), g.setting_y(1));
    shot = run.grab();
    shot.save_png(std::string(KELVOR_BINARY_DIR) + "/kelvor_panel_quick_clicks.png");
    EXPECT_TRUE(baking(shot)) << "the bake has ended";
    EXPECT_EQ(count_of(run.log(), "INFO: baked in "), 0u) << run.log();

    // The close comes after every click: the settings file holds what they did.
    ASSERT_TRUE(run.close(120));
    const auto saved = read_settings(settings);
    ASSERT_EQ(saved.count("Cube"), 1u) << test_support::read_file(settings);
    EXPECT_EQ(saved.at("Cube").w, 5);
    EXPECT_EQ(saved.at("Cube").h, 3);
}

}  // namespace
