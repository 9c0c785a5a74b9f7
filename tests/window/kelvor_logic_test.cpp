// The application object in-process, hosted in a real window: opening by drop (with and without Ctrl),
// files that cannot be read, the title, the 3D view of a loaded model, turning it, selecting by
// clicks, the UV view and the view settings written at the end.

#include <SDL.h>
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "gl/gl_api.hpp"
#include "kelvor3/app/logic.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "wnd_system/app.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/virtual_keys.hpp"

namespace {

constexpr int width = 640, height = 480;

// A cube of side 2 centred on the origin with one UV island per face.
const char* const cube_obj = R"(v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0.1 0.1
vt 0.9 0.1
vt 0.9 0.9
vt 0.1 0.9
f 1/1 4/2 3/3 2/4
f 5/1 6/2 7/3 8/4
f 1/1 2/2 6/3 5/4
f 2/1 3/2 7/3 6/4
f 3/1 4/2 8/3 7/4
f 4/1 1/2 5/3 8/4
)";

using rgb = std::array<int, 3>;

class kelvor_logic : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.put("scene.y_up", false);
        wnd_system::view_parameters view{};
        view.width = width;
        view.height = height;
        // The host gets the configuration by reference and the temporary folder as its per-user
        // path; `config` is declared before `host`, so it outlives the application that writes
        // into it when it closes.
        host.emplace(std::pair<boost::property_tree::ptree&, const std::string&>(config, dir.path()), view, nullptr);
        app = host->get();
        ASSERT_NE(app, nullptr);
        // The application's window is found through the current GL context, so the title and the
        // pixel reads below go through the same window the host made.
        window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window, nullptr);
        int w = 0, h = 0;
        // The drawable size must match exactly, so that `pixel(x, y)` addresses the application's
        // own coordinates with no scaling.
        SDL_GL_GetDrawableSize(window, &w, &h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        ASSERT_TRUE(test_support::write_file(dir.file("cube.obj"), cube_obj));
        // The leading group lines name the objects "a" and "b", which lets the tests tell from
        // `scene.objects` which file was loaded; cube.obj has no group line.
        ASSERT_TRUE(test_support::write_file(dir.file("second.obj"), std::string("g a\n") + cube_obj));
        ASSERT_TRUE(test_support::write_file(dir.file("third.obj"), std::string("g b\n") + cube_obj));
    }

    // Destroying the application here, while `dir` still exists, lets it write whatever it writes
    // at close into a folder that is still there.
    void TearDown() override { host.reset(); }

    std::string title() const { return SDL_GetWindowTitle(window); }

    // `on_drop` takes an owned array and a separate count, so this builds that array from names
    // resolved inside the temporary folder.
    std::unique_ptr<std::string[]> paths(std::initializer_list<const char*> names) const
    {
        auto p = std::make_unique<std::string[]>(names.size());
        std::size_t i = 0;
        for (const char* n : names)
            p[i++] = dir.file(n);
        return p;
    }

    // One frame; the picture it drew is read from the back buffer before it is swapped.
    void frame()
    {
        app->update();
        // `glFinish` blocks until the frame's drawing is complete, so a following `glReadPixels`
        // sees the whole picture.
        gl::glFinish();
    }

    // GL's window origin is bottom-left, so `y` counts up from the bottom row; only the first
    // three bytes of the RGBA read are kept.
    rgb pixel(int x, int y) const
    {
        std::array<unsigned char, 4> p{};
        gl::glReadBuffer(GL_BACK);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return {p[0], p[1], p[2]};
    }

    // A frame is run between press and release because a pick needs one;
    // `a_press_and_release_without_a_frame_between_picks_nothing` shows that a press and release
    // with no frame between selects nothing.
    void click(std::int16_t x, std::int16_t y)
    {
        app->on_mouse_move(x, y, 0);
        app->on_mouse_button(x, y, 1);
        frame();
        app->on_mouse_button(x, y, 0);
        frame();
    }

    test_support::temp_dir dir;
    boost::property_tree::ptree config;
    SDL_Window* window = nullptr;
    // The host is optional so that a test can destroy the application early, as
    // `closing_writes_the_view_settings_into_the_configuration` does, and read what it left in
    // `config`.
    std::optional<wnd_system::application<kelvor3::logic>> host;
    kelvor3::logic* app = nullptr;
};

