// End-to-end runs of the built kelvorbatch on generated models: settings echo, baked values,
// file naming, model export, the settings file and the failure cases. Every run has its own
// per-user folder and working folder, and standard input from /dev/null.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "kelvor3/formats/format_modules.hpp"
#include "support/batch_env.hpp"
#include "support/lwo_builder.hpp"
#include "support/model_texts.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::batch_env;
using test_support::names_in;
using test_support::process_result;
using test_support::temp_dir;

// OBJ text of an axis-aligned square in the y = 0 plane of a Y-up file (its normal +y), side
// 2 * half, centred at the origin, with UVs spanning [0, 1] unless without_uvs.
std::string square_obj(const std::string& name, float half, bool facing_up = true, bool without_uvs = false) {
  std::ostringstream s;
  s << "g " << name << "\n";
  s << "v " << -half << " 0 " << half << "\nv " << half << " 0 " << half << "\n";
  s << "v " << half << " 0 " << -half << "\nv " << -half << " 0 " << -half << "\n";
  if (without_uvs) {
    s << (facing_up ? "f -4 -3 -2 -1\n" : "f -1 -2 -3 -4\n");
    return s.str();
  }
  s << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  s << (facing_up ? "f -4/-4 -3/-3 -2/-2 -1/-1\n" : "f -1/-1 -2/-2 -3/-3 -4/-4\n");
  return s.str();
}

// OBJ text of a closed box standing on y = 0, side `size`, centred on the y axis, with its six
// faces laid out as separate UV islands.
std::string box_obj(const std::string& name, float size) {
  const float h = size / 2;
  const float faces[6][4][3] = {
      {{-h, 0, h}, {h, 0, h}, {h, size, h}, {-h, size, h}},
      {{h, 0, -h}, {-h, 0, -h}, {-h, size, -h}, {h, size, -h}},
      {{h, 0, h}, {h, 0, -h}, {h, size, -h}, {h, size, h}},
      {{-h, 0, -h}, {-h, 0, h}, {-h, size, h}, {-h, size, -h}},
      {{-h, size, h}, {h, size, h}, {h, size, -h}, {-h, size, -h}},
      {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}},
  };
  std::ostringstream s;
  s << "g " << name << "\n";
  for (int f = 0; f < 6; ++f) {
    const float u0 = (f % 3) / 3.0f + 0.02f, v0 = (f / 3) / 2.0f + 0.02f, w = 1 / 3.0f - 0.04f, hh = 0.5f - 0.04f;
    const float uv[4][2] = {{u0, v0}, {u0 + w, v0}, {u0 + w, v0 + hh}, {u0, v0 + hh}};
    for (int k = 0; k < 4; ++k) s << "v " << faces[f][k][0] << " " << faces[f][k][1] << " " << faces[f][k][2] << "\n";
    for (int k = 0; k < 4; ++k) s << "vt " << uv[k][0] << " " << uv[k][1] << "\n";
    s << "f -4/-4 -3/-3 -2/-2 -1/-1\n";
  }
  return s.str();
}

struct float_image {
  int width = 0, height = 0;
  std::vector<float> grey;  // first channel, row 0 at the top as stored in the file
  float at(int x, int y) const { return grey[size_t(y) * width + x]; }
};

float_image read_hdr(const std::string& path) {
  float_image image;
  int channels = 0;
  float* data = stbi_loadf(path.c_str(), &image.width, &image.height, &channels, 1);
  if (!data) return image;
  image.grey.assign(data, data + size_t(image.width) * image.height);
  stbi_image_free(data);
  return image;
}

// The echo that run_batch prints before any work, for one input and the given middle part.
std::string echo_head(const std::string& input) {
  return "Kelvorbatch 3.0.54\nGenerator settings:\n  Input file(s) [-i]:              " + input + " ";
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Every line of an OBJ file that starts with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(batch_run, echo_matches_the_settings_byte_for_byte) {
  struct echo_case {
    std::vector<std::string> options;
    std::string middle;  // the echo after the input line, up to and including its final line feed
  };
  const std::vector<echo_case> cases = {
      {{},
       "\n  Overbright [-overbright]:        1\n  Hemisphere mode [-hemiY/-hemiZ]: off\n"
       "  Quality [-q]:                    15\n  Texture Width [-width]:          512\n"
       "  Texture Height [-height]:        512\n"},
      {{"-only", "Wall", "-only", "Floor", "-skip", "Glass", "-width", "300", "-height", "5000", "-msaa", "3",
        "-eflood", "5", "-gamma", "2.2", "-overbright", "1.5", "-q", "2"},
       "\n  Only substrings [-only]:         Wall Floor \n  Skip substrings [-skip]:         Glass "
       "\n  Overbright [-overbright]:        1.5\n  Gamma-correction [-gamma]:       2.2"
       "\n  Hemisphere mode [-hemiY/-hemiZ]: off\n  Quality [-q]:                    2"
       "\n  Texture Width [-width]:          512\n  Texture Height [-height]:        4096"
       "\n  Anti-Aliasing Mode [-msaa]:      4x\n  Edge Flood Radius [-eflood]:     6\n"},
      {{"-width", "0", "-height", "99999", "-msaa", "1", "-eflood", "0", "-hemiZ", "-q", "1"},
       "\n  Overbright [-overbright]:        1\n  Hemisphere mode [-hemiY/-hemiZ]: on"
       "\n  Quality [-q]:                    1\n  Texture Width [-width]:          128"
       "\n  Texture Height [-height]:        4096\n  Edge Flood Radius [-eflood]:     0\n"},
      {{"-unwrap", "-o", "shot.png", "-vert", "-q", "3"},
       "\n  Output file [-o]:                shot.png"
       "\n  WARNING: UV coords generation is requested but no mesh output file is specified"
       "\n  Overbright [-overbright]:        1\n  Hemisphere mode [-hemiY/-hemiZ]: off"
       "\n  Quality [-q]:                    3\n"},
      {{"-unwrap", "-o", "model.obj", "-msaa", "8", "-q", "1", "-vert"},
       "\n  Output file [-o]:                model.obj"
       "\n  Overbright [-overbright]:        1\n  Hemisphere mode [-hemiY/-hemiZ]: off"
       "\n  Quality [-q]:                    1\n"},
  };
  for (const echo_case& c : cases) {
    batch_env env;
    test_support::write_file(env.work.file("plane.obj"), square_obj("Wall", 1, true, true));
    std::vector<std::string> args = {"-i", "plane.obj"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const process_result r = env.run(args);
    const std::string expected = echo_head("plane.obj") + c.middle;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
  }
}

TEST(batch_run, unoccluded_plane_bakes_the_analytic_value_into_an_hdr_image) {
  // s = 1: twelve directions; an up-facing plane sees the one straight up (cos 1) and five at
  // cos 0.447214. Read back with overbright 100 % and scale 4 / 12 * 0.01.
  const float expected = 4.0f / 12.0f * (1.0f + 5.0f * 0.447214f);
  for (const char* hemi : {"", "-hemiY"}) {
    batch_env env;
    test_support::write_file(env.work.file("plane.obj"), square_obj("Plane", 1));
    std::vector<std::string> args = {"-i", "plane.obj", "-o", "plane.hdr", "-q", "1", "-width", "128", "-height", "128"};
    if (*hemi) args.push_back(hemi);
    const process_result r = env.run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const float_image image = read_hdr(env.work.file("plane.hdr"));
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 128);
    float worst = 0;
    for (float v : image.grey) worst = std::max(worst, std::abs(v - expected));
    EXPECT_LT(worst, expected * 0.01f) << hemi;  // Radiance HDR keeps about 8 bits of mantissa
  }
}

TEST(batch_run, box_on_plane_gives_dark_contact_bright_open_texels_and_mirror_symmetry) {
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2) + box_obj("Box", 1));
  const process_result r = env.run(
      {"-i", "scene.obj", "-o", "floor.hdr", "-only", "Floor", "-q", "6", "-width", "256", "-height", "256"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count_of(r.out, "Generating texture AO for "), 1u) << r.out;
  const float_image floor = read_hdr(env.work.file("floor.hdr"));
  ASSERT_EQ(floor.width, 256);

  // The floor spans [-2, 2]; the box covers [-0.5, 0.5]: texels 96..159 on both axes.
  const float corner = floor.at(4, 4);               // far from the box
  const float contact = floor.at(128, 92);            // just outside the box's side
  const float under = floor.at(128, 128);             // under the box: sees nothing
  EXPECT_GT(corner, 0.9f);
  EXPECT_LT(contact, 0.7f * corner);
  EXPECT_LT(under, 0.05f);

  // The scene is mirror-symmetric about x = 0 and about z = 0; so is the baked floor, away
  // from the box's silhouette edges, within the sampling of the direction set.
  float worst = 0;
  for (int y = 8; y < 248; y += 8)
    for (int x = 8; x < 248; x += 8) {
      if (x >= 88 && x <= 168 && y >= 88 && y <= 168) continue;
      worst = std::max(worst, std::abs(floor.at(x, y) - floor.at(255 - x, y)));
      worst = std::max(worst, std::abs(floor.at(x, y) - floor.at(x, 255 - y)));
    }
  EXPECT_LT(worst, 0.08f * corner);
}

