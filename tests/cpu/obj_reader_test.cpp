#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/formats/obj_reader.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace kelvor3;

// An owned copy of one record, with every index resolved to its element so tests can compare
// geometry without caring about the compacted order.
// The reader gives no AO, so the AO arrays stay empty and ao_absent says the record had none.
struct object : test_support::mesh_data
{
    bool ao_absent = false;
};

// Drains the reader, checking every record against the exchange index rule on the way.
std::vector<object> drain()
{
    std::vector<object> objects;
    while (const exchange_mesh* m = obj_reader_next()) {
        const char* fault = find_exchange_mesh_fault(*m);
        EXPECT_EQ(fault, nullptr) << fault;
        if (fault)
            break;
        object o;
        o.name = m->name;
        o.texture = m->texture;
        o.positions.assign(m->positions, m->positions + m->position_count);
        o.position_indices.assign(m->position_indices, m->position_indices + m->corner_count);
        EXPECT_EQ(m->normals == nullptr, m->normal_count == 0);
        EXPECT_EQ(m->normal_indices == nullptr, m->normal_count == 0);
        if (m->normal_count) {
            o.normals.assign(m->normals, m->normals + m->normal_count);
            o.normal_indices.assign(m->normal_indices, m->normal_indices + m->corner_count);
        }
        EXPECT_EQ(m->uvs == nullptr, m->uv_count == 0);
        EXPECT_EQ(m->uv_indices == nullptr, m->uv_count == 0);
        for (std::uint32_t i = 0; i < m->uv_count; ++i)
            o.uvs.push_back({m->uvs[i][0], m->uvs[i][1]});
        if (m->uv_count)
            o.uv_indices.assign(m->uv_indices, m->uv_indices + m->corner_count);
        o.polygons.assign(m->polygons, m->polygons + m->polygon_count);
        o.transform = m->transform;
        o.ao_absent = !m->ao && m->ao_count == 0 && !m->ao_indices;
        objects.push_back(std::move(o));
    }
    return objects;
}

std::vector<object> read_path(const std::string& path)
{
    obj_reader_open(path.c_str());
    std::vector<object> objects = drain();
    obj_reader_close();
    return objects;
}

std::vector<object> read_text(const std::string& text)
{
    test_support::temp_dir dir;
    std::string path = dir.file("model.obj");
    EXPECT_TRUE(test_support::write_file(path, text));
    return read_path(path);
}

const object* find(const std::vector<object>& objects, const std::string& name)
{
    for (const object& o : objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Position of each corner, as x coordinates (the fixtures put distinct x on every "v").
std::vector<float> corner_x(const object& o)
{
    std::vector<float> xs;
    for (std::uint32_t i : o.position_indices)
        xs.push_back(o.positions[i].x);
    return xs;
}

std::vector<std::int32_t> smoothing_groups(const object& o)
{
    std::vector<std::int32_t> groups;
    for (const exchange_polygon& p : o.polygons)
        groups.push_back(p.smoothing_group);
    return groups;
}

std::vector<std::uint32_t> polygon_sizes(const object& o)
{
    std::vector<std::uint32_t> sizes;
    for (const exchange_polygon& p : o.polygons)
        sizes.push_back(p.vertex_count);
    return sizes;
}

const char* const four_positions = "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n";

TEST(obj_reader, plain_positions_and_faces_make_one_default_object)
{
    auto objects = read_text(std::string(four_positions) + "f 1 2 3\nf 1 3 4\n");
    ASSERT_EQ(objects.size(), 1u);
    const object& o = objects[0];
    EXPECT_EQ(o.name, "default");
    EXPECT_EQ(o.texture, "");
    EXPECT_EQ(corner_x(o), (std::vector<float>{1, 2, 3, 1, 3, 4}));
    EXPECT_TRUE(o.normals.empty());
    EXPECT_TRUE(o.uvs.empty());
    EXPECT_TRUE(o.ao_absent);
    EXPECT_EQ(smoothing_groups(o), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(o.transform.rotation.w, 1.0f);
    EXPECT_EQ(o.transform.rotation.x, 0.0f);
    EXPECT_EQ(o.transform.translation.x, 0.0f);
    EXPECT_EQ(o.transform.translation.z, 0.0f);
}

TEST(obj_reader, groups_collect_their_faces_and_come_out_in_file_order)
{
    auto objects = read_text(std::string(four_positions) +
                             "g zeta\nf 1 2 3\n"
                             "g alpha\nf 2 3 4\n"
                             "g mid\nf 1 3 4\n"
                             "g zeta\nf 4 3 2\n");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].name, "zeta");
    EXPECT_EQ(objects[1].name, "alpha");
    EXPECT_EQ(objects[2].name, "mid");
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{1, 2, 3, 4, 3, 2}));
    EXPECT_EQ(find(objects, "default"), nullptr); // every face follows a "g" line
}

