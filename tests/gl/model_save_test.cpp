// Saving from kelvor without its dialogs: the model through the writer its ending picks with the
// AO textures beside it, their unique bare names, the overwrite question, the saving settings,
// and files that cannot be written.

#include "support/gl_fixture.hpp"
#include "support/grey_png.hpp"
#include "support/model_texts.hpp"
#include "support/ray_caster.hpp"
#include "support/temp_dir.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvor3/app/model_save.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/vertex_grid.hpp"

using namespace kelvor3;
using test_support::grey_image;
using test_support::read_file;
using test_support::upload_texels;
using test_support::write_file;

namespace {

// Five unit quads: two named alike once made safe for files, a floor without UVs, an object
// that keeps no AO and one whose name is cleared after loading.
const char* const model_text =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "v 0 0 2\nv 1 0 2\nv 1 1 2\nv 0 1 2\n"
    "v 0 0 3\nv 1 0 3\nv 1 1 3\nv 0 1 3\n"
    "v 0 0 4\nv 1 0 4\nv 1 1 4\nv 0 1 4\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "g wall/left\nf 1/1 2/2 3/3 4/4\n"
    "g wall:left\nf 5/1 6/2 7/3 8/4\n"
    "g floor\nf 9 10 11 12\n"
    "g plain\nf 13/1 14/2 15/3 16/4\n"
    "g nameless\nf 17/1 18/2 19/3 20/4\n";

constexpr unsigned tex_w = 8, tex_h = 4;

// Row v (from the bottom) holds v / 4 + column / 100: the top row is the brightest.
std::vector<float> ramp()
{
    std::vector<float> t;
    for (unsigned v = 0; v < tex_h; ++v)
        for (unsigned u = 0; u < tex_w; ++u)
            t.push_back(float(v) / 4 + float(u) / 100);
    return t;
}

grey_image load_grey(const std::string& path)
{
    return test_support::decode_grey(read_file(path));
}

// The "v" lines of an OBJ text as numbers.
std::vector<std::array<float, 3>> obj_positions(const std::string& text)
{
    std::vector<std::array<float, 3>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("v ", 0) == 0) {
            std::array<float, 3> p{};
            std::istringstream(line.substr(2)) >> p[0] >> p[1] >> p[2];
            out.push_back(p);
        }
    return out;
}

// The lines of an OBJ text from "g name" up to the next group.
std::string obj_group(const std::string& text, const std::string& name)
{
    const std::size_t start = text.find("\ng " + name + "\r\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find("\ng ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct recorded_callbacks {
    bool answer = true;
    std::vector<std::string> asked, failed, reasons, refused, vertex_ao_lost, ao_missing;

    save_callbacks callbacks()
    {
        return {[this](const std::string& path) {
                    asked.push_back(path);
                    return answer;
                },
                [this](const std::string& path, const std::string& reason) {
                    failed.push_back(path);
                    reasons.push_back(reason);
                },
                [this](const std::string& reason) { refused.push_back(reason); },
                [this](const std::string& text) { vertex_ao_lost.push_back(text); },
                [this](const std::string& text) { ao_missing.push_back(text); }};
    }
};

class model_save : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        test_support::set_bake_gl_state();
        const std::string model = in.file("model.obj");
        ASSERT_TRUE(write_file(model, model_text));
        s.load_file(model, true);
        ASSERT_EQ(s.objects.size(), 5u);
        for (scene_object& o : s.objects) {
            o.second.settings = default_bake_settings(o.second.has_uvs);
            o.second.settings.scale = 0.01f;  // with o = 100: raw values are written unchanged
        }
        part(0).ao_texture = upload_texels(tex_w, tex_h, ramp());
        part(1).ao_texture = upload_texels(tex_w, tex_h, std::vector<float>(tex_w * tex_h, 0.25f));
        ASSERT_FALSE(part(2).has_uvs);
        const kelvor3::vertex_grid grid = kelvor3::vertex_grid_size(part(2).vertex_count);
        std::vector<float> floor(grid.width * grid.height, 0.0f);
        for (unsigned i = 0; i < part(2).vertex_count; ++i)
            floor[i] = 0.125f * float(i + 1);
        part(2).vertex_ao_texture = upload_texels(grid.width, grid.height, floor);
        part(4).ao_texture = upload_texels(tex_w, tex_h, std::vector<float>(tex_w * tex_h, 0.75f));
        part(4).name.clear();
        options.vertex_ao_format = u_texcoord;  // OBJ keeps per-vertex AO in the U texture coordinate
    }

    scene_part& part(unsigned i) { return s.objects.at(i).second; }
    std::string out_file(const std::string& name) const { return out.file(name); }

    test_support::temp_dir in, out;
    scene s{(in.path() + "/").c_str()};
    save_options options;
    recorded_callbacks calls;
};

