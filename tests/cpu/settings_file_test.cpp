// Per-model settings file: keys, clamping, defaults, round trip and the failed-load rule.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kelvor3/scene/scene.hpp"
#include "support/temp_dir.hpp"

using kelvor3::bake_settings;
using kelvor3::scene;

namespace {

bake_settings settings(std::int32_t mode, std::int32_t w, std::int32_t q, std::int32_t o)
{
    bake_settings s = kelvor3::default_bake_settings(mode == kelvor3::bake_mode::texture);
    s.mode = mode;
    s.w = w;
    s.q = q;
    s.o = o;
    return s;
}

// Appends an object without GPU data (no GL needed to destroy it).
void add_object(scene& s, const std::string& name, bool has_uvs, bake_settings b)
{
    kelvor3::scene_part part;
    part.name = name;
    part.has_uvs = has_uvs;
    part.settings = b;
    s.objects.emplace_back(0u, std::move(part));
    s.object_count = std::uint32_t(s.objects.size());
    s.selection.resize((s.object_count + 31) / 32, 0u);
}

std::string folder_of(const test_support::temp_dir& dir) { return dir.path() + "/"; }

// A reader module whose file yields nothing, and one that fails while reading.
void no_open(const char*) {}
const kelvor3::exchange_mesh* no_next() { return nullptr; }
const kelvor3::exchange_mesh* failing_next() { throw std::runtime_error("unreadable"); }
int closes = 0;
void count_close() { ++closes; }

}  // namespace

TEST(settings_file, keys_of_object_names)
{
    EXPECT_EQ(kelvor3::settings_key("Cube.001"), "Cube_001");
    EXPECT_EQ(kelvor3::settings_key("a.b.c"), "a_b_c");
    EXPECT_EQ(kelvor3::settings_key(""), "_");
    EXPECT_EQ(kelvor3::settings_key("plain"), "plain");

    EXPECT_EQ(kelvor3::settings_path_for("/cfg/", "/models/box.obj"), "/cfg/box.obj.kelvor");
    EXPECT_EQ(kelvor3::settings_path_for("/cfg/", "C:\\models\\box.obj"), "/cfg/box.obj.kelvor");
    EXPECT_EQ(kelvor3::settings_path_for("/cfg/", "box.obj"), "/cfg/box.obj.kelvor");
    EXPECT_EQ(kelvor3::settings_path_for("/cfg/", "models\\"), "/cfg/.kelvor");
}

TEST(settings_file, written_in_the_info_layout)
{
    test_support::temp_dir dir;
    {
        scene s(folder_of(dir).c_str());
        s.settings_path = dir.file("m.obj.kelvor");
        add_object(s, "Cube.001", true, settings(3, 5, 20, 150));
        s.save_settings();
    }
    EXPECT_EQ(test_support::read_file(dir.file("m.obj.kelvor")),
              "Cube_001\n{\n    mode 3\n    w 5\n    h 4\n    aa 2\n    q 20\n    hemi 2\n    o 150\n}\n");
}

TEST(settings_file, equal_keys_share_one_entry)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("m.obj.kelvor");
    {
        scene s(folder_of(dir).c_str());
        s.settings_path = path;
        add_object(s, "Cube.001", true, settings(3, 5, 20, 150));
        add_object(s, "other", true, settings(2, 4, 16, 100));
        add_object(s, "Cube_001", true, settings(4, 6, 30, 200));
        add_object(s, "", false, settings(4, 4, 40, 300));
        s.save_settings();
    }
    const std::string text = test_support::read_file(path);
    EXPECT_EQ(text.find("Cube_001"), 0u);
    EXPECT_EQ(text.find("Cube_001", 1), std::string::npos);
    EXPECT_NE(text.find("\n_\n{"), std::string::npos);

    scene s(folder_of(dir).c_str());
    s.settings_path = path;
    add_object(s, "Cube.001", true, kelvor3::default_bake_settings(true));
    add_object(s, "Cube_001", true, kelvor3::default_bake_settings(true));
    add_object(s, "", false, kelvor3::default_bake_settings(false));
    s.load_settings();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.objects[i].second.settings.mode, 4);
        EXPECT_EQ(s.objects[i].second.settings.w, 6);
        EXPECT_EQ(s.objects[i].second.settings.q, 30);
        EXPECT_EQ(s.objects[i].second.settings.o, 200);
    }
    EXPECT_EQ(s.objects[2].second.settings.q, 40);
    EXPECT_EQ(s.objects[2].second.settings.o, 300);
    s.settings_path.clear();
}

