// Saving from the real kelvor, driven from outside: Ctrl+S after the bake writes the model with
// its material library and AO texture, an existing texture is kept when the question is answered
// No, a folder that cannot be written is reported in a box and the log, a save that would replace
// a texture the model uses writes nothing and says so in a box; the object menu's "Save
// AO Texture" and "Save Vertex AO" write what the save dialog is given, and "Copy AO Texture to
// Clipboard" leaves an image that another program (xclip) reads back equal to the saved texture;
// a model that cannot hold the per-vertex AO is told in a box and the log; so are the objects a
// save during a bake writes without AO; a texture past the file-size limit is reported with its
// reason while kelvor goes on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kelvor3/app/panel_layout.hpp"
#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
#include "support/kept_pictures.hpp"
#include "support/grey_png.hpp"
#include "support/scene_models.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::app_run;
using test_support::read_file;
using test_support::temp_dir;
using test_support::wait_until;
using test_support::write_file;

// The box's texture is 256 x 128 and both objects bake over few directions.
const char* const model_settings = "Floor\n{\n    q 3\n}\nBox\n{\n    w 3\n    h 2\n    q 3\n}\n";

class kelvor_save : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        ASSERT_EQ(::mkdir(home.file("kelvor3").c_str(), 0755), 0);
        configure("");
        ASSERT_TRUE(write_file(home.file("kelvor3/floor_and_box.obj.kelvor"), model_settings));
        ASSERT_TRUE(write_file(model, test_support::floor_and_box_obj()));
    }

    // config.info: no update check, and the given saving keys.
    void configure(const std::string& saving)
    {
        ASSERT_TRUE(write_file(home.file("kelvor3/config.info"),
                               "other\n{\n    auto_update false\n}\nsaving\n{\n" + saving + "}\n"));
    }

    // Starts kelvor with the model and waits until its bake has ended.
    void baked(app_run& run)
    {
        ASSERT_NE(run.window(), 0u) << run.log();
        ASSERT_TRUE(wait_until([&] { return run.log().find("INFO: baked in ") != std::string::npos; }, 300))
            << run.log();
    }

    // Ctrl+S and the path typed into the save dialog.
    void save_as(app_run& run, const std::string& path)
    {
        run.key("ctrl+s");
        const unsigned long dialog = test_support::wait_for_dialog(run, "^Save As$");
        ASSERT_NE(dialog, 0u) << "no save dialog\n" << run.log();
        test_support::choose_file(run, dialog, path);
    }

    // Answers the box after a save to OBJ that says the floor's per-vertex AO is not kept (OBJ
    // has no vertex colours, the default form).
    void told_vertex_ao_lost(app_run& run)
    {
        const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
        ASSERT_NE(box, 0u) << "no box\n" << run.log();
        test_support::press_in(run, box, "Return");
        ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    }

    // Right-clicks object i's row of the object list and picks the menu item `downs` Down keys
    // away (greyed items are passed over).
    void menu(app_run& run, std::uint32_t object, int downs)
    {
        const test_support::rgb_image shot = run.grab();
        const kelvor3::panel::columns c = kelvor3::panel::panel_columns(shot.width);
        const kelvor3::panel::list_layout l = kelvor3::panel::object_list_layout(c, shot.height, true, 2, 0);
        const auto row = kelvor3::panel::row_rect(c, l, object);
        ASSERT_TRUE(row);
        const int x = (row->x0 + row->x1) / 2, y = int(shot.height) - (row->y0 + row->y1) / 2;
        const std::string w = std::to_string(run.window());
        test_support::run_on_display(run.server, {"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(x),
                                                  std::to_string(y), "sleep", "0.2", "mousedown", "3", "sleep", "0.3",
                                                  "mouseup", "3"});
        // The keys go to the menu once it shows.
        ASSERT_NE(test_support::wait_for_dialog(run), 0u) << "no menu";
        std::vector<std::string> keys{"/usr/bin/xdotool", "sleep", "0.5"};
        for (int i = 0; i < downs; ++i)
            keys.insert(keys.end(), {"key", "Down", "sleep", "0.2"});
        keys.insert(keys.end(), {"key", "Return"});
        test_support::run_on_display(run.server, keys);
    }

    test_support::x_server x;
    temp_dir home, work, out;
    const std::string model = work.file("floor_and_box.obj");
};