TEST(batch_run, object_without_uvs_is_baked_per_vertex_only_into_a_model_output) {
  const std::string model = square_obj("Floor", 2, true, true) + box_obj("Box", 1);
  for (int format : {0, 1, 2}) {
    batch_env env;
    env.write_config("saving\n{\n    v_ao_format " + std::to_string(format) + "\n}\n");
    test_support::write_file(env.work.file("scene.obj"), model);
    const process_result r = env.run({"-i", "scene.obj", "-o", "out/model.obj", "-q", "2", "-width", "128",
                                      "-height", "128"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(count_of(r.out, "Generating per-vertex AO for Floor...\tOk\n"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "Generating texture AO for Box...\tOk\n"), 1u) << r.out;
    const std::string obj = test_support::read_file(env.work.file("out/model.obj"));
    const std::string mtl = test_support::read_file(env.work.file("out/model.mtl"));
    ASSERT_FALSE(obj.empty());
    EXPECT_TRUE(test_support::exists(env.work.file("out/Box.png")));
    EXPECT_NE(mtl.find("map_Kd Box.png"), std::string::npos) << mtl;

    const std::vector<std::string> vt = lines_starting(obj, "vt ");
    if (format == 0) {
      // OBJ has no vertex colours: the AO of format 0 is not written.
      EXPECT_EQ(mtl.find("vertex_ao"), std::string::npos);
      continue;
    }
    EXPECT_NE(obj.find(format == 1 ? "usemtl vertex_ao_U" : "usemtl vertex_ao_W"), std::string::npos);
    // The floor's four corners see the open sky; their AO lies near the plane's unoccluded value.
    size_t ao_values = 0;
    for (const std::string& line : vt) {
      std::istringstream in(line.substr(3));
      float a = 0, b = 0, c = 0;
      in >> a >> b;
      if (!(in >> c)) c = 0;
      const float ao = format == 1 ? a : c;
      if (format == 1 && b == 0 && c == 0 && ao > 0.5f) ++ao_values;
      if (format == 2 && a == 0 && b == 0 && ao > 0.5f) ++ao_values;
    }
    EXPECT_GE(ao_values, 4u) << obj;
  }

  // Without a model output there is nowhere to put per-vertex AO: the object is not baked.
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"), model);
  const process_result r = env.run({"-i", "scene.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("per-vertex"), std::string::npos) << r.out;
  EXPECT_TRUE(test_support::exists(env.work.file("Box.png")));
  EXPECT_FALSE(test_support::exists(env.work.file("Floor.png")));
}

TEST(batch_run, filters_and_safe_names_pick_the_texture_files_the_model_references) {
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"),
                           square_obj("Wall01", 1) + square_obj("WallGlass", 1) + square_obj("Floor", 1) +
                               square_obj("Wall:a/b", 1));
  const process_result r = env.run({"-i", "scene.obj", "-o", "out/scene.obj", "-only", "Wall", "-skip", "Glass",
                                    "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(test_support::exists(env.work.file("out/Wall01.png")));
  EXPECT_TRUE(test_support::exists(env.work.file("out/Wall-a-b.png")));
  EXPECT_FALSE(test_support::exists(env.work.file("out/WallGlass.png")));
  EXPECT_FALSE(test_support::exists(env.work.file("out/Floor.png")));
  EXPECT_EQ(count_of(r.out, "Generating texture AO for "), 2u) << r.out;

  // Every object is exported; only the baked ones reference a texture.
  const std::string obj = test_support::read_file(env.work.file("out/scene.obj"));
  const std::string mtl = test_support::read_file(env.work.file("out/scene.mtl"));
  for (const char* name : {"Wall01", "WallGlass", "Floor"}) EXPECT_NE(obj.find(name), std::string::npos) << name;
  EXPECT_NE(obj.find("usemtl Wall01.png"), std::string::npos) << obj;
  EXPECT_NE(obj.find("usemtl Wall-a-b.png"), std::string::npos) << obj;
  EXPECT_NE(mtl.find("map_Kd Wall-a-b.png"), std::string::npos) << mtl;
  EXPECT_EQ(mtl.find("WallGlass"), std::string::npos) << mtl;

  // The model's settings file keeps the settings the batch baked with (q 1 -> stored 2, 128 -> code 2).
  const std::string settings = test_support::read_file(env.config_folder() + "/scene.obj.kelvor");
  ASSERT_FALSE(settings.empty());
  EXPECT_NE(settings.find("Wall01"), std::string::npos) << settings;
  EXPECT_NE(settings.find("q 2"), std::string::npos) << settings;
  EXPECT_NE(settings.find("w 2"), std::string::npos) << settings;
}

// An image output holds one texture: when several objects would write theirs to it in turn, one
// warning under the settings says so before any bake; the run still bakes and writes each.
TEST(batch_run, an_image_output_that_several_objects_write_is_warned_about_before_any_bake) {
  const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
  const std::string warning =
      "\n  WARNING: 3 objects would write their AO to \"ao.png\", each over the one before, so the last one's "
      "stays; -only picks one\nGenerating texture AO for ";
  struct image_case {
    std::vector<std::string> options;  // after "-i sample -o ao.png"
    size_t bakes;
    bool warned;
  };
  const std::vector<image_case> cases = {
      {{}, 3, true},
      {{"-only", "Crate"}, 1, false},
      {{"-vert"}, 0, false},  // per-vertex AO needs a model output: no object writes the image
  };
  for (const image_case& c : cases) {
    batch_env env;
    std::vector<std::string> args = {"-i", sample, "-o", "ao.png", "-q", "1", "-width", "128", "-height", "128"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(count_of(r.out, "WARNING"), c.warned ? 1u : 0u) << r.out;
    if (c.warned) {
      EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    }
    EXPECT_EQ(count_of(r.out, "Generating texture AO for "), c.bakes) << r.out;
    EXPECT_EQ(test_support::exists(env.work.file("ao.png")), c.bakes != 0) << r.out;
  }
}

TEST(batch_run, failures_name_the_file_and_exit_with_1) {
  struct failure_case {
    std::string label;
    std::string model;  // written as in.obj; empty: no file
    std::vector<std::string> options;
    std::string message_part;
    std::string folder = "";  // made in the working folder first, in the place of a file the run writes
  };
  const std::vector<failure_case> cases = {
      {"missing input", "", {"-i", "missing.obj"}, "missing.obj"},
      {"no objects", "# nothing here\n", {"-i", "in.obj"}, "in.obj"},
      {"texture is a folder", square_obj("Plane", 1), {"-i", "in.obj", "-o", "m.obj"}, "Plane.png", "Plane.png"},
      {"image is a folder", square_obj("Plane", 1), {"-i", "in.obj", "-o", "p.png"}, "p.png", "p.png"},
      {"model folder is a file", square_obj("Plane", 1, true, true),
       {"-i", "in.obj", "-o", "in.obj/m.obj"}, "m.obj"},
      {"FBX is a folder", square_obj("Plane", 1, true, true), {"-i", "in.obj", "-o", "m.fbx"}, "m.fbx", "m.fbx"},
      {"no exporter for the extension", square_obj("Plane", 1, true, true),
       {"-i", "in.obj", "-o", "m.unknownformat"}, "m.unknownformat"},
  };
  for (const failure_case& c : cases) {
    batch_env env;
    if (!c.model.empty()) test_support::write_file(env.work.file("in.obj"), c.model);
    if (!c.folder.empty()) {
      ASSERT_EQ(::mkdir(env.work.file(c.folder).c_str(), 0755), 0) << c.label;
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "1", "-width", "128", "-height", "128"});
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, 1) << c.label << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message_part), r.out.rfind("Input file(s)")) << c.label;
    EXPECT_NE(r.out.find(c.message_part, r.out.find('\n', r.out.find("Quality"))), std::string::npos)
        << c.label << "\n" << r.out;
  }
}

TEST(batch_run, models_export_through_every_writer) {
  for (const char* output : {"out/m.obj", "out/m.dae", "out/m.fbx", "out/m.ply"}) {
    batch_env env;
    test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2, true, true) + box_obj("Box", 1));
    const process_result r = env.run({"-i", "scene.obj", "-o", output, "-q", "1", "-width", "128", "-height", "128"});
    EXPECT_EQ(r.exit_code, 0) << output << "\n" << r.out;
    EXPECT_GT(test_support::read_file(env.work.file(output)).size(), 100u) << output;
    EXPECT_TRUE(test_support::exists(env.work.file("out/Box.png"))) << output;
  }
}