TEST(obj_reader, group_names_keep_inner_and_trailing_blanks_and_bare_g_names_the_empty_group)
{
    auto objects = read_text(std::string(four_positions) + "g   two words \nf 1 2 3\ng\nf 2 3 4\n");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].name, "two words ");
    EXPECT_EQ(objects[1].name, "");
}

struct named_faces {
    std::string name;
    std::vector<float> corner_x;
};

struct objects_case {
    const char* text; // after four_positions
    std::vector<named_faces> want;
};

void expect_objects(const objects_case& c)
{
    SCOPED_TRACE(c.text);
    const std::vector<object> objects = read_text(std::string(four_positions) + c.text);
    ASSERT_EQ(objects.size(), c.want.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].name, c.want[i].name);
        EXPECT_EQ(corner_x(objects[i]), c.want[i].corner_x);
    }
}

// An "o" line starts an object as a "g" line does: files that name their objects with "o" lines
// only (as Blender writes them) read as those objects, and a "g" line after one splits as it
// always has. A "g" and an "o" line of one name, in either order (the OBJ writer writes both),
// make one object, never an empty one beside it.
TEST(obj_reader, o_lines_start_objects_as_g_lines_do)
{
    const objects_case cases[] = {
        {"o A\nf 1 2 3\no B\nf 2 3 4\n", {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}}},
        {"f 1 2 3\no B\nf 2 3 4\n", {{"default", {1, 2, 3}}, {"B", {2, 3, 4}}}},
        {"o A\ng B\nf 1 2 3\ng C\nf 2 3 4\n", {{"B", {1, 2, 3}}, {"C", {2, 3, 4}}}},
        {"o A\nf 1 2 3\ng B\nf 2 3 4\n", {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}}},
        {"g A\no A\nf 1 2 3\ng B\no B\nf 2 3 4\n", {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}}},
        {"o A\ng A\nf 1 2 3\no B\ng B\nf 2 3 4\n", {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}}},
        {"o  two words \nf 1 2 3\no\nf 2 3 4\n", {{"two words ", {1, 2, 3}}, {"", {2, 3, 4}}}},
    };
    for (const auto& c : cases)
        expect_objects(c);
}

// An "o" line whose name an earlier "o" line gave starts an object of its own, as the OBJ writer
// writes objects of one name (each under a "g" line of its own) and as Blender reads them; the
// "g" names met before it then no longer lead back to their groups. Without a repeated "o" name,
// a group named again goes on collecting its faces.
TEST(obj_reader, an_o_line_repeating_a_name_starts_an_object_of_its_own)
{
    const objects_case cases[] = {
        {"o Cube\nf 1 2 3\no Cube\nf 2 3 4\n", {{"Cube", {1, 2, 3}}, {"Cube", {2, 3, 4}}}},
        {"g Cube\no Cube\nf 1 2 3\ng Cube.001\no Cube\nf 2 3 4\n", {{"Cube", {1, 2, 3}}, {"Cube", {2, 3, 4}}}},
        {"o A\nf 1 2 3\no B\nf 2 3 4\no A\nf 1 3 4\n", {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}, {"A", {1, 3, 4}}}},
        {"g A\no A\nf 1 2 3\ng B\no B\nf 2 3 4\ng A\no A\nf 1 3 4\n",
         {{"A", {1, 2, 3}}, {"B", {2, 3, 4}}, {"A", {1, 3, 4}}}},
        {"o X\ng a\nf 1 2 3\no X\ng a\nf 2 3 4\n", {{"a", {1, 2, 3}}, {"a", {2, 3, 4}}}},
        {"o A\nf 1 2 3\ng b\nf 2 3 4\no A\nf 1 3 4\ng b\nf 4 3 2\n",
         {{"A", {1, 2, 3}}, {"b", {2, 3, 4}}, {"A", {1, 3, 4}}, {"b", {4, 3, 2}}}},
        {"f 1 2 3\no A\no A\nf 2 3 4\ng default\nf 1 3 4\n", {{"default", {1, 2, 3}}, {"A", {2, 3, 4}}, {"default", {1, 3, 4}}}},
        {"o X\ng a\nf 1 2 3\no Y\ng a\nf 2 3 4\n", {{"a", {1, 2, 3, 2, 3, 4}}}},
        {"g a\nf 1 2 3\ng b\nf 2 3 4\ng a\nf 1 3 4\n", {{"a", {1, 2, 3, 1, 3, 4}}, {"b", {2, 3, 4}}}},
    };
    for (const auto& c : cases)
        expect_objects(c);
}