TEST_F(model_save, the_ending_picks_the_writer_whatever_its_case)
{
    const struct {
        const char* name;
        const char* marker;
    } cases[] = {
        {"m.obj", "# tarvane obj exporter"}, {"m.OBJ", "# tarvane obj exporter"}, {"m.Obj", "# tarvane obj exporter"},
        {"m.dae", "<COLLADA"},              {"m.DAE", "<COLLADA"},              {"m.fbx", "Kaydara FBX Binary"},
    };
    for (const auto& c : cases) {
        save_model_file(s, out_file(c.name), options, calls.callbacks());
        const std::string text = read_file(out_file(c.name));
        EXPECT_NE(text.find(c.marker), std::string::npos) << c.name;
    }
    EXPECT_TRUE(calls.failed.empty());
}

TEST_F(model_save, obj_output_is_turned_back_for_y_up_only_when_the_setting_asks)
{
    // Loading with Y up turned the objects; an OBJ written with the setting on has the file's
    // positions again, one written with it off keeps the turn.
    const std::vector<std::array<float, 3>> source = obj_positions(model_text);
    options.y_up = true;
    save_model_file(s, out_file("up.OBJ"), options, calls.callbacks());
    const auto up = obj_positions(read_file(out_file("up.OBJ")));
    ASSERT_EQ(up.size(), source.size());
    for (std::size_t i = 0; i < up.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(up[i][k], source[i][k], 1e-5f) << i;

    options.y_up = false;
    save_model_file(s, out_file("turned.obj"), options, calls.callbacks());
    const auto turned = obj_positions(read_file(out_file("turned.obj")));
    ASSERT_EQ(turned.size(), source.size());
    for (std::size_t i = 0; i < turned.size(); ++i) {
        EXPECT_NEAR(turned[i][0], source[i][0], 1e-5f) << i;
        EXPECT_NEAR(turned[i][1], -source[i][2], 1e-5f) << i;
        EXPECT_NEAR(turned[i][2], source[i][1], 1e-5f) << i;
    }
}

TEST_F(model_save, textures_get_unique_safe_names_beside_the_model_which_refers_to_them_bare)
{
    save_model_file(s, out_file("model.obj"), options, calls.callbacks());
    EXPECT_TRUE(calls.failed.empty());
    EXPECT_TRUE(calls.asked.empty());

    // wall/left and wall:left both make wall-left: the second gets _2; the nameless object is
    // called after its number in the scene.
    const grey_image first = load_grey(out_file("wall-left.png"));
    ASSERT_EQ(first.width, int(tex_w));
    ASSERT_EQ(first.height, int(tex_h));
    // The image's first row is the texture's top row (the brightest).
    EXPECT_EQ(first.pixels[0], static_cast<unsigned char>(0.75f * 255 + 0.5f));
    EXPECT_EQ(first.pixels[(tex_h - 1) * tex_w], 0);
    const grey_image second = load_grey(out_file("wall-left_2.png"));
    ASSERT_EQ(second.pixels.size(), std::size_t(tex_w * tex_h));
    EXPECT_EQ(second.pixels[0], 64);
    const grey_image nameless = load_grey(out_file("object_5.png"));
    ASSERT_EQ(nameless.pixels.size(), std::size_t(tex_w * tex_h));
    EXPECT_EQ(nameless.pixels[0], 191);

    const std::string obj = read_file(out_file("model.obj"));
    const std::string mtl = read_file(out_file("model.mtl"));
    EXPECT_NE(obj.find("mtllib model.mtl"), std::string::npos);
    EXPECT_NE(obj_group(obj, "wall/left").find("usemtl wall-left.png"), std::string::npos) << obj;
    EXPECT_NE(obj_group(obj, "wall:left").find("usemtl wall-left_2.png"), std::string::npos) << obj;
    for (const char* file : {"wall-left.png", "wall-left_2.png", "object_5.png"})
        EXPECT_NE(mtl.find(std::string("map_Kd ") + file + "\r\n"), std::string::npos) << file << "\n" << mtl;
    EXPECT_EQ(mtl.find(out.path()), std::string::npos) << "texture references carry no folder\n" << mtl;

    // Per-vertex AO in the U coordinate; the object with neither AO is written with the plain
    // material, not with the material of the object before it.
    EXPECT_NE(obj_group(obj, "floor").find("usemtl vertex_ao_U"), std::string::npos) << obj;
    const std::string plain = obj_group(obj, "plain");
    ASSERT_FALSE(plain.empty()) << obj;
    EXPECT_NE(plain.find("usemtl default\r\n"), std::string::npos) << plain;
    EXPECT_NE(mtl.find("newmtl default\r\nKd 1 1 1\r\n"), std::string::npos) << mtl;
}

// Only '/' separates folders here: a save to "sub\\model.obj" writes that file with its textures
// and its material library beside it, and the model refers to the library by its name.
TEST_F(model_save, a_backslash_in_the_path_is_part_of_the_file_name)
{
    save_model_file(s, out_file("sub\\model.obj"), options, calls.callbacks());
    EXPECT_TRUE(calls.failed.empty());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"object_5.png", "sub-model.mtl", "sub\\model.obj", "wall-left.png",
                                            "wall-left_2.png"}));
    EXPECT_NE(read_file(out_file("sub\\model.obj")).find("\r\nmtllib sub-model.mtl\r\n"), std::string::npos);
}

