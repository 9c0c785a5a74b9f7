// End-to-end runs of the built kelvorbatch on models as other tools write them: 3DS objects stand
// as their file holds them, STL and PLY models stand Z-up as Blender shows them, STL faces face
// the way their winding says, and every model written opens in other tools (PLY vertex lines as
// the header declares them, keyhole polygons as triangles, X3D well-formed whatever the names,
// files named by URI in X3D and glTF, a material of its own for every DirectX object, a STEP
// header naming its file in a STEP string).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#define BOOST_BIND_GLOBAL_PLACEHOLDERS  // the JSON reader still includes boost/bind.hpp
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/mesh/polygon_split.hpp"
#include "support/batch_env.hpp"
#include "support/model_3ds.hpp"
#include "support/model_texts.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/uri_checks.hpp"

namespace {

using test_support::batch_env;
using test_support::process_result;
using test_support::temp_dir;

// The world bounds (min x, y, z, max x, y, z) of the objects the reader for path gives, each
// corner turned by turn (the loading turn of a Y-up file).
std::array<float, 6> world_bounds(const std::string& path, const vmath::t_quat& turn) {
  std::array<float, 6> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  const kelvor3::mesh_reader reader = kelvor3::pick_mesh_reader(path);
  reader.open(path.c_str());
  while (const kelvor3::exchange_mesh* m = reader.next())
    for (std::uint32_t c = 0; c < m->corner_count; ++c) {
      const vmath::t_vec3 p = vmath::quat_transform(m->transform.rotation, m->positions[m->position_indices[c]]);
      const vmath::t_vec3 t = m->transform.translation;
      const vmath::t_vec3 w = vmath::quat_transform(turn, {p.x + t.x, p.y + t.y, p.z + t.z});
      const float xyz[3] = {w.x, w.y, w.z};
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], xyz[a]);
        b[a + 3] = std::max(b[a + 3], xyz[a]);
      }
    }
  reader.close();
  return b;
}

// The vertex lines of an ASCII PLY file: each split into its fields, and the number of vertex
// properties its header declares.
struct ply_vertices {
  std::size_t declared = 0;
  std::vector<std::vector<std::string>> lines;
};

ply_vertices read_ply_vertices(const std::string& text) {
  ply_vertices out;
  std::istringstream in(text);
  std::string line;
  std::size_t count = 0;
  bool in_vertex = false;
  while (std::getline(in, line) && line != "end_header") {
    if (line.rfind("element ", 0) == 0) {
      in_vertex = line.rfind("element vertex ", 0) == 0;
      if (in_vertex) count = std::stoul(line.substr(15));
    } else if (in_vertex && line.rfind("property ", 0) == 0) {
      ++out.declared;
    }
  }
  for (std::size_t v = 0; v < count && std::getline(in, line); ++v) {
    std::istringstream fields(line);
    out.lines.emplace_back();
    for (std::string f; fields >> f;) out.lines.back().push_back(f);
  }
  return out;
}

// The bounds (min x, y, z, max x, y, z) of the file's positions as Assimp reads them, without
// any conversion: where the file itself holds them. Empty when Assimp cannot read it.
std::vector<float> file_bounds(const std::string& path) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (!scene || !scene->mRootNode) return {};
  std::vector<float> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  const std::function<void(const aiNode&, const aiMatrix4x4&)> walk = [&](const aiNode& node, aiMatrix4x4 global) {
    global = global * node.mTransformation;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const aiMesh& mesh = *scene->mMeshes[node.mMeshes[i]];
      for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        const aiVector3D p = global * mesh.mVertices[v];
        for (unsigned a = 0; a < 3; ++a) {
          b[a] = std::min(b[a], p[a]);
          b[a + 3] = std::max(b[a + 3], p[a]);
        }
      }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) walk(*node.mChildren[i], global);
  };
  walk(*scene->mRootNode, aiMatrix4x4());
  return b;
}

}  // namespace