TEST(obj_reader, one_face_without_normals_leaves_the_object_without_normals)
{
    auto objects = read_text(std::string(four_positions) +
                             "vt 0.5 0.25\nvt 0.75 1\nvn 0 0 1\n"
                             "f 1/2/1 2/2/1 3/2/1\n"
                             "f 1 3 4\n");
    ASSERT_EQ(objects.size(), 1u);
    const object& o = objects[0];
    EXPECT_TRUE(o.normals.empty());
    ASSERT_EQ(o.uv_indices.size(), 6u);
    for (int k = 3; k < 6; ++k) // corners without a texture field take the first one
        EXPECT_EQ(o.uvs[o.uv_indices[k]], (std::array<float, 2>{0.5f, 0.25f}));
    EXPECT_EQ(o.uvs[o.uv_indices[0]], (std::array<float, 2>{0.75f, 1.0f}));
}

TEST(obj_reader, face_forms_with_slashes)
{
    auto objects = read_text(std::string(four_positions) +
                             "vt 0.1 0.2 0.3\nvt 0.4 0.5\nvn 1 0 0\nvn 0 2 0\n"
                             "g full\nf 1/1/1 2/2/2 3/1/2/99\n"
                             "g pos_normal\nf 1//2 2//1 4//2\n"
                             "g pos_tex\nf 1/2 2/1 3/2\n");
    ASSERT_EQ(objects.size(), 3u);
    const object& full = objects[0];
    ASSERT_EQ(full.normal_indices.size(), 3u);
    EXPECT_EQ(full.normals[full.normal_indices[2]].y, 2.0f); // normals are not normalised
    EXPECT_EQ(full.uvs[full.uv_indices[0]], (std::array<float, 2>{0.1f, 0.2f}));
    EXPECT_EQ(full.uvs[full.uv_indices[1]], (std::array<float, 2>{0.4f, 0.5f}));

    const object& pos_normal = objects[1];
    EXPECT_EQ(corner_x(pos_normal), (std::vector<float>{1, 2, 4}));
    ASSERT_EQ(pos_normal.normal_indices.size(), 3u);
    EXPECT_EQ(pos_normal.normals[pos_normal.normal_indices[1]].x, 1.0f);
    EXPECT_TRUE(pos_normal.uvs.empty()); // no corner names a texture coordinate: no UVs

    const object& pos_tex = objects[2];
    EXPECT_TRUE(pos_tex.normals.empty());
    EXPECT_EQ(pos_tex.uvs[pos_tex.uv_indices[0]], (std::array<float, 2>{0.4f, 0.5f}));
}

TEST(obj_reader, relative_zero_and_out_of_range_indices)
{
    struct
    {
        const char* face;
        std::vector<float> xs;
    } cases[] = {
        {"f -1 -2 -3", {4, 3, 2}},
        {"f 0 1 2", {4, 1, 2}},  // 0 resolves past the end: the last position
        {"f 9 1 2", {4, 1, 2}},  // beyond the list: the last position
        {"f -9 1 2", {4, 1, 2}}, // before the start: the last position
        {"f 1x 2/ 3//", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto objects = read_text(std::string(four_positions) + c.face + "\n");
        ASSERT_EQ(objects.size(), 1u) << c.face;
        EXPECT_EQ(corner_x(objects[0]), c.xs) << c.face;
    }
}

TEST(obj_reader, short_faces_are_dropped_and_long_faces_kept_whole)
{
    auto objects = read_text(std::string(four_positions) + "v 5 0 0\nf 1 2\nf 1\nf\nf 1 2 3 4 5\n");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(polygon_sizes(objects[0]), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST(obj_reader, smoothing_groups_follow_s_lines)
{
    auto objects = read_text(std::string(four_positions) +
                             "f 1 2 3\ns 2\nf 1 2 3\ns off\nf 1 2 3\ns 0\nf 1 2 3\ns -4\nf 1 2 3\n"
                             "s 4294967295\nf 1 2 3\ns 4294967296\nf 1 2 3\n");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(smoothing_groups(objects[0]), (std::vector<std::int32_t>{-1, 2, 0, 0, 0, -1, 0}));
}

TEST(obj_reader, texcoords_keep_u_and_v_and_default_w_to_zero)
{
    std::string text = std::string(four_positions) + "vt 0.25 0.5\nvt 0.1 0.2 0.3\nf 1/1 2/2 3/1\n";
    obj_model model = parse_obj(text.data(), text.size());
    ASSERT_EQ(model.texcoords.size(), 2u);
    EXPECT_EQ(model.texcoords[0], (std::array<float, 3>{0.25f, 0.5f, 0.0f}));
    EXPECT_EQ(model.texcoords[1], (std::array<float, 3>{0.1f, 0.2f, 0.3f}));

    auto objects = read_text(text);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].uvs, (std::vector<std::array<float, 2>>{{0.25f, 0.5f}, {0.1f, 0.2f}}));
    EXPECT_EQ(objects[0].uv_indices, (std::vector<std::uint32_t>{0, 1, 0}));
}

TEST(obj_reader, material_statements_change_nothing)
{
    auto objects = read_text("mtllib scene.mtl\n" + std::string(four_positions) +
                             "usemtl red\nf 1 2 3\nusemtl blue\nf 2 3 4\ng a\nusemtl green\nf 1 3 4\n");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].name, "default");
    EXPECT_EQ(objects[0].polygons.size(), 2u);
    EXPECT_EQ(objects[1].name, "a");

    std::string text = "mtllib scene.mtl\nv 0 0 0\nusemtl red\nf 1 1 1\n";
    obj_model model = parse_obj(text.data(), text.size());
    EXPECT_TRUE(model.material_library.empty());
    for (const obj_part& part : model.parts)
        EXPECT_TRUE(part.material.empty());
}