// A model no writer takes is refused before anything is written: no texture lands beside it,
// and the reason is given, once per save.
TEST_F(model_save, a_model_no_writer_takes_writes_nothing_and_says_why)
{
    for (const char* name : {"m.3mf", "m.PBRT", "m", "m.unknownformat"}) {
        const std::string path = out_file(name);
        recorded_callbacks record;
        save_model_file(s, path, options, record.callbacks());
        save_vertex_ao_file(part(2), path, options, s.inputs, record.callbacks());
        const std::string reason = "refusing to write \"" + path + "\": no writer takes the file's extension";
        EXPECT_EQ(record.refused, (std::vector<std::string>{reason, reason})) << name;
        EXPECT_TRUE(record.asked.empty() && record.failed.empty()) << name;
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << name;
    }
}

TEST_F(model_save, an_object_with_neither_ao_carries_no_texture_nor_values)
{
    // Only the plain object: nothing refers to a texture or holds AO in any writer.
    std::vector<scene_object> others;
    for (unsigned i : {4u, 2u, 1u, 0u}) {
        others.push_back(std::move(s.objects[i]));
        s.objects.erase(s.objects.begin() + i);
    }
    ASSERT_EQ(s.objects.size(), 1u);
    options.vertex_ao_format = vertex_color;
    save_model_file(s, out_file("plain.obj"), options, calls.callbacks());
    save_model_file(s, out_file("plain.dae"), options, calls.callbacks());
    EXPECT_TRUE(calls.failed.empty());
    const std::string obj = read_file(out_file("plain.obj"));
    EXPECT_NE(obj.find("usemtl default\r\n"), std::string::npos) << obj;
    EXPECT_EQ(read_file(out_file("plain.mtl")), "newmtl default\r\nKd 1 1 1\r\n");
    const std::string dae = read_file(out_file("plain.dae"));
    ASSERT_NE(dae.find("<COLLADA"), std::string::npos);
    EXPECT_EQ(dae.find("COLOR"), std::string::npos) << dae;
}