// On this system only '/' separates folders: an output named "sub\x.obj" is a file of that name
// in the current folder with its textures and material library beside it, the names the model and
// its library refer to are those files, and the model reads back with them.
TEST(batch_run, a_backslash_in_the_output_is_part_of_its_name) {
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2) + box_obj("Box", 1));
  const process_result r =
      env.run({"-i", "scene.obj", "-o", "sub\\x.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(names_in(env.work.path()),
            (std::set<std::string>{"Box.png", "Floor.png", "scene.obj", "sub-x.mtl", "sub\\x.obj"}));
  const std::string obj = test_support::read_file(env.work.file("sub\\x.obj"));
  EXPECT_EQ(lines_starting(obj, "mtllib "), std::vector<std::string>{"mtllib sub-x.mtl"}) << obj;
  const std::string mtl = test_support::read_file(env.work.file("sub-x.mtl"));
  EXPECT_EQ(lines_starting(mtl, "map_Kd "), (std::vector<std::string>{"map_Kd Floor.png", "map_Kd Box.png"})) << mtl;

  // The model reads back, and its reader finds the library and the textures it names: a run that
  // would write those textures again is refused.
  const process_result back = env.run({"-i", "sub\\x.obj", "-o", "again.obj", "-vert", "-q", "1"});
  EXPECT_EQ(back.exit_code, 0) << back.out;
  EXPECT_NE(back.out.find("Generating per-vertex AO for Box...\tOk\n"), std::string::npos) << back.out;
  const process_result textures = env.run({"-i", "sub\\x.obj", "-q", "1", "-width", "128", "-height", "128"});
  EXPECT_EQ(textures.exit_code, 1) << textures.out;
  EXPECT_NE(textures.out.find("refusing to write \"Floor.png\" over \"Floor.png\", which the input model "
                              "\"sub\\x.obj\" uses"),
            std::string::npos)
      << textures.out;
}

// An output no writer takes, or a glTF that would refer to its buffer by another name than the
// buffer's ("sub\\x.gltf" would name it "sub\\x.bin" and refer to it as "x.bin"), is refused
// before anything is read, baked or written: no texture and no output folder are left behind.
TEST(batch_run, an_output_that_cannot_be_written_is_refused_before_any_bake) {
  const std::string no_writer = "no writer takes the file's extension";
  const struct {
    std::string output, reason;
  } cases[] = {
      {"out/m.3mf", no_writer},
      {"out/m.PBRT", no_writer},
      {"out/m", no_writer},
      {"out/m.unknownformat", no_writer},
      {"sub\\x.gltf",
       "the model would refer to its file \"sub\\x.bin\" as \"x.bin\" (Assimp takes a '\\' in a file name for a "
       "folder separator)"},
  };
  for (const auto& c : cases) {
    batch_env env;
    test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2, true, true) + box_obj("Box", 1));
    const process_result r =
        env.run({"-i", "scene.obj", "-o", c.output, "-q", "1", "-width", "128", "-height", "128"});
    EXPECT_EQ(r.exit_code, 1) << c.output << "\n" << r.out;
    EXPECT_NE(r.out.find("refusing to write \"" + c.output + "\": " + c.reason), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Generating"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(env.work.path()), std::set<std::string>{"scene.obj"}) << c.output;
  }
}