const rgb white{255, 255, 255};

TEST_F(kelvor_logic, the_second_frame_titles_the_empty_window)
{
    frame();
    EXPECT_EQ(title(), "Kelvor 3.0.54");
    // Only from the second frame on does the title carry the help hint.
    frame();
    EXPECT_EQ(title(), "Kelvor 3.0.54 - Press F1 for help");
    EXPECT_EQ(pixel(width / 2, height / 2), white);
}

TEST_F(kelvor_logic, a_drop_replaces_the_scene_and_a_drop_with_ctrl_adds_to_it)
{
    frame();
    frame();
    app->on_drop(paths({"cube.obj"}), 1, false);
    frame();
    EXPECT_EQ(app->scene.object_count, 1u);
    EXPECT_EQ(title(), "cube.obj - Kelvor 3.0.54");

    // The last argument `true` (Ctrl held) appends: 1 + 2 objects makes 3, and with objects from
    // several files the title names no file.
    app->on_drop(paths({"second.obj", "third.obj"}), 2, true);
    frame();
    EXPECT_EQ(app->scene.object_count, 3u);
    EXPECT_EQ(title(), "Kelvor 3.0.54");

    // A drop without Ctrl clears everything, so only object "b" from third.obj remains.
    app->on_drop(paths({"third.obj"}), 1, false);
    frame();
    ASSERT_EQ(app->scene.object_count, 1u);
    EXPECT_EQ(app->scene.objects[0].second.name, "b");
    EXPECT_EQ(title(), "third.obj - Kelvor 3.0.54");
}

TEST_F(kelvor_logic, of_two_drops_before_a_frame_only_the_second_is_loaded)
{
    app->on_drop(paths({"second.obj"}), 1, false);
    // Both drops arrive before any frame; the second replaces the pending first, so "a" is never
    // loaded.
    app->on_drop(paths({"third.obj"}), 1, false);
    frame();
    ASSERT_EQ(app->scene.object_count, 1u);
    EXPECT_EQ(app->scene.objects[0].second.name, "b");
}

// Boxes the application shows while it lives, answered OK at once: caption and text.
struct box_record {
    std::vector<std::pair<std::string, std::string>> shown;

    box_record()
    {
        // The hook captures `this`, which is why copying is deleted: a copy would leave the hook
        // writing into the original's vector.
        wnd_system::detail::message_box_hook = [this](const std::string& caption, const std::string& text) {
            shown.emplace_back(caption, text);
            return wnd_system::box_answer::ok;
        };
    }
    // The hook is cleared so that boxes shown after this object is gone are not recorded into
    // freed memory.
    ~box_record() { wnd_system::detail::message_box_hook = nullptr; }
    box_record(const box_record&) = delete;
    box_record& operator=(const box_record&) = delete;
};