TEST_F(model_save, the_image_format_setting_is_clamped_and_picks_the_extension)
{
    const struct {
        int stored;
        const char* file;
        const char* magic;
    } cases[] = {
        {7, "wall-left.hdr", "#?RADIANCE"},
        {2, "wall-left.hdr", "#?RADIANCE"},
        {-1, "wall-left.png", "\x89PNG"},
        {1, "wall-left.tga", ""},
    };
    for (const auto& c : cases) {
        test_support::temp_dir folder;
        boost::property_tree::ptree config;
        config.put("saving.img_format", c.stored);
        const save_options read = read_save_options(config);
        save_model_file(s, folder.file("model.obj"), read, calls.callbacks());
        const std::string image = read_file(folder.file(c.file));
        ASSERT_FALSE(image.empty()) << c.stored;
        EXPECT_EQ(image.rfind(c.magic, 0), 0u) << c.stored;
        if (std::string(c.file).ends_with(".tga")) {
            EXPECT_EQ(image[2], 11) << "run-length encoded grey";
        }
        EXPECT_NE(read_file(folder.file("model.mtl")).find(std::string("map_Kd ") + c.file), std::string::npos)
            << c.stored;
    }
}

TEST_F(model_save, an_existing_image_is_replaced_or_kept_as_the_setting_and_the_answer_say)
{
    const struct {
        bool ask;
        bool answer;
        bool asked;
        bool replaced;
    } cases[] = {
        {false, false, false, true},
        {true, true, true, true},
        {true, false, true, false},
    };
    for (const auto& c : cases) {
        test_support::temp_dir folder;
        ASSERT_TRUE(write_file(folder.file("wall-left.png"), "old image"));
        recorded_callbacks record;
        record.answer = c.answer;
        options.ask_overwrite = c.ask;
        save_model_file(s, folder.file("model.obj"), options, record.callbacks());
        // Only the image that exists is asked about, with its full path.
        EXPECT_EQ(record.asked, c.asked ? std::vector<std::string>{folder.file("wall-left.png")}
                                        : std::vector<std::string>{});
        EXPECT_EQ(read_file(folder.file("wall-left.png")) == "old image", !c.replaced) << c.ask << c.answer;
        // Answering no skips that one image: the model and the other images are written, and the
        // model still refers to the kept image.
        EXPECT_EQ(load_grey(folder.file("wall-left_2.png")).width, int(tex_w));
        EXPECT_EQ(load_grey(folder.file("object_5.png")).width, int(tex_w));
        EXPECT_NE(read_file(folder.file("model.mtl")).find("map_Kd wall-left.png"), std::string::npos);
        EXPECT_TRUE(record.failed.empty());
    }
}

TEST_F(model_save, each_file_that_cannot_be_written_is_reported_once_and_the_rest_is_written)
{
    // A folder where one image should go: that image fails, the others and the model are written.
    ASSERT_EQ(::mkdir(out_file("wall-left_2.png").c_str(), 0755), 0);
    options.ask_overwrite = false;
    save_model_file(s, out_file("model.obj"), options, calls.callbacks());
    EXPECT_EQ(calls.failed, std::vector<std::string>{out_file("wall-left_2.png")});
    EXPECT_EQ(load_grey(out_file("wall-left.png")).width, int(tex_w));
    EXPECT_EQ(load_grey(out_file("object_5.png")).width, int(tex_w));
    EXPECT_NE(read_file(out_file("model.obj")).find("usemtl wall-left_2.png"), std::string::npos);

    // A folder that is a file: every image and the model fail, each reported once, in the order
    // the save met them.
    ASSERT_TRUE(write_file(out_file("file"), "x"));
    recorded_callbacks none;
    save_model_file(s, out_file("file/model.obj"), options, none.callbacks());
    EXPECT_EQ(none.failed, (std::vector<std::string>{out_file("file/wall-left.png"), out_file("file/wall-left_2.png"),
                                                     out_file("file/object_5.png"), out_file("file/model.obj")}));

    // The single saves report their file the same way.
    recorded_callbacks single;
    save_vertex_ao_file(part(2), out_file("file/floor.obj"), options, s.inputs, single.callbacks());
    save_texture_file(part(0), out_file("file/wall.png"), s.inputs, single.callbacks());
    EXPECT_EQ(single.failed, (std::vector<std::string>{out_file("file/floor.obj"), out_file("file/wall.png")}));

    // A writer that can say why its model was not written hands the reason on.
    recorded_callbacks fbx;
    save_model_file(s, out_file("file/model.fbx"), options, fbx.callbacks());
    ASSERT_FALSE(fbx.reasons.empty());
    EXPECT_EQ(fbx.failed.back(), out_file("file/model.fbx"));
    EXPECT_EQ(fbx.reasons.back(), "cannot create the file: Not a directory");
}