TEST_F(kelvor_save, ctrl_s_after_the_bake_writes_the_model_its_library_and_the_ao_texture)
{
    app_run run(x, home.path(), {model});
    baked(run);
    save_as(run, out.file("saved.obj"));
    ASSERT_TRUE(wait_until([&] { return test_support::exists(out.file("saved.obj")); }, 60)) << run.log();

    const std::string obj = read_file(out.file("saved.obj"));
    const std::string mtl = read_file(out.file("saved.mtl"));
    EXPECT_NE(obj.find("mtllib saved.mtl"), std::string::npos) << obj;
    EXPECT_NE(obj.find("\r\ng Floor\r\n"), std::string::npos);
    EXPECT_NE(obj.find("\r\no Box\r\ng Box\r\nusemtl Box.png\r\n"), std::string::npos);
    EXPECT_NE(mtl.find("map_Kd Box.png\r\n"), std::string::npos) << mtl;

    // Kept for a person to look at (kept_pictures.hpp).
    test_support::keep_picture_file(out.file("Box.png"), "kelvor_save_Box.png");
    const test_support::grey_image texture = test_support::decode_grey(read_file(out.file("Box.png")));
    EXPECT_EQ(texture.width, 256);
    EXPECT_EQ(texture.height, 128);
    // The top face sees the whole sky, the sides half of it over the floor.
    int open = 0, shaded = 0;
    for (unsigned char p : texture.pixels) {
        open += p > 235;
        shaded += p > 100 && p < 200;
    }
    EXPECT_GT(open, 2000);
    EXPECT_GT(shaded, 5000);
    EXPECT_EQ(run.log().find(" !ERR: "), std::string::npos) << run.log();
    ASSERT_NO_FATAL_FAILURE(told_vertex_ao_lost(run));
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(kelvor_save, an_existing_texture_stays_as_it_was_when_the_question_is_answered_no)
{
    const std::string old_texture = "not really a picture";
    ASSERT_TRUE(write_file(out.file("Box.png"), old_texture));
    // The dialog shows the remembered "Wavefront OBJ" entry, whose extension a name typed
    // without one gets.
    configure("    fmt3d 1\n");
    app_run run(x, home.path(), {model});
    baked(run);
    save_as(run, out.file("saved"));
    const unsigned long question = test_support::wait_for_dialog(run, "^Overwrite\\?$");
    ASSERT_NE(question, 0u) << "no overwrite question\n" << run.log();
    test_support::press_in(run, question, "alt+n");
    ASSERT_TRUE(wait_until([&] { return test_support::exists(out.file("saved.obj")); }, 60)) << run.log();
    EXPECT_EQ(read_file(out.file("Box.png")), old_texture);
    // The model still refers to the kept texture.
    EXPECT_NE(read_file(out.file("saved.mtl")).find("map_Kd Box.png\r\n"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(told_vertex_ao_lost(run));
    EXPECT_TRUE(run.close());
    EXPECT_NE(read_file(run.folder + "/config.info").find("    fmt3d 1\n"), std::string::npos);
}

TEST_F(kelvor_save, a_folder_that_cannot_be_written_is_reported_in_a_box_and_the_log)
{
    // Nobody, root included, can create files in /proc.
    const std::string path = "/proc/kelvor_save_test.obj";
    // "All files" is the save dialog's entry 4, after DXF.
    configure("    fmt3d 4\n");
    app_run run(x, home.path(), {model});
    baked(run);
    save_as(run, path);
    const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
    ASSERT_NE(box, 0u) << "no failure box\n" << run.log();
    const std::string log = run.log();
    EXPECT_NE(log.find(" !ERR: failed to write /proc/Box.png: cannot write the file: "), std::string::npos) << log;
    EXPECT_NE(log.find(" !ERR: failed to write " + path + ": cannot write the files: "), std::string::npos) << log;
    EXPECT_FALSE(test_support::exists(path));
    test_support::press_in(run, box, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(read_file(run.folder + "/config.info").find("    fmt3d 4\n"), std::string::npos);
}

// Under a file-size limit ("ulimit -f", SIGXFSZ at its default action) kelvor goes on: the AO
// texture that outgrows the limit is reported with its reason in the box and the log, its old
// file stays as it was, and the model that fits is written.
TEST_F(kelvor_save, a_texture_past_the_file_size_limit_is_reported_with_its_reason)
{
    // HDR: the box's 256 x 128 texture takes far more than the limit; replaced without a question.
    configure("    img_format 2\n    ask_overwrite false\n");
    ASSERT_TRUE(write_file(out.file("Box.hdr"), "old texture"));
    app_run run(x, home.path(), {model}, {}, 32 * 1024);
    baked(run);
    save_as(run, out.file("saved.obj"));
    const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
    ASSERT_NE(box, 0u) << "no failure box\n" << run.log();
    EXPECT_NE(run.log().find(" !ERR: failed to write " + out.file("Box.hdr") +
                             ": cannot write the file: File too large\n"),
              std::string::npos)
        << run.log();
    test_support::press_in(run, box, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    ASSERT_NO_FATAL_FAILURE(told_vertex_ao_lost(run));
    EXPECT_EQ(read_file(out.file("Box.hdr")), "old texture");
    EXPECT_NE(read_file(out.file("saved.mtl")).find("map_Kd Box.hdr\r\n"), std::string::npos);
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(kelvor_save, a_save_over_a_texture_the_model_uses_writes_nothing_and_says_why_in_a_box)
{
    // The model's material library names Box.png beside it: the box's AO texture would replace it.
    const std::string picture = "the user's own picture of the box";
    ASSERT_TRUE(write_file(work.file("look.mtl"), "newmtl look\nmap_Kd Box.png\n"));
    ASSERT_TRUE(write_file(work.file("Box.png"), picture));
    ASSERT_TRUE(write_file(model, "mtllib look.mtl\n" + test_support::floor_and_box_obj()));
    app_run run(x, home.path(), {model});
    baked(run);
    save_as(run, work.file("saved.obj"));
    const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
    ASSERT_NE(box, 0u) << "no box\n" << run.log();
    const std::string log = run.log();
    EXPECT_NE(log.find(" !ERR: refusing to write \"" + work.file("Box.png") + "\" over \"" + work.file("Box.png") +
                       "\", which the input model \"" + model + "\" uses\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(read_file(work.file("Box.png")), picture);
    for (const char* name : {"saved.obj", "saved.mtl"})
        EXPECT_FALSE(test_support::exists(work.file(name))) << name;
    test_support::press_in(run, box, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(kelvor_save, the_menu_saves_the_texture_and_the_vertex_ao_and_copies_the_texture)
{
    app_run run(x, home.path(), {model});
    baked(run);
    run.nudge();

    // The box (object 1): Copy AO Texture to Clipboard, Save AO Texture.
    menu(run, 1, 2);
    unsigned long dialog = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(dialog, 0u) << "no save dialog for Save AO Texture";
    test_support::choose_file(run, dialog, out.file("box_ao.png"));
    ASSERT_TRUE(wait_until([&] { return test_support::exists(out.file("box_ao.png")); }, 60));
    const test_support::grey_image saved = test_support::decode_grey(read_file(out.file("box_ao.png")));
    EXPECT_EQ(saved.width, 256);
    EXPECT_EQ(saved.height, 128);

    menu(run, 1, 1);
    std::string pasted;
    ASSERT_TRUE(wait_until([&] {
        pasted = test_support::run_on_display(run.server,
                                              {"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
        return !pasted.empty();
    }, 30)) << "nothing on the clipboard";
    const test_support::grey_image copied = test_support::decode_grey(pasted);
    EXPECT_EQ(copied.width, saved.width);
    EXPECT_EQ(copied.height, saved.height);
    EXPECT_TRUE(copied.pixels == saved.pixels) << "the clipboard's image differs from the saved texture";

    // The floor (object 0) has per-vertex AO: its menu offers Save Vertex AO first.
    menu(run, 0, 1);
    dialog = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(dialog, 0u) << "no save dialog for Save Vertex AO";
    test_support::choose_file(run, dialog, out.file("floor.dae"));
    ASSERT_TRUE(wait_until([&] { return test_support::exists(out.file("floor.dae")); }, 60));
    const std::string dae = read_file(out.file("floor.dae"));
    EXPECT_NE(dae.find("name=\"Floor\""), std::string::npos) << dae;
    EXPECT_EQ(dae.find("Box"), std::string::npos) << "only the one object";
    EXPECT_NE(dae.find("semantic=\"COLOR\""), std::string::npos) << "per-vertex AO as vertex colours";
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(read_file(run.folder + "/config.info").find("fmt2d 0"), std::string::npos);
}

TEST_F(kelvor_save, a_model_that_cannot_hold_the_per_vertex_ao_is_told_in_a_box_and_the_log)
{
    // OBJ keeps per-vertex AO only as a texture coordinate; saving.v_ao_format is 0 (colours).
    const auto told = [](const std::string& path) {
        return " WARN: per-vertex AO is not written to \"" + path +
               "\" with saving.v_ao_format 0; saving.v_ao_format 1 or 2 keeps it\n";
    };
    app_run run(x, home.path(), {model});
    baked(run);
    run.nudge();

    // The floor's Save Vertex AO, then the whole model with Ctrl+S: one box each, after the save.
    menu(run, 0, 1);
    const unsigned long dialog = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(dialog, 0u) << "no save dialog for Save Vertex AO";
    test_support::choose_file(run, dialog, out.file("floor.obj"));
    for (const std::string& path : {out.file("floor.obj"), out.file("whole.obj")}) {
        SCOPED_TRACE(path);
        if (path == out.file("whole.obj"))
            save_as(run, path);
        const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
        ASSERT_NE(box, 0u) << "no box\n" << run.log();
        EXPECT_TRUE(test_support::exists(path));
        test_support::keep_picture(test_support::grab_window(x, box), "kelvor_save_vertex_ao_box.png");
        const std::string log = run.log();
        const std::size_t at = log.find(told(path));
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(told(path), at + 1), std::string::npos) << "told twice\n" << log;
        test_support::press_in(run, box, "Return");
        ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    }
    EXPECT_EQ(run.log().find(" !ERR: "), std::string::npos) << run.log();
    EXPECT_TRUE(run.close());
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(kelvor_save, a_save_during_a_bake_names_the_objects_without_ao_in_a_box_and_the_log)
{
    // Four quads: A bakes at once; B and C are skipped until the test sets them to texture mode,
    // then bake long (100,002 directions); D has no UVs and stays skipped.
    std::string obj;
    const char* const names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const std::string x0 = std::to_string(2 * i), x1 = std::to_string(2 * i + 1);
        obj += std::string("g ") + names[i] + "\nv " + x0 + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 0 -1\nv " + x0 +
               " 0 -1\n" + (i < 3 ? "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf -4/-4 -3/-3 -2/-2 -1/-1\n" : "f -4 -3 -2 -1\n");
    }
    const std::string quads = work.file("quads.obj");
    ASSERT_TRUE(write_file(quads, obj));
    ASSERT_TRUE(write_file(home.file("kelvor3/quads.obj.kelvor"),
                           "A\n{\n    mode 3\n    w 2\n    h 2\n    q 2\n}\n"
                           "B\n{\n    mode 2\n    w 2\n    h 2\n    q 101\n}\n"
                           "C\n{\n    mode 2\n    w 2\n    h 2\n    q 101\n}\n"
                           "D\n{\n    mode 2\n}\n"));
    app_run run(x, home.path(), {quads});
    baked(run);

    // Ctrl+A and the "TEX" mode button: B and C bake anew; D, without UVs, keeps skip mode.
    run.key("ctrl+a");
    const test_support::rgb_image shot = run.grab();
    const kelvor3::panel::columns c = kelvor3::panel::panel_columns(shot.width);
    run.click(c.sx + 26, int(shot.height) - 50);
    save_as(run, out.file("scene.fbx"));
    const unsigned long box = test_support::wait_for_dialog(run, "^Save$");
    ASSERT_NE(box, 0u) << "no box\n" << run.log();
    test_support::grab_window(x, box).save_png(std::string(KELVOR_BINARY_DIR) + "/kelvor_save_during_bake_box.png");

    // The model and A's texture are written, B and C have none yet.
    EXPECT_TRUE(test_support::exists(out.file("scene.fbx")));
    EXPECT_TRUE(test_support::exists(out.file("A.png")));
    EXPECT_FALSE(test_support::exists(out.file("B.png")));
    EXPECT_FALSE(test_support::exists(out.file("C.png")));
    const std::string log = run.log();
    EXPECT_NE(log.find(" WARN: 2 objects are saved without AO: their bake had not finished (\"B\", \"C\")\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" WARN: 1 object is saved without AO: it is set to skip (\"D\")\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("INFO: baked in ", log.find("INFO: baked in ") + 1), std::string::npos)
        << "the second bake ended before the save\n" << log;
    test_support::press_in(run, box, "Return");
    ASSERT_TRUE(wait_until([&] { return !test_support::window_visible(run, box); })) << "the box stays";
    EXPECT_EQ(run.log().find(" !ERR: "), std::string::npos) << run.log();
    EXPECT_TRUE(run.close(60));
    EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
