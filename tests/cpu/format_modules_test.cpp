#include <gtest/gtest.h>

#include "kelvor3/formats/format_modules.hpp"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <string>

#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

namespace {

using namespace kelvor3;

bool same(const mesh_reader& a, const mesh_reader& b)
{
    return a.open == b.open && a.next == b.next && a.close == b.close;
}

bool same(const mesh_writer& a, const mesh_writer& b)
{
    return a.open == b.open && a.write == b.write && a.close == b.close;
}

TEST(format_modules, readers_by_extension)
{
    const mesh_reader obj = pick_mesh_reader("a.obj"), lwo = pick_mesh_reader("a.lwo"),
                      other = pick_mesh_reader("a.fbx");
    for (const char* path : {"m.OBJ", "dir.x/m.Obj", "M.oBj"})
        EXPECT_TRUE(same(pick_mesh_reader(path), obj)) << path;
    for (const char* path : {"m.LWO", "x/y.Lwo"})
        EXPECT_TRUE(same(pick_mesh_reader(path), lwo)) << path;
    for (const char* path : {"m.lwo2", "m.obj.bak", "m.3ds", "m", "", "obj"})
        EXPECT_TRUE(same(pick_mesh_reader(path), other)) << path;
    EXPECT_FALSE(same(obj, other));
}

TEST(format_modules, writers_by_extension)
{
    const mesh_writer obj = pick_mesh_writer("a.obj"), dae = pick_mesh_writer("a.dae"),
                      dxf = pick_mesh_writer("a.dxf"), fbx = pick_mesh_writer("a.fbx"),
                      other = pick_mesh_writer("a.gltf");
    EXPECT_TRUE(same(pick_mesh_writer("OUT.OBJ"), obj));
    EXPECT_TRUE(same(pick_mesh_writer("out.DAE"), dae));
    EXPECT_TRUE(same(pick_mesh_writer("out.Dxf"), dxf));
    EXPECT_TRUE(same(pick_mesh_writer("out.FBX"), fbx));
    EXPECT_FALSE(same(dxf, other));
    EXPECT_FALSE(same(fbx, other));
    for (const char* path : {"out.gltf", "out", "out.dae.tmp", "out.dxf.tmp", "out.fbx.tmp"})
        EXPECT_TRUE(same(pick_mesh_writer(path), other)) << path;
}

TEST(format_modules, every_module_is_callable)
{
    // Modules not in the tree yet stand in as modules that read and write nothing.
    for (const char* path : {"missing.obj", "missing.lwo", "missing.fbx"}) {
        mesh_reader reader = pick_mesh_reader(path);
        ASSERT_TRUE(reader.open && reader.next && reader.close);
        reader.open("/nonexistent/folder/model");
        EXPECT_EQ(reader.next(), nullptr) << path;
        reader.close();
        reader.close();
    }
    for (const char* path : {"x.obj", "x.dae", "x.dxf", "x.fbx"}) {
        mesh_writer writer = pick_mesh_writer(path);
        EXPECT_TRUE(writer.open && writer.write && writer.close) << path;
    }
}

// True when any vertex of the file, read back by Assimp, carries one of the triangle's AO values
// (0.25, 0.5, 0.75) as colour or as the U or W texture coordinate.
bool file_holds_ao(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene)
        return false;
    // Some formats store colours in 8 bits.
    auto is_ao = [](float v) {
        return std::abs(v - 0.25f) < 0.01f || std::abs(v - 0.5f) < 0.01f || std::abs(v - 0.75f) < 0.01f;
    };
    int found = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            if (m->mColors[0] && is_ao(m->mColors[0][v].r))
                ++found;
            else if (m->mTextureCoords[0] && (is_ao(m->mTextureCoords[0][v].z) ||
                                              (m->mTextureCoords[0][v].y == 0 && is_ao(m->mTextureCoords[0][v].x))))
                ++found;
        }
    }
    return found >= 3;
}

TEST(format_modules, the_vertex_ao_rule_matches_what_each_writer_stores)
{
    // The triangle's UVs (0, 0), (1, 0), (0, 1) hold no AO value, so only the AO can match.
    const test_support::mesh_data triangle = test_support::triangle("tri");
    for (const char* file : {"m.obj", "m.dae", "m.fbx", "m.ply", "m.glb", "m.x", "m.3ds", "m.stl", "m.stp", "m.dxf"}) {
        for (int format : {0, 1, 2}) {
            test_support::temp_dir dir;
            const std::string path = dir.file(file);
            const mesh_writer writer = pick_mesh_writer(path);
            writer.open(path.c_str(), format);
            const exchange_mesh record = triangle.record();
            writer.write(&record);
            ASSERT_TRUE(writer.close()) << file;
            EXPECT_EQ(writer_keeps_vertex_ao(path, format), file_holds_ao(path)) << file << " format " << format;
        }
    }
}

} // namespace