TEST(obj_reader, attributes_are_cut_to_the_elements_a_part_uses_in_first_use_order)
{
    std::string text;
    for (int i = 1; i <= 10; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "g a\nf 10 3 10\ng b\nf 1 2 3\n";
    auto objects = read_text(text);
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_EQ(objects[0].positions.size(), 2u);
    EXPECT_EQ(objects[0].positions[0].x, 10.0f);
    EXPECT_EQ(objects[0].positions[1].x, 3.0f);
    EXPECT_EQ(objects[0].position_indices, (std::vector<std::uint32_t>{0, 1, 0}));
    EXPECT_EQ(corner_x(objects[1]), (std::vector<float>{1, 2, 3}));
}

TEST(obj_reader, unreadable_files_yield_no_records)
{
    test_support::temp_dir dir;
    EXPECT_TRUE(read_path(dir.file("missing.obj")).empty());
    EXPECT_TRUE(read_text("").empty());
    EXPECT_TRUE(read_text("# only a comment\r\n\r\n").empty());
    EXPECT_TRUE(read_path(dir.path()).empty()); // a folder, not a file
}

TEST(obj_reader, module_state_lifecycle)
{
    test_support::temp_dir dir;
    std::string first = dir.file("first.obj"), second = dir.file("second.obj");
    ASSERT_TRUE(test_support::write_file(first, std::string(four_positions) + "g one\nf 1 2 3\ng two\nf 1 2 3\n"));
    ASSERT_TRUE(test_support::write_file(second, std::string(four_positions) + "g three\nf 1 2 3\n"));

    obj_reader_close(); // closing a module that holds nothing
    EXPECT_EQ(obj_reader_next(), nullptr);

    obj_reader_open(first.c_str());
    const exchange_mesh* m = obj_reader_next();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "one");
    obj_reader_open(second.c_str()); // starts over from the second file
    auto objects = drain();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "three");
    EXPECT_EQ(obj_reader_next(), nullptr);
    obj_reader_close();
    EXPECT_EQ(obj_reader_next(), nullptr);
    obj_reader_close();
}

TEST(obj_reader, carriage_returns_tabs_and_stray_keywords)
{
    auto objects = read_text("v\t1 0 0\r\nv 2 0 0\r\nV 9 9 9\r\nvp 1\r\n  v   3 0 0 7\r\no thing\r\nl 1 2\r\n"
                             "f\t1 2\t3\r\n");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].positions.size(), 3u);
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{1, 2, 3}));

    // A lone CR ends a line as well.
    objects = read_text("v 1 0 0\rv 2 0 0\rv 3 0 0\rg a\rf 1 2 3");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "a");
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{1, 2, 3}));
}