TEST_F(model_save, a_model_that_cannot_hold_the_per_vertex_ao_says_so_once_with_the_formats_that_keep_it)
{
    const std::string obj_loss = "\" with saving.v_ao_format 0; saving.v_ao_format 1 or 2 keeps it";
    const struct {
        const char* file;
        int format;
        bool whole_model;  // else the floor alone, with its per-vertex AO
        bool floor_baked;  // the floor carries per-vertex AO
        std::string told;  // after "per-vertex AO is not written to \"PATH"; empty: nothing said
    } cases[] = {
        {"floor.obj", vertex_color, false, true, obj_loss},
        {"model.obj", vertex_color, true, true, obj_loss},
        {"model.stl", u_texcoord, true, true, "\" with saving.v_ao_format 1; no saving.v_ao_format keeps it in this format"},
        {"floor.obj", u_texcoord, false, true, ""},
        {"model.dae", vertex_color, true, true, ""},
        {"model.obj", vertex_color, true, false, ""},  // textures only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.format));
        options.vertex_ao_format = c.format;
        gl::texture floor_ao;
        if (!c.floor_baked)
            std::swap(floor_ao, part(2).vertex_ao_texture);
        recorded_callbacks record;
        const std::string path = out_file(c.file);
        if (c.whole_model)
            save_model_file(s, path, options, record.callbacks());
        else
            save_vertex_ao_file(part(2), path, options, s.inputs, record.callbacks());
        if (!c.floor_baked)
            std::swap(floor_ao, part(2).vertex_ao_texture);
        EXPECT_TRUE(record.failed.empty());
        if (c.told.empty())
            EXPECT_TRUE(record.vertex_ao_lost.empty()) << record.vertex_ao_lost[0];
        else
            EXPECT_EQ(record.vertex_ao_lost,
                      std::vector<std::string>{"per-vertex AO is not written to \"" + path + c.told});
    }
}

TEST_F(model_save, objects_without_the_ao_of_their_settings_are_named_once_per_reason)
{
    // The plain object never has AO; `without` lose theirs for the case, `skipped` are set to skip,
    // `pending` wait for their bake (a restarted bake keeps the last result until it is done).
    const auto unfinished = [](const std::string& what) {
        return what + " saved without AO: " + (what[0] == '1' ? "its" : "their") + " bake had not finished (";
    };
    const struct {
        const char* file;  // "floor.obj": the floor alone with Save Vertex AO
        std::vector<unsigned> without, skipped, pending;
        std::string plain_name;
        std::vector<std::string> told;
    } cases[] = {
        {"model.obj", {}, {3}, {}, "plain", {"1 object is saved without AO: it is set to skip (\"plain\")"}},
        {"model.obj", {}, {}, {3}, "pl\nain\x7f", {unfinished("1 object is") + "\"pl\\x0Aain\\x7F\")"}},
        {"model.obj", {0, 1, 4}, {}, {0, 1, 3, 4}, "plain",
         {unfinished("4 objects are") + "\"wall/left\", \"wall:left\", \"plain\" and 1 more)"}},
        {"model.fbx", {0}, {3}, {0, 1, 2}, "plain",
         {unfinished("1 object is") + "\"wall/left\")", "1 object is saved without AO: it is set to skip (\"plain\")",
          "2 objects are saved with the AO of an earlier bake: their new bake had not finished (\"wall:left\", "
          "\"floor\")"}},
        {"model.obj", {3}, {}, {2, 3}, "", {unfinished("1 object is") + "\"\")",
                                            "1 object is saved with the AO of an earlier bake: its new bake had not "
                                            "finished (\"floor\")"}},
        {"floor.obj", {}, {}, {2}, "plain",
         {"1 object is saved with the AO of an earlier bake: its new bake had not finished (\"floor\")"}},
        {"floor.obj", {}, {}, {3}, "plain", {}},
        {"missing/model.obj", {}, {3}, {}, "plain", {}},  // not written: nothing to tell
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.plain_name);
        for (unsigned i = 0; i < s.objects.size(); ++i) {
            part(i).needs_bake = false;
            part(i).settings.mode = part(i).has_uvs ? bake_mode::texture : bake_mode::vertex;
        }
        part(3).name = c.plain_name;
        std::vector<std::pair<gl::texture, gl::texture>> taken(s.objects.size());
        for (unsigned i : c.without) {
            std::swap(taken[i].first, part(i).ao_texture);
            std::swap(taken[i].second, part(i).vertex_ao_texture);
        }
        for (unsigned i : c.skipped)
            part(i).settings.mode = bake_mode::skip;
        for (unsigned i : c.pending)
            part(i).needs_bake = true;
        recorded_callbacks record;
        const std::string path = out_file(c.file);
        if (std::string(c.file) == "floor.obj")
            save_vertex_ao_file(part(2), path, options, s.inputs, record.callbacks());
        else
            save_model_file(s, path, options, record.callbacks());
        for (unsigned i : c.without) {
            std::swap(taken[i].first, part(i).ao_texture);
            std::swap(taken[i].second, part(i).vertex_ao_texture);
        }
        EXPECT_EQ(record.failed.empty(), std::string(c.file) != "missing/model.obj");
        EXPECT_EQ(record.ao_missing, c.told);
    }
}

