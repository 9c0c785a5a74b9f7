// The Assimp writer: a model of several files (glTF) has them all named before it is written and
// written together or not at all; a model that would refer to a side file by another name than
// the one it is written under is refused.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

namespace {

using object_spec = test_support::mesh_data;
using test_support::entries;
using test_support::quad_and_line;
using test_support::write_objects;

// A grid of n x n quads in one object: a large buffer beside a short glTF text.
object_spec grid(int n)
{
    object_spec o;
    o.name = "grid";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            o.positions.push_back({float(x), float(y), 0});
            o.uvs.push_back({float(x) / float(n), float(y) / float(n)});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x);
            for (std::uint32_t i : {a, a + 1, a + std::uint32_t(n) + 2, a + std::uint32_t(n) + 1})
                o.position_indices.push_back(i);
            o.polygons.push_back({4, 0});
        }
    o.uv_indices = o.position_indices;
    return o;
}

} // namespace

// A format that splits a model over several files (glTF: the text and its ".bin" buffer) has
// them all named before anything is written, by the exporter's own rule, so that the saves can
// check them; the model written refers to the buffer written beside it; and when one of the files
// cannot be written (here it outgrows what the process may write, as on a full disk) every
// existing file stays as it was and nothing else is left.
TEST(assimp_writer, a_model_of_several_files_is_named_first_and_written_together)
{
    test_support::temp_dir dir;
    const struct
    {
        std::string path;
        std::vector<std::string> files;
    } named[] = {
        {dir.file("m.gltf"), {dir.file("m.gltf"), dir.file("m.bin")}},
        {dir.file("a.d/m.x.gltf"), {dir.file("a.d/m.x.gltf"), dir.file("a.d/m.x.bin")}},
        {"m.gltf", {"m.gltf", "m.bin"}},
        {dir.file("m.glb"), {dir.file("m.glb")}},
        {dir.file("m.ply"), {dir.file("m.ply")}},
        {dir.file("m.fbx"), {dir.file("m.fbx")}},
        {dir.file("m.3mf"), {dir.file("m.3mf")}},
        {dir.file("m.unknownformat"), {dir.file("m.unknownformat")}},
    };
    for (const auto& n : named)
        EXPECT_EQ(kelvor3::model_output_files(n.path), n.files) << n.path;
    EXPECT_TRUE(entries(dir.path()).empty()) << "naming the files wrote one";

    object_spec textured = test_support::triangle("tri");
    textured.texture = "tri.png";
    const std::string model = dir.file("m.gltf");
    ASSERT_TRUE(write_objects(model, kelvor3::vertex_color, {quad_and_line(), textured}));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"}));
    std::vector<std::string> read;
    kelvor3::assimp_reader_open(model.c_str());
    while (const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next())
        read.push_back(m->name);
    EXPECT_STREQ(kelvor3::assimp_reader_error(), "");
    std::vector<std::string> side_files;
    kelvor3::assimp_reader_side_files(side_files);
    kelvor3::assimp_reader_close();
    EXPECT_EQ(read, (std::vector<std::string>{"quad", "tri"}));
    EXPECT_NE(std::find(side_files.begin(), side_files.end(), dir.file("m.bin")), side_files.end());

    // The buffer outgrows the limit, or the text does (many small objects, little buffer).
    std::vector<object_spec> small_ones;
    for (int i = 0; i < 60; ++i)
        small_ones.push_back(test_support::triangle('t' + std::to_string(i)));
    const struct
    {
        const char* label;
        std::vector<object_spec> objects;
    } too_big[] = {{"buffer", {grid(40)}}, {"text", small_ones}};
    for (const auto& c : too_big) {
        ASSERT_TRUE(test_support::write_file(model, "old model"));
        ASSERT_TRUE(test_support::write_file(dir.file("m.bin"), "old buffer"));
        EXPECT_TRUE(test_support::run_with_file_size_limit(16384, [&] {
            return !write_objects(model, kelvor3::vertex_color, c.objects) &&
                   std::string(kelvor3::pick_mesh_writer(model).error()) == "cannot write the files: File too large";
        })) << c.label;
        EXPECT_EQ(test_support::read_file(model), "old model") << c.label;
        EXPECT_EQ(test_support::read_file(dir.file("m.bin")), "old buffer") << c.label;
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"})) << c.label;
        // Without the limit the same objects are written.
        EXPECT_TRUE(write_objects(model, kelvor3::vertex_color, c.objects)) << c.label;
        EXPECT_GT(test_support::read_file(c.label == std::string("buffer") ? dir.file("m.bin") : model).size(), 16384u)
            << c.label;
    }
}

// On this system a '\\' is part of a file name, but Assimp takes it for a folder separator: its
// glTF exporter names the buffer after the whole path and refers to it by the part after the last
// '/' or '\\'. Where the two would differ, the model is refused (Assimp could not read it back)
// and nothing is written; a '\\' in a folder's name, or a glTF of one file, is written as asked.
TEST(assimp_writer, a_model_that_would_refer_to_a_side_file_by_another_name_is_refused)
{
    test_support::temp_dir dir;
    const std::string refused = dir.file("sub\\x.gltf");
    const std::string reason = "the model would refer to its file \"" + dir.file("sub\\x.bin") +
                               "\" as \"x.bin\" (Assimp takes a '\\' in a file name for a folder separator)";
    EXPECT_EQ(kelvor3::model_output_refusal(refused), "refusing to write \"" + refused + "\": " + reason);
    EXPECT_FALSE(write_objects(refused, kelvor3::vertex_color, {test_support::triangle("tri")}));
    EXPECT_EQ(kelvor3::pick_mesh_writer(refused).error(), reason);
    EXPECT_TRUE(entries(dir.path()).empty());

    ASSERT_EQ(::mkdir(dir.file("a\\b").c_str(), 0755), 0);
    for (const char* name : {"a\\b/x.gltf", "sub\\x.glb"}) {
        const std::string model = dir.file(name);
        EXPECT_EQ(kelvor3::model_output_refusal(model), "") << name;
        EXPECT_TRUE(write_objects(model, kelvor3::vertex_color, {test_support::triangle("tri")})) << name;
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a\\b", "sub\\x.glb"}));
    EXPECT_EQ(entries(dir.file("a\\b")), (std::vector<std::string>{"x.bin", "x.gltf"}));
    EXPECT_NE(test_support::read_file(dir.file("a\\b/x.gltf")).find("\"uri\": \"x.bin\""), std::string::npos);
    Assimp::Importer importer;
    EXPECT_NE(importer.ReadFile(dir.file("sub\\x.glb"), 0), nullptr) << importer.GetErrorString();
}
