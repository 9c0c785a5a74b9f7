// OBJ statements as the common tools write them, through the built kelvorbatch: faces under
// "s off" or "s 0" stay flat in every written model, and "o" lines name the objects that are
// baked and written. The written models are read back through Assimp.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_env.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::batch_env;
using test_support::process_result;
using test_support::temp_dir;

// A unit cube of six quads facing out, without normals, named name and placed at x = offset,
// after the smoothing line s (none when empty); first is the number of its first position.
std::string cube(const std::string& name, const std::string& s, int offset, int first) {
  std::ostringstream obj;
  obj << "g " << name << "\n";
  for (int i = 0; i < 8; ++i)
    obj << "v " << offset + (i & 1) << ' ' << (i & 2 ? 1 : 0) << ' ' << (i & 4 ? 1 : 0) << '\n';
  if (!s.empty()) obj << s << '\n';
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    obj << 'f';
    for (int k : f) obj << ' ' << first + k;
    obj << '\n';
  }
  return obj.str();
}

aiVector3D unit(const aiVector3D& v) {
  const float length = v.Length();
  return length > 0 ? v / length : v;
}

// For each object (node name) of a model read through Assimp: how many of its corners carry
// the normal of their face, and how many corners it has.
std::map<std::string, std::pair<unsigned, unsigned>> flat_corners(const aiScene& scene) {
  std::map<std::string, std::pair<unsigned, unsigned>> out;
  std::vector<const aiNode*> nodes = {scene.mRootNode};
  while (!nodes.empty()) {
    const aiNode* node = nodes.back();
    nodes.pop_back();
    for (unsigned i = 0; i < node->mNumChildren; ++i) nodes.push_back(node->mChildren[i]);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh& mesh = *scene.mMeshes[node->mMeshes[i]];
      auto& [flat, corners] = out[node->mName.C_Str()];
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices < 3 || !mesh.mNormals) continue;
        const aiVector3D& p0 = mesh.mVertices[face.mIndices[0]];
        aiVector3D sum(0, 0, 0);
        for (unsigned k = 2; k < face.mNumIndices; ++k)
          sum += (mesh.mVertices[face.mIndices[k - 1]] - p0) ^ (mesh.mVertices[face.mIndices[k]] - p0);
        const aiVector3D normal = unit(sum);
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
          ++corners;
          flat += unit(mesh.mNormals[face.mIndices[k]]) * normal > 0.9999f;
        }
      }
    }
  }
  return out;
}

// The objects of an OBJ text as a reader that splits the file at "o" lines only sees them
// (Blender's OBJ import does so): each object's name and its number of faces.
std::map<std::string, unsigned> faces_by_o_line(const std::string& text) {
  std::map<std::string, unsigned> out;
  std::istringstream in(text);
  std::string line, object;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("o ", 0) == 0)
      object = line.substr(2);
    else if (line.rfind("f ", 0) == 0)
      ++out[object];
  }
  return out;
}

}  // namespace

// Cubes without normals: faces under "s off" or "s 0" are written with their face normal at
// every corner; faces before any "s" line and faces of one smoothing group stay smooth.
TEST(batch_obj_statements, flat_faces_stay_flat_in_every_written_model) {
  batch_env env;
  // The cube without an "s" line comes first: a smoothing line holds for the faces after it.
  const std::string model = cube("unset", "", 0, 1) + cube("group", "s 1", 2, 9) + cube("off", "s off", 4, 17) +
                            cube("zero", "s 0", 6, 25);
  ASSERT_TRUE(test_support::write_file(env.work.file("cubes.obj"), model));
  for (const char* extension : {".fbx", ".dae", ".obj"}) {
    SCOPED_TRACE(extension);
    const std::string output = std::string("cubes_out") + extension;
    const process_result r = env.run({"-i", "cubes.obj", "-o", output, "-q", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.out;

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(env.work.file(output), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const auto corners = flat_corners(*scene);
    for (const char* name : {"unset", "group", "off", "zero"}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(corners.count(name), 1u);
      const auto [flat, all] = corners.at(name);
      EXPECT_EQ(all, 24u);
      const bool want_flat = std::string(name) == "off" || std::string(name) == "zero";
      EXPECT_EQ(flat, want_flat ? 24u : 0u);
    }
  }
}

// A file whose objects are named by "o" lines alone is baked as those objects, each into its own
// texture; the OBJ written names each object with an "o" and a "g" line, so that readers which
// split at either find the same objects.
TEST(batch_obj_statements, objects_of_o_lines_are_baked_and_written_as_their_objects) {
  batch_env env;
  const std::string square = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf -4/1 -3/2 -2/3 -1/4\n";
  ASSERT_TRUE(test_support::write_file(env.work.file("objects.obj"),
                                       "o Left\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n" + square +
                                           "o Right\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n" + square +
                                           "f -4/1 -2/3 -1/4\n"));
  const process_result r = env.run({"-i", "objects.obj", "-o", "out.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("for Left...\tOk"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("for Right...\tOk"), std::string::npos) << r.out;
  EXPECT_TRUE(test_support::exists(env.work.file("Left.png")));
  EXPECT_TRUE(test_support::exists(env.work.file("Right.png")));
  EXPECT_FALSE(test_support::exists(env.work.file("default.png")));

  const std::map<std::string, unsigned> want = {{"Left", 1}, {"Right", 2}};
  EXPECT_EQ(faces_by_o_line(test_support::read_file(env.work.file("out.obj"))), want);

  // Assimp splits at both, and finds each object once, with its faces (the node of an "o" line
  // stays empty: the faces go to the "g" line's node after it).
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(env.work.file("out.obj"), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  std::map<std::string, unsigned> read;
  unsigned holders = 0;
  for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) {
    const aiNode* node = scene->mRootNode->mChildren[i];
    holders += node->mNumMeshes != 0;
    unsigned faces = 0;
    for (unsigned m = 0; m < node->mNumMeshes; ++m) faces += scene->mMeshes[node->mMeshes[m]]->mNumFaces;
    read[node->mName.C_Str()] += faces;
  }
  EXPECT_EQ(holders, want.size());
  EXPECT_EQ(read, want);
}