// STL and PLY files state no axis, and are Z-up as Blender reads and writes them: a tower
// standing on z = 0 in either stands in every model written from it, and an STL or PLY written
// holds it where its input did.
TEST(written_models, stl_and_ply_towers_stand_in_every_model_written_from_them) {
  // A tetrahedron 4.5 high, its apex over its base.
  const float p[4][3] = {{0.25f, 0.5f, 0}, {1.5f, 0.5f, 0}, {0.25f, 1.75f, 0}, {0.5f, 0.75f, 4.5f}};
  const unsigned faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  std::ostringstream stl, ply;
  stl << "solid tower\n";
  ply << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& v : p) ply << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  for (const auto& f : faces) {
    stl << "facet normal 0 0 0\nouter loop\n";
    for (unsigned c : f) stl << "vertex " << p[c][0] << ' ' << p[c][1] << ' ' << p[c][2] << '\n';
    stl << "endloop\nendfacet\n";
    ply << "3 " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
  }
  stl << "endsolid tower\n";
  const std::array<float, 6> want{0.25f, 0.5f, 0, 1.5f, 1.75f, 4.5f};
  const float h = std::sqrt(0.5f);
  const struct {
    const char* output;
    vmath::t_quat turn;  // the loading turn of the format
  } outputs[] = {{"out.fbx", {0, 0, 0, 1}},  {"out.obj", {h, 0, 0, h}}, {"out.dae", {0, 0, 0, 1}},
                 {"out.gltf", {0, 0, 0, 1}}, {"out.stl", {0, 0, 0, 1}}, {"out.ply", {0, 0, 0, 1}}};
  for (const auto& [input, text] : {std::pair<std::string, std::string>{"tower.stl", stl.str()}, {"tower.ply", ply.str()}}) {
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file(input), text));
    for (const auto& o : outputs) {
      SCOPED_TRACE(input + " to " + o.output);
      const process_result r = env.run({"-i", input, "-o", o.output, "-q", "1", "-vert"});
      ASSERT_EQ(r.exit_code, 0) << r.out;
      const std::array<float, 6> b = world_bounds(env.work.file(o.output), o.turn);
      for (int a = 0; a < 6; ++a) EXPECT_NEAR(b[a], want[a], 1e-5f) << "bound " << a;
    }
    for (const char* output : {"out.stl", "out.ply"})
      EXPECT_EQ(file_bounds(env.work.file(output)), std::vector<float>(want.begin(), want.end()))
          << input << " to " << output;
  }
}

// The sample written as PLY or STL holds its height on Z, as Blender shows it: the file's own
// coordinates span what the sample spans in kelvor's Z-up world (its Y-up OBJ turned).
TEST(written_models, the_sample_as_ply_or_stl_keeps_its_height_on_z) {
  const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
  const float h = std::sqrt(0.5f);
  const std::array<float, 6> world = world_bounds(sample, {h, 0, 0, h});
  ASSERT_GT(world[5] - world[2], 1.0f);  // it has a height
  batch_env env;
  for (const char* output : {"sample.ply", "sample.stl"}) {
    const process_result r = env.run({"-i", sample, "-o", output, "-q", "1", "-vert"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::vector<float> b = file_bounds(env.work.file(output));
    ASSERT_EQ(b.size(), 6u) << output;
    for (int a = 0; a < 6; ++a) EXPECT_NEAR(b[a], world[a], 1e-4f) << output << " bound " << a;
  }
}

// A Z-up 3DS model standing on z = 0, as converters write it (its keyframer node without tracks,
// its mesh matrix turned), stands after a round trip through FBX and OBJ: the z range it has in
// the file comes back.
TEST(written_models, a_3ds_model_stands_after_a_round_trip) {
  test_support::object_3ds rock;
  rock.name = "Rock";
  rock.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  rock.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  rock.matrix = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0};  // a quarter turn about x
  const float h = std::sqrt(0.5f);
  const struct {
    const char* output;
    vmath::t_quat turn;  // the loading turn of the format
  } outputs[] = {{"rock.fbx", {0, 0, 0, 1}}, {"rock.obj", {h, 0, 0, h}}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.output);
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file("rock.3ds"), test_support::file_3ds(rock)));
    const process_result r = env.run({"-i", "rock.3ds", "-o", o.output, "-q", "1", "-vert"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::array<float, 6> b = world_bounds(env.work.file(o.output), o.turn);
    const std::array<float, 6> want{0, 0, 0, 1, 1, 3};
    for (int a = 0; a < 6; ++a) EXPECT_NEAR(b[a], want[a], 1e-5f) << "bound " << a;
  }
}