TEST(settings_file, values_are_clamped_or_kept)
{
    struct clamp_case {
        const char* what;
        const char* entry;  // the body of the entry for object "box"
        bool has_uvs;
        bake_settings expected;
    } cases[] = {
        {"below and above the ranges", "mode 9\nw 1\nh 8\naa 0\nq 500\nhemi 7\no 0", true, {4, 2, 7, 2, 101, 3, 1, 1, 1}},
        {"upper ends", "mode 1\nw 99\nh 1\naa 6\nq 1\nhemi 1\no 5000", true, {2, 7, 2, 5, 2, 2, 1000, 1, 1}},
        {"texture mode without uvs", "mode 3", false, {4, 4, 4, 2, 16, 2, 100, 1, 1}},
        {"texture mode with uvs", "mode 3", true, {3, 4, 4, 2, 16, 2, 100, 1, 1}},
        {"only q", "q 51", true, {3, 4, 4, 2, 51, 2, 100, 1, 1}},
        {"not integers keep the values", "mode x\nw 3.5\nq \"\"\no 12abc", true, {3, 4, 4, 2, 16, 2, 100, 1, 1}},
        {"out of int range keeps the value", "q 99999999999", true, {3, 4, 4, 2, 16, 2, 100, 1, 1}},
        {"negative", "o -5\nw -100", true, {3, 2, 4, 2, 16, 2, 1, 1, 1}},
    };
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::temp_dir dir;
        const std::string path = dir.file("box.obj.kelvor");
        ASSERT_TRUE(test_support::write_file(path, std::string("box\n{\n") + c.entry + "\n}\nother\n{\n    q 2\n}\n"));
        scene s(folder_of(dir).c_str());
        s.settings_path = path;
        add_object(s, "box", c.has_uvs, kelvor3::default_bake_settings(c.has_uvs));
        add_object(s, "unlisted", true, kelvor3::default_bake_settings(true));
        s.load_settings();
        const bake_settings& got = s.objects[0].second.settings;
        const bake_settings& e = c.expected;
        EXPECT_EQ(got.mode, e.mode);
        EXPECT_EQ(got.w, e.w);
        EXPECT_EQ(got.h, e.h);
        EXPECT_EQ(got.aa, e.aa);
        EXPECT_EQ(got.q, e.q);
        EXPECT_EQ(got.hemi, e.hemi);
        EXPECT_EQ(got.o, e.o);
        EXPECT_EQ(got.scale, 1.0f);
        // Objects without an entry keep their settings.
        EXPECT_EQ(s.objects[1].second.settings.q, 16);
        s.settings_path.clear();
    }
}

TEST(settings_file, missing_or_malformed_files_change_nothing)
{
    for (const char* text : {"", "box\n{\n    mode 4\n", "}\n", "box\n{\n    q \"unterminated\n}\n", "#include \"/nonexistent\"\n",
                             "\x01\x02\xff{{{"}) {
        SCOPED_TRACE(text);
        test_support::temp_dir dir;
        const std::string path = dir.file("box.obj.kelvor");
        ASSERT_TRUE(test_support::write_file(path, text));
        scene s(folder_of(dir).c_str());
        s.settings_path = path;
        add_object(s, "box", true, settings(3, 5, 20, 150));
        s.load_settings();
        EXPECT_EQ(s.objects[0].second.settings.mode, 3);
        EXPECT_EQ(s.objects[0].second.settings.w, 5);
        EXPECT_EQ(s.objects[0].second.settings.q, 20);
        s.settings_path = dir.file("missing.kelvor");
        s.load_settings();
        EXPECT_EQ(s.objects[0].second.settings.q, 20);
        s.settings_path.clear();
    }
}