TEST_F(model_save, one_object_with_its_vertex_ao_and_one_texture_by_its_ending)
{
    save_vertex_ao_file(part(2), out_file("floor.OBJ"), options, s.inputs, calls.callbacks());
    const std::string obj = read_file(out_file("floor.OBJ"));
    EXPECT_NE(obj.find("g floor"), std::string::npos) << obj;
    EXPECT_EQ(obj.find("g plain"), std::string::npos) << "only the one object";
    EXPECT_NE(obj.find("usemtl vertex_ao_U"), std::string::npos) << obj;
    // The floor's four vertices carry 0.125 .. 0.5 in U.
    for (const char* value : {"vt 0.125 ", "vt 0.25 ", "vt 0.375 ", "vt 0.5 "})
        EXPECT_NE(obj.find(value), std::string::npos) << value << "\n" << obj;

    save_texture_file(part(0), out_file("one.PNG"), s.inputs, calls.callbacks());
    EXPECT_EQ(read_file(out_file("one.PNG")).rfind("\x89PNG", 0), 0u);
    save_texture_file(part(0), out_file("one.Hdr"), s.inputs, calls.callbacks());
    EXPECT_EQ(read_file(out_file("one.Hdr")).rfind("#?RADIANCE", 0), 0u);
    save_texture_file(part(0), out_file("one.tga"), s.inputs, calls.callbacks());
    const grey_image tga = load_grey(out_file("one.tga"));
    EXPECT_EQ(tga.width, int(tex_w));
    EXPECT_EQ(tga.height, int(tex_h));
    EXPECT_TRUE(calls.failed.empty());
}

