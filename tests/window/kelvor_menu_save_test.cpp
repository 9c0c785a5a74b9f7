// The object context menu of the real kelvor, driven from outside: "Save AO Texture" and "Save
// Vertex AO" write what the save dialog is given, and "Copy AO Texture to Clipboard" leaves an
// image that another program (xclip) reads back equal to the saved texture.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kelvor3/app/panel_layout.hpp"
#include "support/app_dialogs.hpp"
#include "support/app_driver.hpp"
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

struct grey_image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A PNG (file content) as grey values, rows from the top.
grey_image decode_grey(const std::string& png)
{
    grey_image image;
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()),
                                                &image.width, &image.height, &channels, 1);
    if (data) {
        image.pixels.assign(data, data + std::size_t(image.width) * std::size_t(image.height));
        stbi_image_free(data);
    }
    return image;
}

class kelvor_menu_save : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        ASSERT_EQ(::mkdir(home.file("kelvor3").c_str(), 0755), 0);
        ASSERT_TRUE(write_file(home.file("kelvor3/config.info"), "other\n{\n    auto_update false\n}\n"));
        ASSERT_TRUE(write_file(home.file("kelvor3/floor_and_box.obj.kelvor"), model_settings));
        ASSERT_TRUE(write_file(model, test_support::floor_and_box_obj()));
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
                                                  "mouseup", "3", "sleep", "1"});
        std::vector<std::string> keys{"/usr/bin/xdotool"};
        for (int i = 0; i < downs; ++i)
            keys.insert(keys.end(), {"key", "Down", "sleep", "0.2"});
        keys.insert(keys.end(), {"key", "Return"});
        test_support::run_on_display(run.server, keys);
    }

    test_support::x_server x;
    temp_dir home, work, out;
    const std::string model = work.file("floor_and_box.obj");
};

TEST_F(kelvor_menu_save, the_menu_saves_the_texture_and_the_vertex_ao_and_copies_the_texture)
{
    app_run run(x, home.path(), {model});
    ASSERT_NE(run.window(), 0u) << run.log();
    ASSERT_TRUE(wait_until([&] { return run.log().find("INFO: baked in ") != std::string::npos; }, 300)) << run.log();
    run.nudge();

    // The box (object 1): Copy AO Texture to Clipboard, Save AO Texture.
    menu(run, 1, 2);
    unsigned long dialog = test_support::wait_for_dialog(run, "^Save As$");
    ASSERT_NE(dialog, 0u) << "no save dialog for Save AO Texture";
    test_support::choose_file(run, dialog, out.file("box_ao.png"));
    ASSERT_TRUE(wait_until([&] { return test_support::exists(out.file("box_ao.png")); }, 60));
    const grey_image saved = decode_grey(read_file(out.file("box_ao.png")));
    EXPECT_EQ(saved.width, 256);
    EXPECT_EQ(saved.height, 128);

    menu(run, 1, 1);
    std::string pasted;
    ASSERT_TRUE(wait_until([&] {
        pasted = test_support::run_on_display(run.server,
                                              {"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
        return !pasted.empty();
    }, 30)) << "nothing on the clipboard";
    const grey_image copied = decode_grey(pasted);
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

}  // namespace