TEST_F(kelvor_logic, files_that_cannot_be_read_change_nothing_and_are_named_in_one_box)
{
    // "second.obj" (object "a") bakes small and fast; "third.obj" holds object "b".
    ASSERT_TRUE(test_support::write_file(dir.file("second.obj.kelvor"), "a\n{\n    w 2\n    h 2\n    q 2\n}\n"));
    // 4096 bytes that are not an OBJ model, used to produce the "no objects" message rather than
    // the "cannot read" one.
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 37 + i / 256) & 255);
    ASSERT_TRUE(test_support::write_file(dir.file("noise.obj"), noise));
    ASSERT_TRUE(test_support::write_file(dir.file("empty.ply"), ""));
    // A directory with a model file's name is one more path that cannot be read as a file.
    ASSERT_EQ(::mkdir(dir.file("folder.obj").c_str(), 0755), 0);
    const std::string unreadable = "cannot read model file \"";
    const auto missing = unreadable + dir.file("missing.obj") + "\"";
    const auto folder = unreadable + dir.file("folder.obj") + "\"";
    const auto nothing = "no objects in model file \"" + dir.file("noise.obj") + "\"";
    const auto empty = unreadable + dir.file("empty.ply") + "\": ";  // and the importer's reason

    const struct {
        std::vector<const char*> files;
        bool append;
        std::vector<std::string> objects;  // afterwards
        std::string title;
        std::vector<std::string> box;  // its lines; the last may go on with a reason
    } cases[] = {
        {{"missing.obj"}, false, {"a"}, "second.obj - Kelvor 3.0.54", {missing}},
        {{"folder.obj"}, true, {"a"}, "second.obj - Kelvor 3.0.54", {folder}},
        {{"noise.obj"}, false, {"a"}, "second.obj - Kelvor 3.0.54", {nothing}},
        {{"empty.ply"}, false, {"a"}, "second.obj - Kelvor 3.0.54", {empty}},
        {{"missing.obj", "third.obj", "noise.obj"}, false, {"b"}, "third.obj - Kelvor 3.0.54", {missing, nothing}},
        {{"third.obj", "empty.ply"}, true, {"a", "b"}, "Kelvor 3.0.54", {empty}},
    };
    frame();
    frame();  // past the second frame, which titles the window for no file
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.files[0]) + (c.append ? " added" : " replacing"));
        // Each case starts again from second.obj alone, so a scene changed by an earlier case
        // cannot leak into the next one.
        app->open_files({dir.file("second.obj")});
        for (int i = 0; i < 5000 && (i == 0 || app->bake.running()); ++i)
            frame();
        ASSERT_FALSE(app->bake.running());
        ASSERT_EQ(app->scene.object_count, 1u);
        // A nonzero texture name shows that the bake produced a texture; it is compared again
        // after the drop.
        const unsigned baked = app->scene.objects[0].second.ao_texture.name;
        ASSERT_NE(baked, 0u);
        ASSERT_EQ(title(), "second.obj - Kelvor 3.0.54");

        // The log capture and the box record live only for this iteration, so each case sees only
        // its own messages.
        test_support::log_capture log;
        box_record boxes;
        auto p = std::make_unique<std::string[]>(c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i)
            p[i] = dir.file(c.files[i]);
        app->on_drop(std::move(p), unsigned(c.files.size()), c.append);
        frame();

        std::vector<std::string> names;
        for (const auto& object : app->scene.objects)
            names.push_back(object.second.name);
        EXPECT_EQ(names, c.objects);
        EXPECT_EQ(title(), c.title);
        if (c.objects.size() == 1 && c.objects[0] == "a") {
            // Not loaded again, not baked again.
            EXPECT_EQ(app->scene.objects[0].second.ao_texture.name, baked);
            EXPECT_FALSE(app->bake.running());
        }
        // Exactly one box per drop, even when several files fail, as in the fifth case.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].first, "Open");
        const std::string& text = boxes.shown[0].second;
        std::string expected;
        for (const std::string& line : c.box)
            expected += (expected.empty() ? "" : "\n") + line;
        // Only a prefix is compared, because the last line may be followed by the importer's
        // reason.
        EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
        // The newline count, here lines minus one, rules out any line beyond the expected ones,
        // including a reason spread over several lines.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(c.box.size() - 1)) << text;
        for (const std::string& line : c.box)
            EXPECT_NE(log.text().find(" !ERR: " + line), std::string::npos) << log.text();
    }
}