TEST(obj_reader, number_forms)
{
    struct
    {
        const char* text;
        float x;
    } cases[] = {
        {"1.5", 1.5f},   {"-.5", -0.5f}, {"+2.", 2.0f},  {"3e2", 300.0f}, {"3E-1", 0.3f},
        {"4e", 4.0f},    {"5e+", 5.0f},  {"+-1", 0.0f},  {".", 0.0f},     {"abc", 0.0f},
        {"1e60", HUGE_VALF}, {"-1e60", -HUGE_VALF}, {"1e-60", 0.0f}, {"inf", HUGE_VALF},
        {"-Infinity", -HUGE_VALF}, {"\v\f 7", 7.0f},
    };
    for (const auto& c : cases) {
        std::string text = std::string("v ") + c.text + " 8 9\n";
        obj_model model = parse_obj(text.data(), text.size());
        ASSERT_EQ(model.positions.size(), 1u) << c.text;
        EXPECT_EQ(model.positions[0].x, c.x) << c.text;
    }
    for (const char* text : {"v nan 0 0\n", "v -NaN(1) 0 0\n"}) {
        obj_model model = parse_obj(text, std::strlen(text));
        ASSERT_EQ(model.positions.size(), 1u);
        EXPECT_TRUE(std::isnan(model.positions[0].x)) << text;
    }
    // Each "v", "vt" and "vn" line adds exactly one element, parsed or not; later numbers after a
    // failure stay 0 and a fourth number is never read.
    std::string text = "v 1 x 3\nv\nvt\nvn 1 2 3 4\nv 7 8 9 10\n";
    obj_model model = parse_obj(text.data(), text.size());
    ASSERT_EQ(model.positions.size(), 3u);
    EXPECT_EQ(model.positions[0].x, 1.0f);
    EXPECT_EQ(model.positions[0].y, 0.0f);
    EXPECT_EQ(model.positions[0].z, 0.0f);
    EXPECT_EQ(model.positions[2].z, 9.0f);
    EXPECT_EQ(model.texcoords.size(), 1u);
    EXPECT_EQ(model.normals.size(), 1u);
}

// ---- Malformed files: every record still keeps the exchange index rule ----------------------

TEST(obj_reader, faces_before_any_position)
{
    // No "v" at all: nothing to refer to, no object.
    EXPECT_TRUE(read_text("f 1 2 3\nf -1 -2 -3\ng a\nf 1 2 3\n").empty());
    // Faces ahead of the positions they name: absolute indices still find them, relative ones
    // resolve before the start and fall back to the last position.
    auto objects = read_text(std::string("f 1 2 3\nf -1 -2 -3\n") + four_positions);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{1, 2, 3, 4, 4, 4}));
}

TEST(obj_reader, normal_and_texture_fields_without_any_vn_or_vt)
{
    auto objects = read_text(std::string(four_positions) + "f 1/1/1 2/2/2 3/3/3\n");
    ASSERT_EQ(objects.size(), 1u); // drain() checks the index rule
    EXPECT_TRUE(objects[0].normals.empty());
    EXPECT_TRUE(objects[0].uvs.empty());
}

TEST(obj_reader, part_reentered_after_new_texcoords)
{
    auto objects = read_text(std::string(four_positions) +
                             "g a\nf 1 2 3\n"
                             "g b\nvt 0.5 0.5\nvt 0.25 0.75\nf 1/1 2/1 3/1\n"
                             "g a\nf 2/2 3/2 4/2\n");
    ASSERT_EQ(objects.size(), 2u);
    const object& a = objects[0];
    ASSERT_EQ(a.name, "a");
    ASSERT_EQ(a.uv_indices.size(), 6u);
    for (int k = 0; k < 3; ++k) // the corners read before any "vt" take the first coordinate
        EXPECT_EQ(a.uvs[a.uv_indices[k]], (std::array<float, 2>{0.5f, 0.5f}));
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(a.uvs[a.uv_indices[k]], (std::array<float, 2>{0.25f, 0.75f}));
}

// An object none of whose corners names a texture coordinate has no UVs, "vt" lines in the file
// or not, so it bakes per vertex; when only some corners name one, the others take the first.
TEST(obj_reader, objects_whose_corners_name_no_texture_coordinate_have_no_uvs)
{
    struct uv_case
    {
        const char* what;
        const char* text;
        std::vector<std::size_t> uv_corner_counts; // per object in file order; 0 = no UVs
    } cases[] = {
        {"vt lines, faces without texture fields", "vt 0.5 0.5\nf 1 2 3\nf 1 3 4\n", {0}},
        {"normals only", "vt 0.5 0.5\nvn 0 0 1\nf 1//1 2//1 3//1\n", {0}},
        {"one object with, one without", "vt 0.5 0.5\ng a\nf 1/1 2/1 3/1\ng b\nf 1 2 3\n", {3, 0}},
        {"vt after the untextured object", "g b\nf 1 2 3\nvt 0.5 0.5\ng a\nf 1/1 2/1 3/1\n", {0, 3}},
        {"a mix within one object", "vt 0.5 0.5\nf 1/1 2/1 3/1\nf 1 3 4\n", {6}},
        {"one corner of one face", "vt 0.5 0.5\nf 1 2 3\nf 1/1 3 4\n", {6}},
        {"re-entered, only the second run textured", "vt 0.5 0.5\ng a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 2/1 3/1 4/1\n",
         {6, 0}},
        {"texture field only on a dropped short face", "vt 0.5 0.5\nf 1/1 2/1\nf 1 2 3\n", {0}},
    };
    for (const uv_case& c : cases) {
        auto objects = read_text(std::string(four_positions) + c.text);
        ASSERT_EQ(objects.size(), c.uv_corner_counts.size()) << c.what;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].uv_indices.size(), c.uv_corner_counts[i]) << c.what << ", object " << i;
            EXPECT_EQ(objects[i].uvs.empty(), c.uv_corner_counts[i] == 0) << c.what << ", object " << i;
        }
    }
}