TEST(settings_file, awkward_names_round_trip)
{
    const char* names[] = {"#name", "#include", "# spaced", "a\\b", "back\\", "\\", "with space", "semi;colon",
                           "quote\"d", "{brace}", "tab\tx", "new\nline", "ünïcode", "'single'"};
    test_support::temp_dir dir;
    const std::string path = dir.file("odd.obj.kelvor");
    {
        scene s(folder_of(dir).c_str());
        s.settings_path = path;
        std::int32_t q = 2;
        for (const char* name : names)
            add_object(s, name, true, settings(3, 4, q++, 100));
    }  // the destructor writes the file
    scene s(folder_of(dir).c_str());
    s.settings_path = path;
    for (const char* name : names)
        add_object(s, name, true, kelvor3::default_bake_settings(true));
    s.load_settings();
    std::int32_t q = 2;
    for (const auto& object : s.objects)
        EXPECT_EQ(object.second.settings.q, q++) << object.second.name;
    s.settings_path.clear();
}

TEST(settings_file, nothing_is_written_without_objects_or_path)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("keep.obj.kelvor");
    ASSERT_TRUE(test_support::write_file(path, "old"));
    {
        scene s(folder_of(dir).c_str());
        s.settings_path = path;
        s.save_settings();
        s.clear();
    }
    EXPECT_EQ(test_support::read_file(path), "old");
    {
        scene s(folder_of(dir).c_str());
        add_object(s, "box", true, kelvor3::default_bake_settings(true));
        s.save_settings();  // no model loaded yet: no path
    }
    EXPECT_EQ(test_support::read_file(path), "old");
    // A folder that does not exist: the failure is swallowed.
    scene s((dir.path() + "/missing/").c_str());
    s.settings_path = dir.path() + "/missing/x.kelvor";
    add_object(s, "box", true, kelvor3::default_bake_settings(true));
    EXPECT_NO_THROW(s.save_settings());
}

TEST(settings_file, clear_saves_and_keeps_the_path)
{
    test_support::temp_dir dir;
    scene s(folder_of(dir).c_str());
    s.settings_path = dir.file("m.obj.kelvor");
    add_object(s, "box", true, settings(3, 5, 20, 150));
    s.set_selected(0, true);
    s.clear();
    EXPECT_NE(test_support::read_file(dir.file("m.obj.kelvor")).find("q 20"), std::string::npos);
    EXPECT_EQ(s.settings_path, dir.file("m.obj.kelvor"));
    EXPECT_TRUE(s.objects.empty());
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(s.object_count, 0u);
    EXPECT_EQ(s.selection_settings.mode, 0);
    EXPECT_EQ(s.selection_settings.o, -1);
}

TEST(settings_file, failed_load_keeps_the_previous_settings_file)
{
    test_support::temp_dir dir;
    const std::string folder = folder_of(dir);
    const std::string first = folder + "first.obj.kelvor", second = folder + "second.obj.kelvor";
    ASSERT_TRUE(test_support::write_file(second, "theirs\n{\n    q 77\n}\n"));
    {
        scene s(folder.c_str());
        s.settings_path = first;
        add_object(s, "mine", true, settings(3, 5, 20, 150));

        const kelvor3::mesh_reader failing{no_open, failing_next, count_close};
        closes = 0;
        EXPECT_THROW(s.load_file("/elsewhere/second.obj", false, &failing), std::runtime_error);
        EXPECT_EQ(closes, 1);  // the reader is closed on the way out
        EXPECT_EQ(s.settings_path, first);
        EXPECT_EQ(s.objects.size(), 1u);
        EXPECT_TRUE(s.files.empty());
    }  // saving now goes to the first model's file, not the second's
    EXPECT_EQ(test_support::read_file(second), "theirs\n{\n    q 77\n}\n");
    EXPECT_NE(test_support::read_file(first).find("mine"), std::string::npos);
}

TEST(settings_file, empty_model_points_at_its_settings_file)
{
    test_support::temp_dir dir;
    const std::string folder = folder_of(dir);
    ASSERT_TRUE(test_support::write_file(folder + "box.obj.kelvor", "mine\n{\n    q 33\n}\n"));
    scene s(folder.c_str());
    add_object(s, "mine", true, kelvor3::default_bake_settings(true));
    const kelvor3::mesh_reader empty{no_open, no_next, count_close};
    s.load_file("/a/b/box.obj", true, &empty);
    EXPECT_EQ(s.settings_path, folder + "box.obj.kelvor");
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].vertex_array.name, 0u);
    EXPECT_EQ(s.files[0].vertex_buffer.name, 0u);
    EXPECT_EQ(s.objects.size(), 1u);
    // Loading reads the settings file into every object of the scene.
    EXPECT_EQ(s.objects[0].second.settings.q, 33);
    s.settings_path.clear();
}
