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