TEST(obj_reader, part_reentered_keeps_normals_only_when_every_face_named_them)
{
    auto objects = read_text(std::string(four_positions) + "vn 0 0 1\n"
                             "g a\nf 1//1 2//1 3//1\ng b\nf 1 2 3\ng a\nf 2//1 3//1 4//1\n"
                             "g c\nf 1//1 2//1 3//1\ng b\nf 1//1 2//1 3//1\ng c\nf 1 2\ng d\nf 1//1 2 3//1\n");
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].normal_indices.size(), 6u); // a: both runs named normals
    EXPECT_TRUE(objects[1].normals.empty());         // b: its first run had none
    EXPECT_TRUE(objects[2].normals.empty());         // c: a dropped two-corner face lacked them
    EXPECT_TRUE(objects[3].normals.empty());         // d: one corner lacked one
}

TEST(obj_reader, extreme_indices_do_not_overflow)
{
    auto objects = read_text(std::string(four_positions) + "vt 0 0\nvn 0 0 1\n"
                             "f -2147483648/-2147483648/-2147483648 2147483647/2147483647/2147483647 "
                             "99999999999/-99999999999/4294967297 1/1/1\n");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(corner_x(objects[0]), (std::vector<float>{4, 4, 4, 1}));
    EXPECT_EQ(objects[0].normal_indices.size(), 4u);
}

// A small file touching every keyword, CR LF ends, relative indices, a re-entered group and a
// trailing short face without a final line end.
const std::string small_file =
    "# model\r\nmtllib m.mtl\r\nv 0 0 0\r\nv 1.5 0 0\r\nv 1 1e1 0\r\nv 0 1 -2\r\n"
    "vt 0 0\r\nvt 1 0 0\r\nvn 0 0 1\r\nvn 0 -1 0\r\n"
    "g a\r\ns 1\r\nf 1/1/1 2/2/1 3/2/2 4/1/2\r\n"
    "g b\r\nusemtl x\r\nf -1//-1 -2//-2 -3//-1\r\ns off\r\nf 4/2 3/1 2/2\r\n"
    "g a\r\nvt 0.5 0.5\r\nf 1/3/1 3/3/1 4/3/2\r\nf 2 3";

// Reads the text through the module; every record must keep the index rule. Returns the count.
std::size_t read_checked(const std::string& path, const std::string& text, const std::string& label)
{
    EXPECT_TRUE(test_support::write_file(path, text));
    obj_reader_open(path.c_str());
    std::size_t count = 0;
    while (const exchange_mesh* m = obj_reader_next()) {
        const char* fault = find_exchange_mesh_fault(*m);
        EXPECT_EQ(fault, nullptr) << label << ": " << fault;
        ++count;
    }
    obj_reader_close();
    return count;
}

TEST(obj_reader, every_truncation_of_a_small_file_reads_soundly)
{
    test_support::temp_dir dir;
    std::string path = dir.file("cut.obj");
    for (std::size_t length = 0; length <= small_file.size(); ++length) {
        std::size_t count = read_checked(path, small_file.substr(0, length), "length " + std::to_string(length));
        EXPECT_LE(count, 2u);
        if (length == small_file.size()) {
            EXPECT_EQ(count, 2u);
        }
    }
}

TEST(obj_reader, damaged_bytes_never_break_the_index_rule)
{
    // Deterministic damage: each round overwrites a few bytes with characters that matter to the
    // parser (separators, signs, digits, keywords' letters, line ends) or with arbitrary bytes.
    const char interesting[] = "/- +0129vtnfgs.e\r\n\t";
    std::uint32_t seed = 12345;
    auto random = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    test_support::temp_dir dir;
    std::string path = dir.file("damaged.obj");
    for (int round = 0; round < 400; ++round) {
        std::string text = small_file;
        for (int k = 1 + round % 4; k > 0; --k) {
            std::size_t at = random() % text.size();
            text[at] = round % 3 == 0 ? char(random() & 0xff) : interesting[random() % (sizeof(interesting) - 1)];
        }
        read_checked(path, text, "round " + std::to_string(round));
    }
}

