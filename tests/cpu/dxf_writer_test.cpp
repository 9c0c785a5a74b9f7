// The DXF writer: what Assimp reads back from its files, the layer names, and files that cannot
// be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "kelvor3/formats/dxf_writer.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

namespace {

using test_support::mesh_data;
using vmath::t_vec3;

// An object whose polygons index its positions directly, placed by transform.
mesh_data object(const std::string& name, std::vector<t_vec3> positions,
                 const std::vector<std::vector<std::uint32_t>>& polygons, vmath::transform transform)
{
    mesh_data d;
    d.name = name;
    d.positions = std::move(positions);
    for (const auto& p : polygons) {
        d.polygons.push_back({std::uint32_t(p.size()), 1});
        d.position_indices.insert(d.position_indices.end(), p.begin(), p.end());
    }
    d.transform = transform;
    return d;
}

using triangle = std::array<t_vec3, 3>;

// A triangle with its corners turned so that the smallest comes first (its winding kept).
triangle canonical(triangle t)
{
    const auto less = [](const t_vec3& a, const t_vec3& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    };
    while (less(t[1], t[0]) || less(t[2], t[0]))
        std::rotate(t.begin(), t.begin() + 1, t.end());
    return t;
}

// The world-space triangles the object build makes of every object of model, by object name.
std::map<std::string, std::vector<triangle>> built_triangles(const kelvor3::built_model& model)
{
    std::map<std::string, std::vector<triangle>> out;
    for (const kelvor3::scene_part& part : model.parts) {
        std::vector<triangle>& list = out[part.name];
        const std::uint32_t first = part.index_offset / 4;
        for (std::uint32_t i = 0; i + 2 < part.index_count; i += 3) {
            triangle t;
            for (int k = 0; k < 3; ++k)
                t[std::size_t(k)] = model.vertices[model.indices[first + i + std::uint32_t(k)]].position;
            list.push_back(canonical(t));
        }
        std::sort(list.begin(), list.end(), [](const triangle& a, const triangle& b) {
            return std::tie(a[0].x, a[0].y, a[0].z, a[1].x, a[1].y, a[1].z) <
                   std::tie(b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z);
        });
    }
    return out;
}

const float h = std::sqrt(0.5f);

// A triangle, a trapezoid (its shorter diagonal is 1-3) and a concave hexagon, each turned and
// moved; their names need the layer name rule.
std::vector<mesh_data> three_objects()
{
    return {
        object("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, h, h}, {1, 2, 3}}),
        object("quad face", {{0, 0, 0}, {4, 0, 0}, {3, 1, 0.25f}, {1, 1, 0}}, {{0, 1, 2, 3}},
               {{h, 0, 0, h}, {-5, 0.5f, 2}}),
        object("Ring/\xC3\xB6", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
               {{0, 1, 2, 3, 4, 5}}, {{0, 0, 0, 1}, {0.125f, -7, 1e-3f}}),
    };
}

} // namespace

// Assimp reads the file back as the same triangles in the same places: each object's faces, on
// the layer named after it, build into exactly the triangles the object itself builds into.
TEST(dxf_writer, assimp_reads_back_the_same_triangles_in_the_same_places)
{
    const std::vector<mesh_data> objects = three_objects();
    kelvor3::built_model written;
    for (const mesh_data& o : objects)
        ASSERT_TRUE(kelvor3::add_record(written, o.record(), false));

    test_support::temp_dir dir;
    const std::string path = dir.file("model.DXF");
    const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
    writer.open(path.c_str(), kelvor3::vertex_color);
    for (const mesh_data& o : objects) {
        const kelvor3::exchange_mesh record = o.record();
        writer.write(&record);
    }
    ASSERT_TRUE(writer.close());

    kelvor3::built_model read;
    kelvor3::read_model(path, false, read);
    auto want = built_triangles(written);
    const auto got = built_triangles(read);
    // The layers: letters, digits, '$', '-' and '_' stay, every other byte becomes '_'.
    want["quad_face"] = want.at("quad face");
    want.erase("quad face");
    want["Ring___"] = want.at("Ring/\xC3\xB6");
    want.erase("Ring/\xC3\xB6");
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, triangles] : want) {
        SCOPED_TRACE(name);
        ASSERT_EQ(got.count(name), 1u);
        const std::vector<triangle>& back = got.at(name);
        ASSERT_EQ(back.size(), triangles.size());
        EXPECT_EQ(triangles.size(), name == "Ring___" ? 4u : name == "tri" ? 1u : 2u);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(back[t][std::size_t(k)], triangles[t][std::size_t(k)]) << "triangle " << t << " corner " << k;
            }
    }
    const std::string text = test_support::read_file(path);
    EXPECT_NE(text.find("$ACADVER\r\n  1\r\nAC1009\r\n"), std::string::npos);
    EXPECT_NE(text.find("  0\r\nLAYER\r\n  2\r\nquad_face\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("  0\r\nEOF\r\n"), text.size() - 10);
}

TEST(dxf_writer, layer_names_are_safe_and_unique_ignoring_case)
{
    kelvor3::dxf_layer_names taken;
    const std::string long_name(40, 'a');
    const struct {
        const char* name;
        const char* layer;
    } cases[] = {
        {"Crate", "Crate"},
        {"crate", "crate_2"},        // a clash ignoring case gets a number
        {"CRATE", "CRATE_3"},
        {"Crate_4", "Crate_4"},
        {"crate", "crate_5"},        // the next number no layer has yet
        {"a b.c;d\"e", "a_b_c_d_e"}, // blanks, dots, quotes and the like
        {"$Top-1_x", "$Top-1_x"},
        {"", "object_7"},            // a nameless object is called after its number
        {long_name.c_str(), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {long_name.c_str(), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa_2"},
        {"\xC3\xA9t\xC3\xA9", "__t__"}, // each byte of a UTF-8 letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvor3::dxf_layer_name(taken, c.name, 7), c.layer) << c.name;
}

// A drawing that cannot be written leaves what was at its path as it was, and the reason.
TEST(dxf_writer, a_file_that_cannot_be_written_leaves_the_old_one)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("old.dxf");
    ASSERT_TRUE(test_support::write_file(path, "old drawing"));
    // Enough faces for the text to pass the size limit midway.
    mesh_data big = object("big", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 0, 0, 1}, {0, 0, 0}});
    for (int i = 0; i < 20000; ++i) {
        big.polygons.push_back({3, 1});
        big.position_indices.insert(big.position_indices.end(), {0, 1, 2});
    }
    // The writer says why.
    EXPECT_TRUE(test_support::run_with_file_size_limit(1 << 20, [&] {
        kelvor3::dxf_writer_open(path.c_str(), 0);
        const kelvor3::exchange_mesh record = big.record();
        kelvor3::dxf_writer_write(&record);
        return !kelvor3::dxf_writer_close() &&
               std::string(kelvor3::dxf_writer_error()) == "cannot write the file: File too large";
    }));
    EXPECT_EQ(test_support::read_file(path), "old drawing");

    kelvor3::dxf_writer_open(dir.file("no/folder.dxf").c_str(), 0);
    EXPECT_FALSE(kelvor3::dxf_writer_close());
    EXPECT_FALSE(kelvor3::dxf_writer_close()) << "nothing open";
}