TEST_F(kelvor_logic, a_loaded_model_shows_centred_and_a_left_drag_turns_it)
{
    app->open_files({dir.file("cube.obj")});
    frame();
    const rgb centre = pixel(width / 2, height / 2);
    EXPECT_NE(centre, white);
    EXPECT_EQ(centre[0], centre[1]);  // grey shading, not tinted
    // The four corner pixels, 2 pixels in from each edge, must be background, so the model is
    // drawn away from the window's edges.
    for (auto [x, y] : {std::pair{2, 2}, {width - 3, 2}, {2, height - 3}, {width - 3, height - 3}})
        EXPECT_EQ(pixel(x, y), white) << x << ", " << y;

    std::vector<rgb> before;
    // Every 8th pixel of the middle row gives 80 samples to compare before and after the drag.
    for (int x = 0; x < width; x += 8)
        before.push_back(pixel(x, height / 2));
    // A button state of 1 in the move events marks a left drag: it starts at (100, 100) and goes
    // 60 pixels right in steps of 10.
    app->on_mouse_move(100, 100, 1);
    for (std::int16_t x = 100; x <= 160; x += 10)
        app->on_mouse_move(x, 110, 1);
    frame();
    std::vector<rgb> after;
    for (int x = 0; x < width; x += 8)
        after.push_back(pixel(x, height / 2));
    EXPECT_NE(before, after);
    EXPECT_NE(pixel(width / 2, height / 2), white);
}

TEST_F(kelvor_logic, a_click_on_an_object_tints_it_and_a_click_on_the_background_clears)
{
    app->open_files({dir.file("cube.obj")});
    frame();
    const rgb plain = pixel(width / 2, height / 2);
    click(width / 2, height / 2);
    EXPECT_TRUE(app->scene.is_selected(0));
    const rgb tinted = pixel(width / 2, height / 2);
    EXPECT_NE(tinted, plain);
    EXPECT_GT(tinted[0], tinted[2]);  // the default selection colour is yellowish

    // (3, 3) is a background corner, so this click hits no object and clears the selection.
    click(3, 3);
    EXPECT_FALSE(app->scene.is_selected(0));
    EXPECT_EQ(pixel(width / 2, height / 2), plain);
}

TEST_F(kelvor_logic, a_press_and_release_without_a_frame_between_picks_nothing)
{
    app->open_files({dir.file("cube.obj")});
    frame();
    app->on_mouse_button(width / 2, height / 2, 1);
    app->on_mouse_button(width / 2, height / 2, 0);
    frame();
    EXPECT_FALSE(app->scene.is_selected(0));
}

TEST_F(kelvor_logic, the_uv_view_shows_the_checker_islands_and_picks_them)
{
    app->open_files({dir.file("cube.obj")});
    frame();
    // Menu down, '2' up, menu up is the Alt+2 chord, checked by `uv_mode` turning true before any
    // frame runs.
    app->on_key_down(wnd_system::vk::menu);
    app->on_key_up('2');
    app->on_key_up(wnd_system::vk::menu);
    ASSERT_TRUE(app->uv_mode);
    frame();
    // The object's square fills the window's height: the island shows grey in the middle, the
    // background at the window's sides.
    EXPECT_EQ(pixel(width / 2, height / 2), (rgb{191, 191, 191}));
    EXPECT_EQ(pixel(3, height / 2), white);
    click(width / 2, height / 2);
    EXPECT_TRUE(app->scene.is_selected(0));
}

TEST_F(kelvor_logic, closing_writes_the_view_settings_into_the_configuration)
{
    app->on_key_down(wnd_system::vk::menu);
    // The same chord with '4' is pressed before close; the configuration read below shows what the
    // view settings were when the application closed.
    app->on_key_up('4');
    app->on_key_up(wnd_system::vk::menu);
    // Destroying the application is what writes the `view.*` keys into `config`.
    host.reset();
    EXPECT_NEAR(config.get<float>("view.fov"), 60.0f, 1e-4f);
    EXPECT_EQ(config.get<bool>("view.wire_mode"), true);
    EXPECT_EQ(config.get<bool>("view.uv_mode"), false);
    EXPECT_EQ(config.get<bool>("view.obj_list"), true);
    EXPECT_EQ(config.get<bool>("view.ao_settings"), true);
}

}  // namespace