// ---- Large files are parsed in pieces side by side --------------------------------------------

// The whole model as bytes and names, so that two parses compare exactly (NaN positions included).
std::string model_bytes(const obj_model& model)
{
    std::string out;
    auto add = [&out](const auto& list) {
        out += std::to_string(list.size()) + ":";
        out.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(list[0]));
    };
    add(model.positions);
    add(model.texcoords);
    add(model.normals);
    for (const obj_part& part : model.parts) {
        out += "|" + part.group + "|" + part.material + "|";
        add(part.polygons);
        add(part.position_indices);
        add(part.texcoord_indices);
        add(part.normal_indices);
    }
    return out;
}

// Cut into pieces at any line end, a text gives the model it gives read whole: relative indices
// against the elements before them, groups left and re-entered, smoothing groups carried over,
// faces before the "vt" or "vn" lines they name, short faces and damaged lines.
TEST(obj_reader, pieces_read_as_the_whole_text)
{
    std::vector<std::string> texts = {
        small_file,
        std::string(four_positions) + "vn 0 0 1\ng a\nf 1//1 2//1 3//1\ng b\nf 1 2 3\ng a\nf 2//1 3//1 4//1\n"
                                      "g c\nf 1//1 2//1 3//1\ng b\nf 1//1 2//1 3//1\ng c\nf 1 2\ng d\nf 1//1 2 3//1\n",
        std::string(four_positions) + "g a\nf 1 2 3\ng b\nvt 0.5 0.5\nvt 0.25 0.75\nf 1/1 2/1 3/1\ng a\nf 2/2 3/2 4/2\n",
        std::string(four_positions) + "s 5\n\n\nf 1 2 3\nf -1 -2 -3\ng\nf 1 2 3\ns off\nv 9 9 9\nf -1 -2 -3 -4\n"
                                      "s 7\ng a\n\nf 1/-1/-1 2 3\nvt 1 1\nvn 1 0 0\nf 1/-1/-1 2/-1/-1 3/-1/-1\n",
        "f 1 2 3\nf -1 -2 -3\nv 1 0 0\r\nv 2 0 0\rv 3 0 0\n\nf -3 -2 -1\ng x\ng y\nf 1 2\nf 1 2 3 1 2 3",
        "g only\nvt 0 0\nf 1/1 2/1 3/1\n",
        std::string(four_positions) + "o A\ng a\nf 1 2 3\no B\nf 2 3 4\no A\ng a\nf 1 3 4\ng b\nf 1 2 3\no B\nf 3 2 1\n",
        "",
    };
    // Damaged copies of the small file, as in the test above.
    std::uint32_t seed = 777;
    auto random = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    const char interesting[] = "/- +0129vtnfgs.e\r\n\t";
    for (int round = 0; round < 60; ++round) {
        std::string text = small_file;
        for (int k = 1 + round % 4; k > 0; --k)
            text[random() % text.size()] = interesting[random() % (sizeof(interesting) - 1)];
        texts.push_back(text);
    }
    const std::size_t named_texts = 8;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string& text = texts[t];
        const std::string whole = model_bytes(parse_obj(text.data(), text.size(), 1));
        // The texts above in every count of pieces up to one a line; the damaged ones in a few.
        const auto lines = static_cast<unsigned>(std::count(text.begin(), text.end(), '\n'));
        std::vector<unsigned> counts = {2, 3, 7, lines + 1};
        if (t < named_texts)
            for (unsigned pieces = 4; pieces <= lines + 2; ++pieces)
                counts.push_back(pieces);
        for (unsigned pieces : counts)
            EXPECT_EQ(model_bytes(parse_obj(text.data(), text.size(), pieces)), whole)
                << "text " << t << ", " << pieces << " pieces";
    }
}

// ---- Text encodings -------------------------------------------------------------------------

// The bytes of UTF-16 text with its byte-order mark, in either byte order.
std::string utf16_bytes(std::u16string_view text, bool big_endian)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

// The bytes of UTF-32 text with its byte-order mark, in either byte order.
std::string utf32_bytes(std::u32string_view text, bool big_endian)
{
    std::string out;
    for (const char32_t c : U"\uFEFF" + std::u32string(text))
        for (int b = 0; b < 4; ++b)
            out += char(c >> 8 * (big_endian ? 3 - b : b) & 0xFF);
    return out;
}