// The output's missing folders, every level, are made before the bake, for a model output and its
// textures as for an image output. When they cannot be made (a file in the way, a name too long),
// or the folder the run writes in takes no new files (the output's, or the current folder that
// takes the textures without an output; read-only to a user without root rights), the run is
// refused before any bake with the folder and the system's reason, and leaves nothing.
TEST(batch_run, missing_output_folders_are_made_or_the_run_is_refused_before_any_bake) {
  const std::string long_name(300, 'n');
  struct folder_case {
    std::vector<std::string> options;  // besides the input and the settings
    std::string in;                    // the working folder of the run, under work ("" work itself)
    std::set<std::string> written;     // in the output's folder; empty: the run is refused
    std::string refusal;               // the line that refuses the run
    bool without_root = false;         // run by a user without root rights, for whom "ro" is read-only
  };
  const std::vector<folder_case> cases = {
      {{"-o", "a/b/out.obj"}, "", {"out.obj", "out.mtl", "Ground.png", "Crate.png", "Pillar.png"}, ""},
      {{"-o", "renders/x/ao.png"}, "", {"ao.png"}, ""},
      {{"-o", "f/x/out.obj"}, "", {},
       "refusing to write \"f/x/out.obj\": cannot make its folder \"f/x/\": Not a directory"},
      {{"-o", "a/" + long_name + "/out.obj"}, "", {},
       "refusing to write \"a/" + long_name + "/out.obj\": cannot make its folder \"a/" + long_name +
           "/\": File name too long"},
      {{"-o", "ro/new/out.obj"}, "", {},
       "refusing to write \"ro/new/out.obj\": cannot make its folder \"ro/new/\": Permission denied", true},
      {{"-o", "ro/out.obj"}, "", {},
       "refusing to write \"ro/out.obj\": cannot write in its folder \"ro/\": Permission denied", true},
      {{"-o", "ro/ao.png"}, "", {},
       "refusing to write \"ro/ao.png\": cannot write in its folder \"ro/\": Permission denied", true},
      {{"-o", "out.obj"}, "ro", {},
       "refusing to write \"out.obj\": cannot write in the current folder: Permission denied", true},
      {{}, "ro", {}, "refusing to write \"Ground.png\": cannot write in the current folder: Permission denied", true},
  };
  const std::string f_bytes = "a file, not a folder\n";
  const std::string scene = test_support::read_file(std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj");
  ASSERT_FALSE(scene.empty());
  for (const folder_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " in \"" + c.in + "\"");
    batch_env env;
    // The work folder holds a file "f", the input model and a folder "ro" none but root may write.
    ASSERT_TRUE(test_support::write_file(env.work.file("f"), f_bytes));
    ASSERT_TRUE(test_support::write_file(env.work.file("scene.obj"), scene));
    ASSERT_EQ(::chmod(env.work.file("scene.obj").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(env.work.file("ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(env.work.file("ro").c_str(), 0555), 0);
    std::vector<std::string> args = {"-i", c.in.empty() ? "scene.obj" : "../scene.obj"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-q", "1", "-width", "128", "-height", "128"});
    const process_result r = c.without_root ? env.run_without_root(args, c.in) : env.run(args);
    if (c.written.empty()) {
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find(c.refusal + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Generating"), std::string::npos) << r.out;
      EXPECT_EQ(names_in(env.work.path()), (std::set<std::string>{"f", "ro", "scene.obj"}));
      EXPECT_EQ(names_in(env.work.file("ro")), std::set<std::string>{});
    } else {
      const std::string& output = c.options.at(1);
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(names_in(env.work.file(output.substr(0, output.rfind('/') + 1))), c.written) << r.out;
    }
    EXPECT_EQ(test_support::read_file(env.work.file("f")), f_bytes);
  }
}

// A model saved as UTF-16 or UTF-32 with its byte-order mark, in either byte order, bakes as the
// shape it holds: the same objects and exported positions as its UTF-8 text.
TEST(batch_run, a_utf16_or_utf32_obj_bakes_as_the_shape_it_holds) {
  batch_env env;
  const std::string text = square_obj("Floor", 2) + box_obj("Box", 1);
  test_support::write_file(env.work.file("scene.obj"), text);
  const std::vector<std::string> settings = {"-vert", "-q", "1"};
  const auto bake = [&](const std::string& input, const std::string& output) {
    std::vector<std::string> args = {"-i", input, "-o", output};
    args.insert(args.end(), settings.begin(), settings.end());
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Generating per-vertex AO for Floor...\tOk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Generating per-vertex AO for Box...\tOk\n"), std::string::npos) << r.out;
    return lines_starting(test_support::read_file(env.work.file(output)), "v ");
  };
  const std::vector<std::string> positions = bake("scene.obj", "plain.obj");
  ASSERT_FALSE(positions.empty());
  for (const std::size_t width : {2, 4})
    for (const bool big_endian : {true, false}) {
      const std::string name = (width == 2 ? "utf16" : "utf32") + std::string(big_endian ? "be.obj" : "le.obj");
      SCOPED_TRACE(name);
      // The byte-order mark, then every character, each as a unit of width bytes.
      std::vector<unsigned> units = {0xFEFF};
      units.insert(units.end(), text.begin(), text.end());
      std::string encoded;
      for (const unsigned u : units)
        for (std::size_t b = 0; b < width; ++b) encoded += char(u >> 8 * (big_endian ? width - 1 - b : b) & 0xFF);
      test_support::write_file(env.work.file(name), encoded);
      EXPECT_EQ(bake(name, "out_" + name), positions);
    }
}

TEST(batch_run, empty_output_counts_as_no_output) {
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 1, true, true) + square_obj("Top", 1));
  const process_result r = env.run({"-i", "scene.obj", "-o", "", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Output file"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("per-vertex"), std::string::npos) << r.out;
  EXPECT_TRUE(test_support::exists(env.work.file("Top.png")));
}

TEST(batch_run, objects_named_alike_get_texture_files_of_their_own) {
  batch_env env;
  // Two objects whose names differ only in case, and two Assimp-read objects of one name.
  test_support::write_file(env.work.file("scene.obj"), square_obj("Box", 1) + square_obj("box", 1));
  const process_result r = env.run({"-i", "scene.obj", "-o", "out/scene.obj", "-q", "1", "-width", "128",
                                    "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(test_support::exists(env.work.file("out/Box.png")));
  EXPECT_TRUE(test_support::exists(env.work.file("out/box_2.png")));
  const std::string obj = test_support::read_file(env.work.file("out/scene.obj"));
  const std::string mtl = test_support::read_file(env.work.file("out/scene.mtl"));
  EXPECT_NE(obj.find("o Box\r\ng Box\r\nusemtl Box.png\r\n"), std::string::npos) << obj;
  EXPECT_NE(obj.find("o box\r\ng box\r\nusemtl box_2.png\r\n"), std::string::npos) << obj;
  EXPECT_NE(mtl.find("map_Kd Box.png"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("map_Kd box_2.png"), std::string::npos) << mtl;

  // The same scene through a COLLADA file whose nodes are both called "Box": two files, two
  // materials, each naming its own texture.
  batch_env dae_env;
  test_support::write_file(dae_env.work.file("scene.obj"), square_obj("Box", 1) + square_obj("Top", 1));
  ASSERT_EQ(dae_env.run({"-i", "scene.obj", "-o", "scene.dae", "-q", "1", "-width", "128", "-height", "128"}).exit_code,
            0);
  std::string dae = test_support::read_file(dae_env.work.file("scene.dae"));
  for (size_t at = dae.find("Top"); at != std::string::npos; at = dae.find("Top", at)) dae.replace(at, 3, "Box");
  test_support::write_file(dae_env.work.file("boxes.dae"), dae);
  const process_result d = dae_env.run({"-i", "boxes.dae", "-o", "out/boxes.obj", "-q", "1", "-width", "128",
                                        "-height", "128"});
  ASSERT_EQ(d.exit_code, 0) << d.out;
  EXPECT_EQ(count_of(d.out, "Generating texture AO for Box...\tOk\n"), 2u) << d.out;
  EXPECT_TRUE(test_support::exists(dae_env.work.file("out/Box.png")));
  EXPECT_TRUE(test_support::exists(dae_env.work.file("out/Box_2.png")));
  const std::string boxes = test_support::read_file(dae_env.work.file("out/boxes.obj"));
  EXPECT_NE(boxes.find("usemtl Box.png"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("usemtl Box_2.png"), std::string::npos) << boxes;

  // Names of 255 bytes, alike in their first 251: the texture files are cut to fit a file name
  // (255 bytes, the second keeping its "_2"), and the models refer to the files written.
  const std::string long_name(255, 'n');
  const std::string first = long_name.substr(0, 251) + ".png", second = long_name.substr(0, 249) + "_2.png";
  for (const char* output : {"out/long.obj", "out/long.fbx"}) {
    SCOPED_TRACE(output);
    batch_env long_env;
    test_support::write_file(long_env.work.file("long.obj"),
                             square_obj(long_name, 1) + square_obj(long_name.substr(0, 251) + "tail", 1));
    const process_result l =
        long_env.run({"-i", "long.obj", "-o", output, "-q", "1", "-width", "128", "-height", "128"});
    ASSERT_EQ(l.exit_code, 0) << l.out;
    EXPECT_TRUE(test_support::exists(long_env.work.file("out/" + first)));
    EXPECT_TRUE(test_support::exists(long_env.work.file("out/" + second)));
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(long_env.work.file(output), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::vector<std::string> textures;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
      aiString file;
      if (scene->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
        textures.push_back(file.C_Str());
    }
    std::sort(textures.begin(), textures.end());
    EXPECT_EQ(textures, (std::vector<std::string>{second, first}));
  }
}

TEST(batch_run, per_vertex_ao_the_output_cannot_hold_is_warned_about_once) {
  struct warning_case {
    std::string output;
    int format;
    bool vert;
    std::string warning;  // empty: none expected
  };
  const std::vector<warning_case> cases = {
      {"m.obj", 0, false,
       "  WARNING: per-vertex AO is not written to \"m.obj\" with saving.v_ao_format 0; saving.v_ao_format 1 or 2 "
       "keeps it\n"},
      {"m.obj", 1, false, ""},
      {"m.dae", 0, true, ""},
      {"m.dae", 2, true,
       "  WARNING: per-vertex AO is not written to \"m.dae\" with saving.v_ao_format 2; saving.v_ao_format 0 or 1 "
       "keeps it\n"},
      {"m.fbx", 2, false,
       "  WARNING: per-vertex AO is not written to \"m.fbx\" with saving.v_ao_format 2; saving.v_ao_format 0 or 1 "
       "keeps it\n"},
      {"m.stl", 0, true,
       "  WARNING: per-vertex AO is not written to \"m.stl\" with saving.v_ao_format 0; no saving.v_ao_format keeps "
       "it in this format\n"},
  };
  for (const warning_case& c : cases) {
    batch_env env;
    env.write_config("saving\n{\n    v_ao_format " + std::to_string(c.format) + "\n}\n");
    // Two objects without UVs (or all per vertex with -vert): still one warning line.
    test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2, true, true) +
                                                             square_obj("Top", 1, false, c.vert ? false : true));
    std::vector<std::string> args = {"-i", "scene.obj", "-o", c.output, "-q", "1", "-width", "128", "-height", "128"};
    if (c.vert) args.push_back("-vert");
    const process_result r = env.run(args);
    ASSERT_EQ(r.exit_code, 0) << c.output << "\n" << r.out;
    EXPECT_EQ(count_of(r.out, "WARNING: per-vertex AO"), c.warning.empty() ? 0u : 1u) << c.output << "\n" << r.out;
    if (!c.warning.empty()) {
      // Right after the settings echo, before the first bake.
      EXPECT_NE(r.out.find(c.warning + "Generating per-vertex AO for Floor"), std::string::npos)
          << c.output << "\n" << r.out;
    }
  }

  // Objects that all have UVs bake no per-vertex AO: nothing to warn about.
  batch_env env;
  test_support::write_file(env.work.file("scene.obj"), square_obj("Floor", 2));
  const process_result r = env.run({"-i", "scene.obj", "-o", "m.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

TEST(batch_run, outputs_that_would_overwrite_an_input_are_refused_before_any_bake) {
  struct overwrite_case {
    std::string label;
    std::vector<std::string> options;  // after "-i in.obj"
    std::string link;                  // made a symbolic link to in.obj first (empty: none)
    std::string written;               // the refused path as the message names it
  };
  const std::vector<overwrite_case> cases = {
      {"model over itself", {"-o", "in.obj"}, "", "in.obj"},
      {"model by another path", {"-o", "sub/../in.obj"}, "", "sub/../in.obj"},
      {"model through a link", {"-o", "alias.obj"}, "alias.obj", "alias.obj"},
      {"material library", {"-o", "m.obj"}, "m.mtl", "m.mtl"},
      {"texture beside the model", {"-o", "out/m.dae"}, "out/Plane.png", "out/Plane.png"},
      {"texture without a model", {}, "Plane.png", "Plane.png"},
      {"image output", {"-o", "ao.png"}, "ao.png", "ao.png"},
  };
  const std::string model = square_obj("Plane", 1);
  for (const overwrite_case& c : cases) {
    batch_env env;
    test_support::write_file(env.work.file("in.obj"), model);
    ::mkdir(env.work.file("sub").c_str(), 0755);
    ::mkdir(env.work.file("out").c_str(), 0755);
    if (!c.link.empty()) {
      ASSERT_EQ(::symlink(env.work.file("in.obj").c_str(), env.work.file(c.link).c_str()), 0);
    }
    std::vector<std::string> args = {"-i", "in.obj"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-q", "1", "-width", "128", "-height", "128"});
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, 1) << c.label << "\n" << r.out;
    EXPECT_NE(r.out.find("refusing to write \"" + c.written + "\" over the input model \"in.obj\""), std::string::npos)
        << c.label << "\n" << r.out;
    EXPECT_EQ(r.out.find("Generating"), std::string::npos) << c.label << "\n" << r.out;
    EXPECT_EQ(test_support::read_file(env.work.file("in.obj")), model) << c.label;
  }

  // A hard link is the same file too; a different file of the same name elsewhere is not.
  batch_env env;
  test_support::write_file(env.work.file("in.obj"), model);
  ASSERT_EQ(::link(env.work.file("in.obj").c_str(), env.work.file("twin.obj").c_str()), 0);
  process_result r = env.run({"-i", "in.obj", "-o", "twin.obj", "-q", "1", "-width", "128", "-height", "128"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(test_support::read_file(env.work.file("in.obj")), model);
  r = env.run({"-i", "in.obj", "-o", "out/in.obj", "-q", "1", "-width", "128", "-height", "128"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(test_support::read_file(env.work.file("in.obj")), model);
}

// The material libraries and textures an input names are the user's too: an output, material
// library or texture of the run that would replace one is refused before any bake, and every input
// file stays as it was; a file of the same kind that the input does not name is replaced as before.
TEST(batch_run, outputs_that_would_replace_a_file_the_input_uses_are_refused_before_any_bake) {
  const std::string chair_obj =
      "mtllib Chair.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng Chair\nusemtl wood\nf 1/1 2/2 3/3\n";
  auto with_library = [&](const std::string& library) {
    std::string text = chair_obj;
    return text.replace(7, 9, library);
  };
  const std::string picture = "the user's own 64 x 64 picture";
  struct use_case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;  // the input's files: name, content
    std::string input;
    std::vector<std::string> options;  // after "-i input"
    std::string refusal;               // "" = the run writes
    std::string own_texture = {};      // the texture the run would write, if not Chair.png or Tri.png
  };
  const std::vector<use_case> cases = {
      {"texture over the library's texture",
       {{"Chair.obj", chair_obj}, {"Chair.mtl", "newmtl wood\nmap_Kd Chair.png\n"}, {"Chair.png", picture}},
       "Chair.obj",
       {"-o", "Chair_ao.obj"},
       "refusing to write \"Chair.png\" over \"Chair.png\", which the input model \"Chair.obj\" uses"},
      {"material library over the input's",
       {{"Chair.obj", with_library("shared.mtl")}, {"shared.mtl", "newmtl wood\nKd 1 1 1\n"}},
       "Chair.obj",
       {"-o", "shared.obj"},
       "refusing to write \"shared.mtl\" over \"shared.mtl\", which the input model \"Chair.obj\" uses"},
      {"texture named from a library in another folder",
       {{"Chair.obj", with_library("mats/lib.mtl")},
        {"mats/lib.mtl", "newmtl wood\nmap_Kd -s 1 1 ../out/Chair.png\n"},
        {"out/Chair.png", picture}},
       "Chair.obj",
       {"-o", "out/m.dae"},
       "refusing to write \"out/Chair.png\" over \"mats/../out/Chair.png\", which the input model \"Chair.obj\" uses"},
      {"texture over a glTF's image",
       {{"tri.gltf", model_texts::gltf_textured("tri.bin", "Tri.png")},
        {"tri.bin", model_texts::gltf_textured_buffer()},
        {"Tri.png", picture}},
       "tri.gltf",
       {"-o", "tri_ao.fbx"},
       "refusing to write \"Tri.png\" over \"Tri.png\", which the input model \"tri.gltf\" uses"},
      {"a model's buffer over a glTF's buffer",
       {{"m.gltf", model_texts::gltf_textured("out.bin")}, {"out.bin", model_texts::gltf_textured_buffer()}},
       "m.gltf",
       {"-o", "out.gltf"},
       "refusing to write \"out.bin\" over \"out.bin\", which the input model \"m.gltf\" uses"},
      {"image output over a glTF's buffer",
       {{"tri.gltf", model_texts::gltf_textured("tri.png")}, {"tri.png", model_texts::gltf_textured_buffer()}},
       "tri.gltf",
       {"-o", "tri.png"},
       "refusing to write \"tri.png\" over \"tri.png\", which the input model \"tri.gltf\" uses"},
      {"a glTF output beside a glTF input",
       {{"m.gltf", model_texts::gltf_textured("m.bin")}, {"m.bin", model_texts::gltf_textured_buffer()}},
       "m.gltf",
       {"-o", "out.gltf"},
       ""},
      {"texture over the library's texture named in capitals",
       {{"Chair.obj", chair_obj}, {"Chair.mtl", "NEWMTL wood\nMAP_KD Chair.png\n"}, {"Chair.png", picture}},
       "Chair.obj",
       {"-o", "Chair_ao.obj"},
       "refusing to write \"Chair.png\" over \"Chair.png\", which the input model \"Chair.obj\" uses"},
      {"texture over a texture a Windows-made library names",
       {{"Chair.obj", chair_obj}, {"Chair.mtl", "newmtl wood\nmap_Kd out\\Chair.png\n"}, {"out/Chair.png", picture}},
       "Chair.obj",
       {"-o", "out/m.obj"},
       "refusing to write \"out/Chair.png\" over \"out/Chair.png\", which the input model \"Chair.obj\" uses"},
      {"texture over one of a library named in capitals and with a backslash",
       {{"Chair.obj", "MTLLIB mats\\lib.mtl" + chair_obj.substr(16)},
        {"mats/lib.mtl", "newmtl wood\nmap_Kd Chair.png\n"},
        {"mats/Chair.png", picture}},
       "Chair.obj",
       {"-o", "mats/m.obj"},
       "refusing to write \"mats/Chair.png\" over \"mats/Chair.png\", which the input model \"Chair.obj\" uses"},
      // glTF names its images by percent-encoded URIs: "Old%20Chair.png" is the file "Old Chair.png".
      {"texture over a glTF's image named by an encoded URI",
       {{"chair.gltf", model_texts::gltf_textured(model_texts::gltf_textured_buffer_data_uri, "Old%20Chair.png",
                                                  "Old Chair")},
        {"Old Chair.png", picture}},
       "chair.gltf",
       {"-o", "chair_ao.obj"},
       "refusing to write \"Old Chair.png\" over \"Old Chair.png\", which the input model \"chair.gltf\" uses",
       "Old Chair.png"},
      // A file URI names the file of its path: beside the model, or absolute ("<work>" stands for
      // the working folder).
      {"texture over a glTF's image named by a relative file URI",
       {{"chair.gltf", model_texts::gltf_textured(model_texts::gltf_textured_buffer_data_uri,
                                                  "file:Old%20Chair.png", "Old Chair")},
        {"Old Chair.png", picture}},
       "chair.gltf",
       {"-o", "chair_ao.obj"},
       "refusing to write \"Old Chair.png\" over \"Old Chair.png\", which the input model \"chair.gltf\" uses",
       "Old Chair.png"},
      {"texture over a glTF's image named by an absolute file URI",
       {{"chair.gltf", model_texts::gltf_textured(model_texts::gltf_textured_buffer_data_uri,
                                                  "file://<work>/Old%20Chair.png", "Old Chair")},
        {"Old Chair.png", picture}},
       "chair.gltf",
       {"-o", "chair_ao.obj"},
       "refusing to write \"Old Chair.png\" over \"<work>/Old Chair.png\", which the input model \"chair.gltf\" "
       "uses",
       "Old Chair.png"},
      // So does X3D's ImageTexture url.
      {"texture over an X3D image named by an encoded URI",
       {{"chair.x3d", model_texts::x3d_textured("Old%20Chair.png", "Old Chair")}, {"Old Chair.png", picture}},
       "chair.x3d",
       {"-o", "chair_ao.obj"},
       "refusing to write \"Old Chair.png\" over \"Old Chair.png\", which the input model \"chair.x3d\" uses",
       "Old Chair.png"},
      // An X3D url is a list of strings, each in quotes (here the only one); Assimp hands the
      // name over without its blank. The model's own text still names the file, in quotes or
      // through XML's references.
      {"texture over an X3D image named by a quoted url",
       {{"chair.x3d", model_texts::x3d_textured("\"Old Chair.png\"", "Old Chair")}, {"Old Chair.png", picture}},
       "chair.x3d",
       {"-o", "out.obj"},
       "refusing to write \"Old Chair.png\" over \"Old Chair.png\", which the input model \"chair.x3d\" uses",
       "Old Chair.png"},
      {"texture over an X3D image named by a url of XML references",
       {{"chair.x3d", model_texts::x3d_textured("&quot;Old&#32;Chair.png&quot;", "Old Chair")},
        {"Old Chair.png", picture}},
       "chair.x3d",
       {"-o", "out.obj"},
       "refusing to write \"Old Chair.png\" over \"Old Chair.png\", which the input model \"chair.x3d\" uses",
       "Old Chair.png"},
      {"texture over a glTF's image named by an encoded UTF-8 URI",
       {{"stuhl.gltf", model_texts::gltf_textured(model_texts::gltf_textured_buffer_data_uri,
                                                  "Stuhl%20%C3%A4.png", "Stuhl \xC3\xA4")},
        {"Stuhl \xC3\xA4.png", picture}},
       "stuhl.gltf",
       {"-o", "stuhl_ao.obj"},
       "refusing to write \"Stuhl \xC3\xA4.png\" over \"Stuhl \xC3\xA4.png\", which the input model "
       "\"stuhl.gltf\" uses",
       "Stuhl \xC3\xA4.png"},
      {"a texture the input does not name",
       {{"Chair.obj", chair_obj}, {"Chair.mtl", "newmtl wood\nmap_Kd Wood.png\n"}, {"Wood.png", picture}},
       "Chair.obj",
       {"-o", "Chair_ao.obj"},
       ""},
  };
  for (const use_case& c : cases) {
    batch_env env;
    ::mkdir(env.work.file("mats").c_str(), 0755);
    ::mkdir(env.work.file("out").c_str(), 0755);
    auto in_work = [&](const std::string& text) { return boost::replace_all_copy(text, "<work>", env.work.path()); };
    for (const auto& [name, content] : c.files)
      ASSERT_TRUE(test_support::write_file(env.work.file(name), in_work(content))) << name;
    // A texture of the run's own that the input does not use is replaced.
    const std::string old_texture = "an earlier run's texture";
    const std::string own_texture =
        !c.own_texture.empty() ? c.own_texture : c.input == "Chair.obj" ? "Chair.png" : "Tri.png";
    auto input_has = [&](const std::string& name) {
      return std::any_of(c.files.begin(), c.files.end(), [&](const auto& f) { return f.first == name; });
    };
    const bool input_names_it = input_has(own_texture);
    if (!input_names_it) {
      ASSERT_TRUE(test_support::write_file(env.work.file(own_texture), old_texture));
    }
    std::vector<std::string> args = {"-i", c.input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-q", "1", "-width", "128", "-height", "128"});
    const process_result r = env.run(args);
    for (const auto& [name, content] : c.files)
      EXPECT_EQ(test_support::read_file(env.work.file(name)), in_work(content)) << c.label << ": " << name;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exit_code, 0) << c.label << "\n" << r.out;
      EXPECT_NE(test_support::read_file(env.work.file(own_texture)), old_texture) << c.label;
      EXPECT_EQ(test_support::read_file(env.work.file(own_texture)).rfind("\x89PNG", 0), 0u) << c.label;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << c.label << "\n" << r.out;
    EXPECT_NE(r.out.find(in_work(c.refusal)), std::string::npos) << c.label << "\n" << r.out;
    EXPECT_EQ(r.out.find("Generating"), std::string::npos) << c.label << "\n" << r.out;
    const std::string& output = c.options[1];
    if (!input_has(output)) {
      EXPECT_FALSE(test_support::exists(env.work.file(output))) << c.label << ": the output was written";
    }
    if (!input_names_it) {
      EXPECT_EQ(test_support::read_file(env.work.file(own_texture)), old_texture) << c.label;
    }
  }
}

// A model whose side file lies outside its folder reads nothing: the run names the file and
// writes nothing (the file's bytes never reach the output).
TEST(batch_run, a_side_file_outside_the_model_folder_fails_the_run_with_its_name) {
  batch_env env;
  ::mkdir(env.work.file("m").c_str(), 0755);
  ASSERT_TRUE(test_support::write_file(env.work.file("m/leak.gltf"),
                                       model_texts::gltf_textured("../../../../../../../../etc/passwd")));
  const process_result r = env.run({"-i", "m/leak.gltf", "-vert", "-o", "x.obj", "-q", "1"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("cannot read model file \"m/leak.gltf\": side file \"m/../../../../../../../../etc/passwd\" is "
                       "outside the model's folder"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(test_support::exists(env.work.file("x.obj")));
}

// The README's main command bakes the sample scene; the model it writes holds both results: the
// per-vertex AO of the objects without UVs and references to the textures of the others.
TEST(batch_run, the_sample_command_writes_per_vertex_ao_and_texture_references_into_its_model) {
  const std::string script = test_support::read_file(std::string(KELVOR_SOURCE_DIR) + "/scripts/bake_sample.sh");
  const size_t at = script.find("-o sample_out/");
  ASSERT_NE(at, std::string::npos) << script;
  const std::string output = script.substr(at + 14, script.find_first_of(" \\\n", at + 14) - (at + 14));

  batch_env env;
  const process_result r = env.run({"-i", std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj", "-o",
                                    env.work.file(output), "-q", "2", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(env.work.file(output), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  std::map<std::string, std::string> textures;  // object name -> its diffuse texture
  std::map<std::string, std::pair<float, float>> ao_range;
  std::vector<const aiNode*> nodes = {scene->mRootNode};
  while (!nodes.empty()) {
    const aiNode* node = nodes.back();
    nodes.pop_back();
    for (unsigned i = 0; i < node->mNumChildren; ++i) nodes.push_back(node->mChildren[i]);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      const std::string name = node->mName.C_Str();
      aiString file;
      if (scene->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
        textures[name] = file.C_Str();
      if (mesh->mColors[0]) {
        auto& range = ao_range.try_emplace(name, 1e9f, -1e9f).first->second;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
          range.first = std::min(range.first, mesh->mColors[0][v].r);
          range.second = std::max(range.second, mesh->mColors[0][v].r);
        }
      }
    }
  }
  for (const char* name : {"Ring", "Base"}) {
    ASSERT_EQ(ao_range.count(name), 1u) << name;
    EXPECT_GT(ao_range[name].second, 0.3f) << name;
  }
  // The ring lies on the ground: dark where it touches it, open on top.
  EXPECT_LT(ao_range["Ring"].first, 0.5f * ao_range["Ring"].second);
  for (const char* name : {"Ground", "Crate", "Pillar"}) {
    EXPECT_EQ(textures[name], std::string(name) + ".png") << name;
    EXPECT_TRUE(test_support::exists(env.work.file(std::string(name) + ".png"))) << name;
  }
}

// One object of a model as a reader gives it, reduced to what a written model must keep: the
// name, the polygon sizes and each corner's world position and UV.
struct read_object {
  std::string name;
  std::vector<std::uint32_t> polygon_sizes;
  std::vector<vmath::t_vec3> world;
  std::vector<std::array<float, 2>> uvs;
};

std::vector<read_object> read_objects(const kelvor3::mesh_reader& reader, const std::string& path,
                                      const vmath::t_quat& turn) {
  std::vector<read_object> out;
  reader.open(path.c_str());
  while (const kelvor3::exchange_mesh* m = reader.next()) {
    read_object o{m->name, {}, {}, {}};
    for (std::uint32_t p = 0; p < m->polygon_count; ++p) o.polygon_sizes.push_back(m->polygons[p].vertex_count);
    for (std::uint32_t c = 0; c < m->corner_count; ++c) {
      const vmath::t_vec3 p = vmath::quat_transform(m->transform.rotation, m->positions[m->position_indices[c]]);
      const vmath::t_vec3 t = m->transform.translation;
      o.world.push_back(vmath::quat_transform(turn, {p.x + t.x, p.y + t.y, p.z + t.z}));
      if (m->uv_count) o.uvs.push_back({m->uvs[m->uv_indices[c]][0], m->uvs[m->uv_indices[c]][1]});
    }
    out.push_back(std::move(o));
  }
  reader.close();
  return out;
}

// The sample's FBX reads back through the project's own import as the sample model was: the same
// objects in order, polygons, corners in place (the OBJ is Y-up, the FBX Z-up) and UVs.
TEST(batch_run, the_sample_fbx_reads_back_as_the_model_it_was_made_from) {
  const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
  batch_env env;
  const process_result r =
      env.run({"-i", sample, "-o", "sample_scene.fbx", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const float h = std::sqrt(0.5f);
  const std::vector<read_object> written =
      read_objects(kelvor3::pick_mesh_reader("x.obj"), sample, vmath::t_quat{h, 0, 0, h});
  const std::vector<read_object> read =
      read_objects(kelvor3::pick_mesh_reader("x.fbx"), env.work.file("sample_scene.fbx"), vmath::t_quat{0, 0, 0, 1});
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(written[i].name);
    EXPECT_EQ(read[i].name, written[i].name);
    EXPECT_EQ(read[i].polygon_sizes, written[i].polygon_sizes);
    ASSERT_EQ(read[i].world.size(), written[i].world.size());
    for (std::size_t c = 0; c < read[i].world.size(); ++c) {
      EXPECT_NEAR(read[i].world[c].x, written[i].world[c].x, 1e-5f);
      EXPECT_NEAR(read[i].world[c].y, written[i].world[c].y, 1e-5f);
      EXPECT_NEAR(read[i].world[c].z, written[i].world[c].z, 1e-5f);
    }
    EXPECT_EQ(read[i].uvs, written[i].uvs);
  }
}

// Names FBX must store as given (quotes broke the text FBX once), and a model that cannot be
// written: the run says why, on standard output and in the log.
TEST(batch_run, fbx_output_takes_any_name_and_a_failed_write_says_why) {
  batch_env env;
  test_support::write_file(env.work.file("in.obj"), square_obj("say \"hi\"", 1, true, true));
  process_result r = env.run({"-i", "in.obj", "-o", "quoted.fbx", "-q", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::vector<read_object> read =
      read_objects(kelvor3::pick_mesh_reader("x.fbx"), env.work.file("quoted.fbx"), vmath::t_quat{0, 0, 0, 1});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "say \"hi\"");

  // COLLADA says why in the same words.
  for (const std::string output : {"m.fbx", "m.dae"}) {
    ASSERT_EQ(::mkdir(env.work.file(output).c_str(), 0755), 0);
    r = env.run({"-i", "in.obj", "-o", output, "-q", "1"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const std::string reason = "cannot put the file in place: Is a directory";
    EXPECT_NE(r.out.find("Failed to write \"" + output + "\": " + reason + "\n"), std::string::npos) << r.out;
    const std::string log = test_support::read_file(env.config_folder() + "/log.txt");
    EXPECT_NE(log.find("failed to write " + output + ": " + reason + "\n"), std::string::npos) << log;
  }
}

}  // namespace

// A model Assimp cannot parse, or whose import the guard stops, ends the run with the reason on
// standard output and in the log (the import helper beside kelvorbatch does the import); so does
// a LightWave file with a damaged chunk, named with its offset; a model that parses and holds no
// mesh still says "no objects".
TEST(batch_run, unreadable_model_ends_the_run_with_its_reason) {
  struct unreadable_case {
    const char* file;
    std::string text;
    std::string message;
    bool cut = false;  // the importer's reason is longer than a reason may be
  };
  using namespace lwo_builder;
  const bytes lwo = form("LWO2", {pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), chunk("POLS", bytes().u4(0), 4000)});
  const std::vector<unreadable_case> cases = {
      {"m.lwo", std::string(lwo.data.begin(), lwo.data.end()),
       "cannot read model file \"m.lwo\": chunk \"POLS\" at offset 56 declares 4000 bytes; the file holds 4 after "
       "its header"},
      {"m.dae", "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>",
       "cannot read model file \"m.dae\": "},
      {"m.off", model_texts::off_flooding,
       "cannot read model file \"m.off\": the OFF header declares more vertices and faces than the file holds"},
      {"m.gltf", model_texts::gltf_without_mesh,
       "no objects in model file \"m.gltf\""},
      // Assimp's reason quotes the whole rest of the file: it is cut.
      {"big.stl", model_texts::stl_with_one_bad_number(), "cannot read model file \"big.stl\": ", true},
  };
  for (const unreadable_case& c : cases) {
    SCOPED_TRACE(c.file);
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file(c.file), c.text));
    const process_result r = env.run({"-i", c.file, "-q", "1", "-width", "128", "-height", "128"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const std::size_t at = r.out.find(c.message);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    const std::string unreadable = "cannot read model file \"" + std::string(c.file) + "\": ";
    if (c.message.rfind(unreadable, 0) == 0) {
      EXPECT_GT(line.size(), unreadable.size()) << "the reason is missing";
      EXPECT_NE(test_support::read_file(env.config_folder() + "/log.txt").find(line), std::string::npos);
    }
    // A reason is cut to a readable length, saying so: the console and the log stay small.
    EXPECT_EQ(line.find(" more bytes)") != std::string::npos, c.cut) << line.substr(0, 1000);
    EXPECT_LT(r.out.size(), 4096u);
    EXPECT_LT(test_support::read_file(env.config_folder() + "/log.txt").size(), 8192u);
  }
}

// Names a model gives (its objects, material libraries and textures) are printed and logged with
// their control characters shown as \xNN, so that a model from elsewhere cannot drive the
// user's terminal (retitle it, clear it) or split a log line.
TEST(batch_run, control_characters_of_model_names_reach_no_console_or_log_line) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
  struct shown_case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> options;                        // after "-i in.obj"
    int exit_code;
    std::string shown;  // on the console
    std::string logged;  // in the log ("" = nothing to look for there)
    std::string input = "in.obj";
  };
  const std::string large_library = std::string(5u << 20, '#');
  const std::vector<shown_case> cases = {
      {"object name",
       {{"in.obj", "o evil\033]0;PWNED\007name\n" + triangle + "f 1/1 2/2 3/3\n"}},
       {"-o", "out.obj"},
       0,
       "Generating texture AO for evil\\x1B]0;PWNED\\x07name...\tOk\n",
       ""},
      {"material library in a refusal",
       {{"in.obj", "mtllib x\033[2J/../out.mtl\no a\n" + triangle + "f 1 2 3\n"}, {"out.mtl", "newmtl m\n"}},
       {"-o", "out.obj"},
       1,
       "refusing to write \"out.mtl\" over \"x\\x1B[2J/../out.mtl\", which the input model \"in.obj\" uses",
       ""},
      {"texture in a refusal",
       {{"in.obj", "mtllib in.mtl\no Plane\nusemtl m\n" + triangle + "f 1/1 2/2 3/3\n"},
        {"in.mtl", "newmtl m\nmap_Kd t\033[2J/../Plane.png\n"},
        {"Plane.png", "the user's picture"}},
       {},
       1,
       "refusing to write \"Plane.png\" over \"t\\x1B[2J/../Plane.png\"",
       ""},
      {"material library in a warning",
       {{"in.obj", "mtllib big\033[2J.mtl\no a\n" + triangle + "f 1/1 2/2 3/3\n"}, {"big\033[2J.mtl", large_library}},
       {"-o", "out.obj"},
       0,
       "WARNING: the material library \"big\\x1B[2J.mtl\" is larger than 4 MiB",
       "the material library \"big\\x1B[2J.mtl\" is larger than 4 MiB"},
      {"object left out at load",
       {{"in.obj", "o a\n" + triangle + "f 1/1 2/2 3/3\no bad\033[2J\nv inf 0 0\nf 1 2 -1\n"}},
       {"-o", "out.obj"},
       0,
       "Generating texture AO for a...\tOk\n",
       "Skipped object \"bad\\x1B[2J\" of in.obj: non-finite position"},
      {"input path",
       {{"in\033]0;X\007.obj", "o a\n" + triangle + "f 1/1 2/2 3/3\n"}},
       {"-o", "out.obj"},
       0,
       "Generating texture AO for a...\tOk\n",
       "loading in\\x1B]0;X\\x07.obj",
       "in\033]0;X\007.obj"},
      // Bytes 0x80 to 0x9F that start no UTF-8 character are Latin-1's C1 controls.
      {"Latin-1 C1 bytes",
       {{"in.obj", "o A\x9B" "2JB\x85" "C\x90" "D\n" + triangle + "f 1/1 2/2 3/3\n"}},
       {"-o", "out.obj"},
       0,
       "Generating texture AO for A\\x9B2JB\\x85C\\x90D...\tOk\n",
       ""},
  };
  // Bytes that would reach a terminal as controls: below 32 but for line feed and tab, 127, and
  // (every text here is ASCII besides them) 0x80 to 0x9F.
  auto first_control = [](const std::string& text) {
    return std::find_if(text.begin(), text.end(), [](char c) {
             const auto b = static_cast<unsigned char>(c);
             return (b < 32 && b != '\n' && b != '\t') || b == 127 || (b >= 0x80 && b <= 0x9F);
           }) - text.begin();
  };
  for (const shown_case& c : cases) {
    SCOPED_TRACE(c.label);
    batch_env env;
    for (const auto& [name, content] : c.files) ASSERT_TRUE(test_support::write_file(env.work.file(name), content));
    std::vector<std::string> args = {"-i", c.input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-q", "1", "-width", "128", "-height", "128"});
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(first_control(r.out), std::ptrdiff_t(r.out.size())) << r.out;
    const std::string log = env.log();
    EXPECT_EQ(first_control(log), std::ptrdiff_t(log.size())) << log;
    if (!c.logged.empty()) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

// Objects that would bake or export nothing sound are reported, not passed as "Ok": one whose UV
// triangles cover no area gets a warning in place of "Ok" (and in the log), one without texture
// indices in a file with "vt" lines is baked per vertex and exported without UVs, and one with an
// infinite position is left out at load with a warning, so nothing non-finite is written.
TEST(batch_run, objects_that_cannot_bake_soundly_are_reported) {
  batch_env env;
  const std::string flat = "g Flat\nv 3 0 0\nv 4 0 0\nv 4 0 1\nv 3 0 1\nvt 0.5 0.5\nf -4/-1 -3/-1 -2/-1 -1/-1\n";
  const std::string broken = "g Broken\nv -3 0 0\nv inf 0 0\nv -4 0 1\nf -3 -2 -1\n";
  test_support::write_file(env.work.file("scene.obj"),
                           box_obj("Box", 1) + flat + square_obj("Untextured", 2, true, true) + broken);
  const process_result r =
      env.run({"-i", "scene.obj", "-o", "out/model.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(count_of(r.out, "Generating texture AO for Box...\tOk\n"), 1u) << r.out;
  EXPECT_EQ(count_of(r.out, "Generating texture AO for Flat...\tWARNING: its texture coordinates cover no area, "
                            "the AO texture is empty\n"),
            1u)
      << r.out;
  EXPECT_EQ(count_of(r.out, "Generating per-vertex AO for Untextured...\tOk\n"), 1u) << r.out;
  EXPECT_EQ(r.out.find("Broken"), std::string::npos) << r.out;

  const std::string log = test_support::read_file(env.config_folder() + "/log.txt");
  EXPECT_NE(log.find("the texture coordinates of \"Flat\" cover no area"), std::string::npos) << log;
  EXPECT_NE(log.find("Skipped object \"Broken\" of scene.obj: non-finite position"), std::string::npos) << log;

  const std::string obj = test_support::read_file(env.work.file("out/model.obj"));
  ASSERT_FALSE(obj.empty());
  EXPECT_EQ(obj.find("Broken"), std::string::npos) << obj;
  EXPECT_EQ(obj.find("nan"), std::string::npos) << obj;
  EXPECT_EQ(obj.find("inf"), std::string::npos) << obj;
  EXPECT_FALSE(test_support::exists(env.work.file("out/Untextured.png")));
  // The untextured object's faces name no texture coordinate.
  const size_t group = obj.find("g Untextured");
  ASSERT_NE(group, std::string::npos) << obj;
  const std::vector<std::string> faces =
      lines_starting(obj.substr(group, obj.find("\ng ", group + 1) - group), "f ");
  ASSERT_FALSE(faces.empty()) << obj;
  for (const std::string& face : faces) {
    std::istringstream corners(face.substr(2));
    for (std::string corner; corners >> corner;) {
      const size_t slash = corner.find('/');
      EXPECT_TRUE(slash == std::string::npos || corner[slash + 1] == '/') << face;
    }
  }
}
