// End-to-end runs of the built kelvorbatch on models as other tools write them: 3DS objects stand
// as their file holds them, STL faces face the way their winding says, and every model written
// opens in other tools (PLY vertex lines as the header declares them, keyhole polygons as
// triangles).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "kelvor3/scene/part_build.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::process_result;
using test_support::temp_dir;

// One isolated run: a per-user folder and a working folder of its own.
struct batch_env {
  temp_dir home;
  temp_dir work;

  batch_env() { ::mkdir(home.file("kelvor3").c_str(), 0755); }

  process_result run(std::vector<std::string> args) const {
    args.insert(args.begin(), KELVORBATCH_PATH);
    return test_support::run_process(args, {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}}, "/dev/null",
                                     300, work.path());
  }
};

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

}  // namespace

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