// A save none of whose files may replace a file the loaded model is or uses writes nothing and
// says why; files the model does not use are written over as before.
TEST_F(model_save, saves_over_a_file_the_input_uses_write_nothing_and_say_why)
{
    // The chair: its library names the picture that its object's AO texture would replace.
    test_support::temp_dir folder;
    const std::string chair = folder.file("Chair.obj"), library = folder.file("shared.mtl"),
                      picture = folder.file("Chair.png");
    const std::map<std::string, std::string> inputs = {
        {chair, "mtllib shared.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng Chair\nusemtl wood\n"
                "f 1/1 2/2 3/3\n"},
        {library, "newmtl wood\nmap_Kd Chair.png\n"},
        {picture, "the user's own picture"}};
    for (const auto& [path, text] : inputs)
        ASSERT_TRUE(write_file(path, text));
    scene chairs{(in.path() + "/").c_str()};
    chairs.load_file(chair, true);
    ASSERT_EQ(chairs.objects.size(), 1u);
    scene_part& object = chairs.objects[0].second;
    object.settings.scale = 0.01f;
    object.ao_texture = upload_texels(tex_w, tex_h, ramp());

    const std::string uses = "\", which the input model \"" + chair + "\" uses";
    struct refused_case {
        const char* label;
        std::function<void(const save_callbacks&)> save;
        std::string reason;
    };
    const std::vector<refused_case> cases = {
        {"model whose texture is the picture",
         [&](const save_callbacks& c) { save_model_file(chairs, folder.file("Chair_ao.obj"), options, c); },
         "refusing to write \"" + picture + "\" over \"" + picture + uses},
        {"model whose library is the input's",
         [&](const save_callbacks& c) { save_model_file(chairs, folder.file("shared.obj"), options, c); },
         "refusing to write \"" + library + "\" over \"" + library + uses},
        {"model over the model itself",
         [&](const save_callbacks& c) { save_model_file(chairs, folder.file("./Chair.obj"), options, c); },
         "refusing to write \"" + folder.file("./Chair.obj") + "\" over the input model \"" + chair + "\""},
        {"vertex AO model whose library is the input's",
         [&](const save_callbacks& c) {
             save_vertex_ao_file(object, folder.file("shared.OBJ"), options, chairs.inputs, c);
         },
         "refusing to write \"" + folder.file("shared.mtl") + "\" over \"" + library + uses},
        {"texture over the picture",
         [&](const save_callbacks& c) { save_texture_file(object, picture, chairs.inputs, c); },
         "refusing to write \"" + picture + "\" over \"" + picture + uses},
    };
    for (const refused_case& c : cases) {
        recorded_callbacks record;
        c.save(record.callbacks());
        EXPECT_EQ(record.refused, std::vector<std::string>{c.reason}) << c.label;
        EXPECT_TRUE(record.asked.empty() && record.failed.empty()) << c.label;
        for (const auto& [path, text] : inputs)
            EXPECT_EQ(read_file(path), text) << c.label << ": " << path;
        for (const char* name : {"Chair_ao.obj", "Chair_ao.mtl", "shared.obj", "shared.OBJ"})
            EXPECT_FALSE(test_support::exists(folder.file(name))) << c.label << ": " << name;
    }

    // A model read through Assimp: the image its material names is its own as well.
    const std::string gltf = folder.file("tri.gltf"), image = folder.file("Tri.png");
    ASSERT_TRUE(write_file(gltf, model_texts::gltf_textured("tri.bin", "Tri.png")));
    ASSERT_TRUE(write_file(folder.file("tri.bin"), model_texts::gltf_textured_buffer()));
    ASSERT_TRUE(write_file(image, "the user's own image"));
    chairs.load_file(gltf, true);  // moves the objects: `object` is gone
    ASSERT_EQ(chairs.objects.size(), 2u);
    chairs.objects[1].second.settings.scale = 0.01f;
    chairs.objects[1].second.ao_texture = upload_texels(tex_w, tex_h, ramp());
    recorded_callbacks assimp;
    save_model_file(chairs, folder.file("both.dae"), options, assimp.callbacks());
    EXPECT_EQ(assimp.refused, std::vector<std::string>{"refusing to write \"" + picture + "\" over \"" + picture + uses});
    save_texture_file(chairs.objects[1].second, folder.file("./Tri.png"), chairs.inputs, assimp.callbacks());
    EXPECT_EQ(assimp.refused.back(), "refusing to write \"" + folder.file("./Tri.png") + "\" over \"" + image +
                                         "\", which the input model \"" + gltf + "\" uses");
    EXPECT_EQ(read_file(image), "the user's own image");
    EXPECT_FALSE(test_support::exists(folder.file("both.dae")));

    // A glTF output writes its buffer beside it, named after it: out.gltf's would be out.bin,
    // the buffer of the glTF input m.gltf.
    const std::string buffered = folder.file("m.gltf"), buffer = folder.file("out.bin");
    ASSERT_TRUE(write_file(buffered, model_texts::gltf_textured("out.bin")));
    ASSERT_TRUE(write_file(buffer, model_texts::gltf_textured_buffer()));
    chairs.load_file(buffered, true);
    ASSERT_EQ(chairs.objects.size(), 3u);
    recorded_callbacks over;
    save_model_file(chairs, folder.file("out.gltf"), options, over.callbacks());
    save_vertex_ao_file(chairs.objects[2].second, folder.file("out.gltf"), options, chairs.inputs, over.callbacks());
    const std::string over_buffer =
        "refusing to write \"" + buffer + "\" over \"" + buffer + "\", which the input model \"" + buffered + "\" uses";
    EXPECT_EQ(over.refused, (std::vector<std::string>{over_buffer, over_buffer}));
    EXPECT_TRUE(over.asked.empty() && over.failed.empty());
    EXPECT_EQ(read_file(buffer), model_texts::gltf_textured_buffer());
    EXPECT_EQ(read_file(buffered), model_texts::gltf_textured("out.bin"));
    EXPECT_FALSE(test_support::exists(folder.file("out.gltf")));

    // glTF and X3D name their images by percent-encoded URIs: "Old%20Chair.png" is the file
    // "Old Chair.png", which the AO texture of the object "Old Chair" would replace; a file URI
    // names the file of its path, beside the model or absolute ("<folder>" stands for the model's
    // folder).
    struct uri_case {
        std::string model_name;
        std::string text;  // the model
        std::string name;  // its object's
    };
    auto gltf_naming = [](const std::string& uri, const std::string& name) {
        return model_texts::gltf_textured(model_texts::gltf_textured_buffer_data_uri, uri, name);
    };
    const uri_case encoded_images[] = {
        {"chair.gltf", gltf_naming("Old%20Chair.png", "Old Chair"), "Old Chair"},
        {"chair.gltf", gltf_naming("Stuhl%20%C3%A4.png", "Stuhl \xC3\xA4"), "Stuhl \xC3\xA4"},
        {"chair.gltf", gltf_naming("file:Old%20Chair.png", "Old Chair"), "Old Chair"},
        {"chair.gltf", gltf_naming("file://<folder>/Old%20Chair.png", "Old Chair"), "Old Chair"},
        {"chair.x3d", model_texts::x3d_textured("Old%20Chair.png", "Old Chair"), "Old Chair"},
        {"chair.x3d", model_texts::x3d_textured("\"Old Chair.png\"", "Old Chair"), "Old Chair"},
    };
    for (const auto& [model_name, text, name] : encoded_images) {
        test_support::temp_dir encoded;
        const std::string model = encoded.file(model_name), image = encoded.file(name + ".png");
        const std::string model_text = boost::replace_all_copy(text, "<folder>", encoded.path());
        ASSERT_TRUE(write_file(model, model_text));
        ASSERT_TRUE(write_file(image, "the user's own image"));
        scene named{(in.path() + "/").c_str()};
        named.load_file(model, true);
        ASSERT_EQ(named.objects.size(), 1u);
        named.objects[0].second.settings.scale = 0.01f;
        named.objects[0].second.ao_texture = upload_texels(tex_w, tex_h, ramp());
        recorded_callbacks record;
        save_model_file(named, encoded.file("chair_ao.obj"), options, record.callbacks());
        save_texture_file(named.objects[0].second, image, named.inputs, record.callbacks());
        const std::string refusal =
            "refusing to write \"" + image + "\" over \"" + image + "\", which the input model \"" + model + "\" uses";
        EXPECT_EQ(record.refused, (std::vector<std::string>{refusal, refusal})) << model_text;
        EXPECT_EQ(read_file(image), "the user's own image") << model_text;
        EXPECT_FALSE(test_support::exists(encoded.file("chair_ao.obj"))) << model_text;
    }

    // Elsewhere the same names are free, and a picture the model does not use is replaced.
    ASSERT_TRUE(write_file(out_file("Chair.png"), "an earlier save's texture"));
    recorded_callbacks record;
    options.ask_overwrite = false;
    save_model_file(chairs, out_file("shared.obj"), options, record.callbacks());
    save_texture_file(chairs.objects[0].second, out_file("own.png"), chairs.inputs, record.callbacks());
    EXPECT_TRUE(record.refused.empty());
    EXPECT_EQ(load_grey(out_file("Chair.png")).width, int(tex_w));
    EXPECT_NE(read_file(out_file("shared.mtl")).find("map_Kd Chair.png"), std::string::npos);
    EXPECT_EQ(load_grey(out_file("own.png")).width, int(tex_w));
}

}  // namespace
