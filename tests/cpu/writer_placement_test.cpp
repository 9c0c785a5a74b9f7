// Every model writer puts an object where its transform places it: written to each extension the
// writers take and read back through the programs' own import, the object lies where it was and
// faces the way it did.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kelvor3/formats/format_modules.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::mesh_data;
using vmath::t_vec3;

// A 1 x 2 x 0.5 box of six quads facing out, centred on the origin; mirrored, its x is negated
// and the corner order of every face reversed, so that it still faces out.
mesh_data box(bool mirrored)
{
    mesh_data d;
    d.name = "box";
    for (int i = 0; i < 8; ++i)
        d.positions.push_back({(i & 1 ? 0.5f : -0.5f) * (mirrored ? -1.0f : 1.0f), i & 2 ? 1.0f : -1.0f,
                               i & 4 ? 0.25f : -0.25f});
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        for (int k = 0; k < 4; ++k)
            d.position_indices.push_back(mirrored ? f[(4 - k) % 4] : f[k]);
        d.polygons.push_back({4, 1});
    }
    return d;
}

t_vec3 placed(const vmath::transform& t, const t_vec3& p) { return vmath::quat_transform(t.rotation, p) + t.translation; }

// The polygons of records, each corner placed in the world.
struct world_corners {
    std::vector<std::vector<t_vec3>> polygons;

    void add(const kelvor3::exchange_mesh& m)
    {
        std::uint32_t corner = 0;
        for (std::uint32_t i = 0; i < m.polygon_count; ++i) {
            std::vector<t_vec3>& polygon = polygons.emplace_back();
            for (std::uint32_t k = 0; k < m.polygons[i].vertex_count; ++k)
                polygon.push_back(placed(m.transform, m.positions[m.position_indices[corner + k]]));
            corner += m.polygons[i].vertex_count;
        }
    }

    // The volume the polygons enclose, positive when they face out (fans of signed tetrahedra).
    double volume() const
    {
        double v = 0;
        for (const auto& p : polygons)
            for (std::size_t k = 2; k < p.size(); ++k)
                v += vmath::dot(p[0], vmath::cross(p[k - 1], p[k])) / 6.0;
        return v;
    }

    bool has_corner_near(const t_vec3& q) const
    {
        for (const auto& p : polygons)
            for (const t_vec3& c : p)
                if (std::abs(c.x - q.x) < 1e-4f && std::abs(c.y - q.y) < 1e-4f && std::abs(c.z - q.z) < 1e-4f)
                    return true;
        return false;
    }
};

// Writes objects to path through the writer its extension picks and reads the file back through
// the programs' import; false when the writer wrote nothing (its reason in `why`).
bool write_and_read_back(const std::string& path, const std::vector<const mesh_data*>& objects, world_corners& got,
                         std::string& why)
{
    const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
    writer.open(path.c_str(), kelvor3::vertex_color);
    for (const mesh_data* object : objects) {
        const kelvor3::exchange_mesh record = object->record();
        writer.write(&record);
    }
    if (!writer.close()) {
        why = writer.error ? writer.error() : "";
        return false;
    }
    const kelvor3::mesh_reader reader = kelvor3::pick_mesh_reader(path);
    reader.open(path.c_str());
    while (const kelvor3::exchange_mesh* m = reader.next())
        got.add(*m);
    reader.close();
    return true;
}

} // namespace

TEST(writer_placement, every_writer_puts_objects_back_where_they_were)
{
    const float h = std::sqrt(0.5f);
    const struct {
        const char* name;
        vmath::transform transform;
        bool mirrored;
    } placements[] = {
        {"moved", {{0, 0, 0, 1}, {1, 2, 3}}, false},
        {"turned", {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0}}, false},
        {"turned and moved", {{0, 0, h, h}, {-4, 0.5f, 2}}, false},
        {"mirrored, turned and moved", {{h, 0, 0, h}, {3, -1, -2}}, true},
    };
    for (const char* extension :
         {".obj", ".dae", ".fbx", ".3ds", ".glb", ".gltf", ".ply", ".stl", ".x", ".dxf"}) {
        for (const auto& p : placements) {
            SCOPED_TRACE(std::string(extension) + " " + p.name);
            mesh_data object = box(p.mirrored);
            object.transform = p.transform;
            world_corners want;
            want.add(object.record());
            ASSERT_NEAR(want.volume(), 1.0, 1e-5);

            test_support::temp_dir dir;
            world_corners got;
            std::string why;
            ASSERT_TRUE(write_and_read_back(dir.file(std::string("model") + extension), {&object}, got, why)) << why;
            ASSERT_FALSE(got.polygons.empty());
            for (const auto& polygon : want.polygons)
                for (const t_vec3& c : polygon)
                    EXPECT_TRUE(got.has_corner_near(c)) << "no corner at " << c.x << " " << c.y << " " << c.z;
            for (const auto& polygon : got.polygons)
                for (const t_vec3& c : polygon)
                    EXPECT_TRUE(want.has_corner_near(c)) << "a corner at " << c.x << " " << c.y << " " << c.z;
            EXPECT_NEAR(got.volume(), 1.0, 1e-4) << "the whole surface, facing out";
        }
    }
}

// Object names of any bytes never break a file: each writer writes both objects, each with its
// own geometry (the second box is twice the size of the first), and the file reads back with all
// their faces. Two objects may have one name, or names that differ only in control characters.
TEST(writer_placement, awkward_object_names_through_every_writer)
{
    const std::pair<std::string, std::string> names[] = {
        {"say \"hi\" <now> & 'then'", "say \"hi\" <now> & 'then'2"},
        {"two\nlines", "two\nlines2"},
        {std::string("ctl\x01\x1b\x7f", 6), std::string("ctl\x01\x1b\x7f" "2", 7)},
        {".", ".2"},
        {"..", "..2"},
        {"", "2"},
        {"W\xc3\xbcrfel \xe2\x80\x94 \xe7\xae\xb1", "W\xc3\xbcrfel \xe2\x80\x94 \xe7\xae\xb1" "2"},
        {std::string(255, 'n'), std::string(255, 'n') + "2"},
        {"back\\slash;comma,{brace}", "back\\slash;comma,{brace}2"},
        {"Box 01", "Box 01"},
        {"default", "default"},
        {"\xd0\x9a\xd1\x83\xd0\xb1" "1", "\xd0\x9a\xd1\x83\xd0\xb1" "1"},
        {"ctl\x01", "ctl\x02"},
        {"", ""},
    };
    for (const char* extension :
         {".obj", ".dae", ".fbx", ".3ds", ".glb", ".gltf", ".ply", ".stl", ".x", ".dxf"}) {
        for (const auto& [first_name, second_name] : names) {
            SCOPED_TRACE(std::string(extension) + " names of " + std::to_string(first_name.size()) + " and " +
                         std::to_string(second_name.size()) + " bytes: " + first_name);
            mesh_data first = box(false), second = box(false);
            first.name = first_name;
            second.name = second_name;
            for (t_vec3& p : second.positions)
                p = p * 2.0f;
            second.transform.translation = {5, 0, 0};

            test_support::temp_dir dir;
            world_corners got;
            std::string why;
            ASSERT_TRUE(write_and_read_back(dir.file(std::string("model") + extension), {&first, &second}, got, why))
                << why;
            EXPECT_NEAR(got.volume(), 9.0, 1e-3) << "both boxes, whole, each of its own size";
        }
    }
}