// An STL file whose facet normals all point against their winding bakes as the same file with
// true ones: the faces face the way their winding says, and every vertex gets the same AO.
TEST(written_models, an_stl_with_inverted_facet_normals_bakes_as_with_true_ones) {
  // A box of 2 x 2 x 1 on a floor of 8 x 8, its triangles wound counter-clockwise from outside.
  struct triangle {
    std::array<float, 3> a, b, c;
  };
  std::vector<triangle> triangles = {{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}}, {{-4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}};
  const float x0 = -1, x1 = 1, y0 = -1, y1 = 1, z0 = 0, z1 = 1;
  const std::array<float, 3> p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  for (const auto& q : std::vector<std::array<int, 4>>{
           {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}) {
    triangles.push_back({p[q[0]], p[q[1]], p[q[2]]});
    triangles.push_back({p[q[0]], p[q[2]], p[q[3]]});
  }
  const auto stl = [&](float sign) {
    std::string bytes(80, ' ');
    const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
    const std::uint32_t count = std::uint32_t(triangles.size());
    put(&count, 4);
    for (const triangle& t : triangles) {
      const float u[3] = {t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
      const float v[3] = {t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
      float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float& c : n) c *= sign / length;
      put(n, 12);
      put(t.a.data(), 12);
      put(t.b.data(), 12);
      put(t.c.data(), 12);
      const std::uint16_t attributes = 0;
      put(&attributes, 2);
    }
    return bytes;
  };
  batch_env env;
  ASSERT_TRUE(test_support::write_file(env.work.file("true.stl"), stl(1)));
  ASSERT_TRUE(test_support::write_file(env.work.file("inverted.stl"), stl(-1)));
  std::map<std::string, ply_vertices> baked;
  for (const char* name : {"true", "inverted"}) {
    const process_result r = env.run({"-i", std::string(name) + ".stl", "-o", std::string(name) + ".ply", "-q", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    baked[name] = read_ply_vertices(test_support::read_file(env.work.file(std::string(name) + ".ply")));
  }
  // x y z nx ny nz red green blue alpha
  const ply_vertices& truth = baked["true"];
  const ply_vertices& inverted = baked["inverted"];
  ASSERT_EQ(truth.declared, 10u);
  ASSERT_EQ(inverted.lines.size(), truth.lines.size());
  double sum = 0;
  for (std::size_t v = 0; v < truth.lines.size(); ++v) {
    ASSERT_EQ(truth.lines[v].size(), 10u);
    ASSERT_EQ(inverted.lines[v].size(), 10u);
    for (int f = 0; f < 6; ++f)
      EXPECT_NEAR(std::stod(inverted.lines[v][f]), std::stod(truth.lines[v][f]), 1e-5) << "vertex " << v;
    EXPECT_NEAR(std::stoi(inverted.lines[v][6]), std::stoi(truth.lines[v][6]), 1) << "vertex " << v;
    sum += std::stoi(truth.lines[v][6]) / 255.0;
  }
  // Mostly open: a floor and a low box.
  EXPECT_GT(sum / double(truth.lines.size()), 0.5);
}

// The sample written as PLY (per-vertex AO as colours for some objects, AO textures for the
// others) holds on every vertex line each field its header declares, and Assimp reads it whole.
TEST(written_models, the_sample_as_ply_gives_every_vertex_the_declared_fields) {
  batch_env env;
  const process_result r = env.run({"-i", std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj", "-o",
                                    "sample.ply", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const ply_vertices ply = read_ply_vertices(test_support::read_file(env.work.file("sample.ply")));
  ASSERT_GT(ply.declared, 3u);
  ASSERT_FALSE(ply.lines.empty());
  std::size_t short_lines = 0;
  for (const auto& fields : ply.lines) short_lines += fields.size() != ply.declared;
  EXPECT_EQ(short_lines, 0u) << "of " << ply.lines.size() << " vertex lines";

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(env.work.file("sample.ply"), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  std::size_t vertices = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
  EXPECT_EQ(vertices, ply.lines.size());
}

// A polygon that comes back to a position it passed (a keyhole face) is written as the triangles
// the object build makes of it, so every reader keeps it; a plain polygon stays one polygon.
// Checked in each format through Assimp: no face names one position twice, the faces are the
// build's triangles and the pentagon, and they cover the area those cover.
TEST(written_models, a_keyhole_polygon_is_written_as_the_builds_triangles) {
  // A square of side 4 with a square hole of side 2, reached along a bridge from its corner
  // (positions 1 and 5 are passed twice), and a pentagon beside it; y up, all in y = 0.
  const std::vector<vmath::t_vec3> positions = {{0, 0, 0},  {4, 0, 0},  {4, 0, -4},  {0, 0, -4},   {1, 0, -1},
                                                {3, 0, -1}, {3, 0, -3}, {1, 0, -3},  {10, 0, 0},   {12, 0, 0},
                                                {13, 0, -1}, {11, 0, -2}, {9, 0, -1}};
  const std::vector<std::uint32_t> keyhole = {0, 1, 2, 3, 0, 4, 7, 6, 5, 4};
  const auto area = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const vmath::t_vec3 u = positions[b] - positions[a], v = positions[c] - positions[a];
    return 0.5 * vmath::length(vmath::cross(u, v));
  };
  // The build's triangles of the keyhole, less those that name one position twice.
  std::vector<std::uint32_t> triangles;
  kelvor3::ear_clip(positions, keyhole.data(), keyhole.size(), triangles);
  std::size_t triangle_count = 0;
  double want_area = area(8, 9, 10) + area(8, 10, 11) + area(8, 11, 12);
  for (std::size_t t = 0; t < triangles.size(); t += 3)
    if (triangles[t] != triangles[t + 1] && triangles[t + 1] != triangles[t + 2] && triangles[t + 2] != triangles[t]) {
      ++triangle_count;
      want_area += area(triangles[t], triangles[t + 1], triangles[t + 2]);
    }
  ASSERT_GT(triangle_count, 0u);

  std::ostringstream obj;
  obj << "g Keyhole\n";
  for (const vmath::t_vec3& p : positions) obj << "v " << p.x << " " << p.y << " " << p.z << "\n";
  obj << "f";
  for (std::uint32_t i : keyhole) obj << " " << i + 1;
  obj << "\nf 9 10 11 12 13\n";

  for (const char* output : {"out.ply", "out.dae", "out.fbx", "out.obj"}) {
    SCOPED_TRACE(output);
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file("keyhole.obj"), obj.str()));
    const process_result r = env.run({"-i", "keyhole.obj", "-o", output, "-q", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(env.work.file(output), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::map<unsigned, std::size_t> sizes;  // corners -> faces
    std::size_t repeating = 0;
    double got_area = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh& mesh = *scene->mMeshes[m];
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        ++sizes[face.mNumIndices];
        for (unsigned i = 0; i < face.mNumIndices; ++i)
          for (unsigned j = i + 1; j < face.mNumIndices; ++j)
            repeating += mesh.mVertices[face.mIndices[i]] == mesh.mVertices[face.mIndices[j]];
        for (unsigned k = 2; k < face.mNumIndices; ++k) {
          const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
          got_area += 0.5 * ((mesh.mVertices[face.mIndices[k - 1]] - a) ^ (mesh.mVertices[face.mIndices[k]] - a)).Length();
        }
      }
    }
    EXPECT_EQ(repeating, 0u);
    EXPECT_EQ(sizes, (std::map<unsigned, std::size_t>{{3, triangle_count}, {5, 1}}));
    EXPECT_NEAR(got_area, want_area, 1e-4);
  }
}

namespace {

// The texture references of a written X3D (the one value of each ImageTexture's url, an
// MFString) or glTF (each image's uri), in the file's order, and the glTF's buffer references.
struct file_references {
  std::vector<std::string> textures, buffers;
};

file_references x3d_references(const std::string& path) {
  file_references r;
  for (int i = 1;; ++i) {
    const process_result url = test_support::run_process(
        {"/usr/bin/xmllint", "--xpath", "string((//ImageTexture[@url])[" + std::to_string(i) + "]/@url)", path});
    std::string value = url.out.substr(0, url.out.find('\n'));
    if (url.exit_code != 0 || value.empty()) break;
    // One quoted value: a URI holds neither a '"' nor a '\\'.
    r.textures.push_back(value.size() >= 2 && value.front() == '"' && value.back() == '"'
                             ? value.substr(1, value.size() - 2)
                             : "not one quoted value: " + value);
  }
  return r;
}

file_references gltf_references(const std::string& path) {
  file_references r;
  boost::property_tree::ptree tree;
  std::istringstream in(test_support::read_file(path));
  boost::property_tree::read_json(in, tree);
  for (const char* list : {"images", "buffers"})
    if (const auto entries = tree.get_child_optional(list))
      for (const auto& entry : *entries)
        (list == std::string("images") ? r.textures : r.buffers).push_back(entry.second.get<std::string>("uri", ""));
  return r;
}

}  // namespace

// X3D and glTF models whose names hold the characters XML reserves (an OBJ's objects, and the
// root name Assimp gives a DXF's objects of layer 0) are well-formed, and every file they name
// (the AO textures the run wrote beside them, a glTF's buffer) they name by a URI of URI
// characters alone that decodes to the file's name, the model's own name (and so its buffer's)
// holding a blank or a '%' too.
TEST(written_models, x3d_and_gltf_of_odd_names_are_well_formed_and_name_their_files) {
  const struct {
    const char* input;
    std::string text;
    std::vector<std::string> textures;  // the textures the run writes, in the objects' order
  } inputs[] = {
      {"odd.obj",
       "o A&B 'x'\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n"
       "o A<B \"q\"\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 4 5 6\n"
       "o pct%41x\nv 0 0 2\nv 1 0 2\nv 0 1 2\nf 7/1 8/2 9/3\n"
       "o Old Chair\nv 0 0 3\nv 1 0 3\nv 0 1 3\nf 10/1 11/2 12/3\n",
       {"A&B 'x'.png", "pct%41x.png", "Old Chair.png"}},
      {"layer0.dxf", model_texts::dxf_triangle, {}},
  };
  const struct {
    const char* output;
    file_references (*read)(const std::string&);
    const char* buffer;  // the glTF's buffer file
  } outputs[] = {{"out/m.x3d", x3d_references, nullptr},
                 {"out/Old Chair.gltf", gltf_references, "Old Chair.bin"},
                 {"out/p%41.gltf", gltf_references, "p%41.bin"}};
  for (const auto& in : inputs)
    for (const auto& out : outputs) {
      SCOPED_TRACE(std::string(in.input) + " to " + out.output);
      batch_env env;
      ASSERT_TRUE(test_support::write_file(env.work.file(in.input), in.text));
      const process_result r = env.run({"-i", in.input, "-o", out.output, "-q", "1", "-width", "128", "-height", "128"});
      ASSERT_EQ(r.exit_code, 0) << r.out;
      const std::string model = env.work.file(out.output);
      if (!out.buffer) {
        const process_result lint = test_support::run_process({"/usr/bin/xmllint", "--noout", model});
        EXPECT_EQ(lint.exit_code, 0) << lint.err;
      }
      const file_references refs = out.read(model);
      ASSERT_EQ(refs.textures.size(), in.textures.size());
      for (std::size_t t = 0; t < refs.textures.size(); ++t) {
        EXPECT_TRUE(test_support::is_uri_segment(refs.textures[t])) << refs.textures[t];
        EXPECT_EQ(test_support::uri_file(refs.textures[t]), in.textures[t]);
        EXPECT_TRUE(test_support::exists(env.work.file("out/" + test_support::uri_file(refs.textures[t])))) << refs.textures[t];
      }
      ASSERT_EQ(refs.buffers.size(), out.buffer ? 1u : 0u);
      if (out.buffer) {
        EXPECT_TRUE(test_support::is_uri_segment(refs.buffers[0])) << refs.buffers[0];
        EXPECT_EQ(test_support::uri_file(refs.buffers[0]), out.buffer);
        EXPECT_TRUE(test_support::exists(env.work.file(std::string("out/") + out.buffer)));
      }
    }
}

// The sample written as DirectX (.x): the objects baked into textures wear their own, and the
// objects without UVs (per-vertex AO as colours, or not written) wear a material without a texture,
// not the first textured object's. Read back by Assimp.
TEST(written_models, untextured_objects_of_the_sample_as_x_wear_no_texture) {
  for (const int ao_format : {0, 2}) {
    SCOPED_TRACE(ao_format);
    batch_env env;
    env.write_config("saving\n{\n    v_ao_format " + std::to_string(ao_format) + "\n}\n");
    const process_result r = env.run({"-i", std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj", "-o",
                                      "x/sample.x", "-q", "1", "-width", "128", "-height", "128"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(env.work.file("x/sample.x"), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::map<std::string, std::string> textures;  // object name -> its diffuse texture, "" for none
    std::vector<const aiNode*> nodes = {scene->mRootNode};
    while (!nodes.empty()) {
      const aiNode* node = nodes.back();
      nodes.pop_back();
      for (unsigned i = 0; i < node->mNumChildren; ++i) nodes.push_back(node->mChildren[i]);
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        aiString file;
        scene->mMaterials[scene->mMeshes[node->mMeshes[i]]->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &file);
        textures[node->mName.C_Str()] = file.C_Str();
      }
    }
    EXPECT_EQ(textures, (std::map<std::string, std::string>{
                            {"Ring", ""}, {"Base", ""}, {"Ground", "Ground.png"}, {"Crate", "Crate.png"}, {"Pillar", "Pillar.png"}}));
  }
}

// A STEP file's header names the file in a STEP string: a quote in the output's name is doubled
// there, so the header stays well-formed and says the name.
TEST(written_models, a_quote_in_a_step_files_name_is_doubled_in_its_header) {
  batch_env env;
  ASSERT_TRUE(test_support::write_file(env.work.file("tri.obj"), "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  const process_result r = env.run({"-i", "tri.obj", "-o", "John's chair.stp", "-q", "1", "-vert"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string text = test_support::read_file(env.work.file("John's chair.stp"));
  const std::string line = text.substr(text.find("FILE_NAME("), text.find('\n', text.find("FILE_NAME(")) - text.find("FILE_NAME("));
  EXPECT_EQ(line.rfind("FILE_NAME('John''s chair.stp','", 0), 0u) << line;
}