#define ENCODED_MODEL(prefix) \
    prefix##"v 1 0 0\r\nv 2 0 0\r\nv 3 0 0\r\nvt 0.5 0.25\r\nmtllib lib.mtl\r\n" \
    prefix##"g Stuhl \u00C4 \U0001F600\r\nf 1/1 2/1 3/1\r\ng b\r\nf 3 2 1\r\n"

// UTF-16 and UTF-32 text with its byte-order mark, in either byte order, reads as the text it
// holds, and so does UTF-8 text with a mark: the model of the plain UTF-8 text, names in UTF-8,
// and its material library, in such an encoding too, names its textures.
TEST(obj_reader, utf16_utf32_and_marked_utf8_text_read_as_the_text_they_hold)
{
    const std::u16string utf16 = ENCODED_MODEL(u);
    const std::u32string utf32 = ENCODED_MODEL(U);
    const std::u8string u8_text = ENCODED_MODEL(u8);
    const std::string utf8(u8_text.begin(), u8_text.end());
    const std::string plain = model_bytes(parse_obj(utf8.data(), utf8.size(), 1));
    const std::vector<object> expected = read_text(utf8);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_NE(find(expected, "Stuhl \xC3\x84 \xF0\x9F\x98\x80"), nullptr);

    const std::string utf16_library = utf16_bytes(u"newmtl a\r\nmap_Kd T\u00C4.png\r\n", true);
    struct encoding_case {
        const char* label;
        std::string bytes;
        std::string library;
    };
    const encoding_case cases[] = {
        {"UTF-16 big-endian", utf16_bytes(utf16, true), utf16_library},
        {"UTF-16 little-endian", utf16_bytes(utf16, false), utf16_library},
        {"UTF-16 with an odd last byte", utf16_bytes(utf16, false) + "v", utf16_library},
        {"UTF-32 big-endian", utf32_bytes(utf32, true), utf32_bytes(U"newmtl a\r\nmap_Kd T\u00C4.png\r\n", true)},
        {"UTF-32 little-endian", utf32_bytes(utf32, false), utf32_bytes(U"newmtl a\r\nmap_Kd T\u00C4.png\r\n", false)},
        {"UTF-32 with an incomplete last unit", utf32_bytes(utf32, false) + std::string("v\0\0", 3), utf16_library},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, utf16_library},
    };
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(model_bytes(parse_obj(c.bytes.data(), c.bytes.size(), 1)), plain);
        EXPECT_EQ(model_bytes(parse_obj(c.bytes.data(), c.bytes.size(), 3)), plain);

        test_support::temp_dir dir;
        ASSERT_TRUE(test_support::write_file(dir.file("model.obj"), c.bytes));
        ASSERT_TRUE(test_support::write_file(dir.file("lib.mtl"), c.library));
        obj_reader_open(dir.file("model.obj").c_str());
        std::vector<std::string> side_files;
        obj_reader_side_files(side_files);
        const std::vector<object> objects = drain();
        obj_reader_close();
        ASSERT_EQ(objects.size(), expected.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].name, expected[i].name);
            EXPECT_EQ(corner_x(objects[i]), corner_x(expected[i]));
            EXPECT_EQ(objects[i].uvs, expected[i].uvs);
        }
        EXPECT_EQ(side_files, (std::vector<std::string>{dir.file("lib.mtl"), dir.file("T\xC3\x84.png")}));
    }

    // A surrogate without its partner, and a UTF-32 value that is no code point, become U+FFFD.
    const std::string lone = utf16_bytes(u"v 1 0 0\nv 2 0 0\nv 3 0 0\ng a\xD800" u"b\nf 1 2 3\n", false);
    std::string beyond = utf32_bytes(U"v 1 0 0\nv 2 0 0\nv 3 0 0\ng a?b\nf 1 2 3\n", true);
    beyond.replace(beyond.find(std::string("\0\0\0?", 4)), 4, "\x00\x11\x00\x00", 4);
    for (const std::string& text : {lone, beyond}) {
        const std::vector<object> objects = read_text(text);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].name, "a\xEF\xBF\xBD" "b");
    }
}

TEST(obj_reader, picked_for_obj_paths_in_any_case)
{
    for (const char* path : {"model.obj", "C:/Models/MODEL.OBJ", "a.b/model.Obj"})
        EXPECT_EQ(pick_mesh_reader(path).open, &obj_reader_open) << path;
    for (const char* path : {"model.obj.bak", "model.lwo2", "model", "obj"})
        EXPECT_NE(pick_mesh_reader(path).open, &obj_reader_open) << path;
}

} // namespace
