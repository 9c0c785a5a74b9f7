// Points and lines are no objects and no faces: every reader's objects of points or lines are
// left out at load with a log line, and no writer writes a face of fewer than three corners.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/log_capture.hpp"
#include "support/lwo_builder.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"

namespace {

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

lwo_builder::bytes lwo_lines_and_a_triangle()
{
    using namespace lwo_builder;
    return form("LWO2", {layr(0, {0, 0, 0}, "Lines"), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                         pols({{0, 1}, {1, 2}, {2}}), layr(1, {0, 0, 0}, "Tri"),
                         pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), pols({{0, 1, 2}})});
}

} // namespace

TEST(points_and_lines, every_reader_leaves_out_objects_without_a_face)
{
    struct reader_case {
        std::string file;
        std::string text;                  // the file's content (binary for LWO)
        std::vector<std::string> kept;     // names of the objects built
        std::size_t skipped;               // objects left out
    };
    const lwo_builder::bytes lwo = lwo_lines_and_a_triangle();
    const std::vector<reader_case> cases = {
        {"mixed.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\ng Tri\nf 1 2 3\ng Lines\nf 1 2\nf 3\nl 1 2 3\ng Both\nf 1 2\nf 1 2 3\n",
         {"Tri", "Both"}, 0}, // the OBJ reader itself drops faces of fewer than three corners
        {"mixed.lwo", std::string(lwo.data.begin(), lwo.data.end()), {"Tri"}, 1},
        {"cloud.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n",
         {}, 0}, // a mesh without any face gives no record at all: the bridge passes it over
        {"line.dxf",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n",
         {}, 1},
    };
    for (const reader_case& c : cases) {
        test_support::temp_dir dir;
        const std::string path = dir.file(c.file);
        test_support::write_file(path, c.text);
        test_support::log_capture log;
        kelvor3::built_model model;
        kelvor3::read_model(path, false, model);
        std::vector<std::string> names;
        for (const kelvor3::scene_part& part : model.parts)
            names.push_back(part.name);
        EXPECT_EQ(names, c.kept) << c.file;
        EXPECT_EQ(count_of(log.text(), "no polygon of three or more corners"), c.skipped) << c.file << "\n"
                                                                                        << log.text();
    }
}

TEST(points_and_lines, no_writer_writes_a_face_of_fewer_than_three_corners)
{
    // A quad, a line, a point and a triangle, each with its own corners.
    test_support::mesh_data d;
    d.name = "mixed";
    d.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.position_indices = {0, 1, 2, 3, 0, 1, 2, 0, 2, 3};
    d.normals = {{0, 0, 1}};
    d.normal_indices.assign(d.position_indices.size(), 0);
    d.uvs = {{0, 0}, {1, 1}};
    d.uv_indices = {0, 1, 1, 0, 0, 1, 1, 0, 1, 0};
    d.ao = {0.25f, 0.5f, 0.75f, 1.0f};
    d.ao_indices = d.position_indices;
    d.polygons = {{4, 1}, {2, 1}, {1, 1}, {3, 1}};

    for (const char* file : {"m.obj", "m.dae", "m.fbx"}) {
        for (int ao_format : {0, 1}) {
            test_support::temp_dir dir;
            const std::string path = dir.file(file);
            const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
            writer.open(path.c_str(), ao_format);
            const kelvor3::exchange_mesh record = d.record();
            writer.write(&record);
            ASSERT_TRUE(writer.close()) << file;

            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, 0);
            ASSERT_NE(scene, nullptr) << file << ": " << importer.GetErrorString();
            std::vector<unsigned> sizes;
            for (unsigned i = 0; i < scene->mNumMeshes; ++i)
                for (unsigned f = 0; f < scene->mMeshes[i]->mNumFaces; ++f)
                    sizes.push_back(scene->mMeshes[i]->mFaces[f].mNumIndices);
            std::sort(sizes.begin(), sizes.end());
            EXPECT_EQ(sizes, (std::vector<unsigned>{3, 4})) << file << " format " << ao_format;
        }
    }
}
