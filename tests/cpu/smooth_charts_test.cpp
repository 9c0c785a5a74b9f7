// A smooth model unwraps into charts that span its smooth regions whichever reader read it: the
// Assimp bridge gives corners at one position with one normal a single normal index, as an OBJ
// file with shared normals does, though Assimp hands many formats over with a vertex per corner.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/unwrap/unwrap.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int cells = 10; // quads per side of the dome

// A gentle dome over [-1, 1]^2: its height and its unit normal at (x, y).
float height(float x, float y) { return 0.3f * std::exp(-(x * x + y * y)); }
std::array<float, 3> normal(float x, float y)
{
    const float h = height(x, y), dx = -2 * x * h, dy = -2 * y * h;
    const float len = std::sqrt(dx * dx + dy * dy + 1);
    return {-dx / len, -dy / len, 1 / len};
}

struct grid {
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<int, 4>> quads; // 0-based, counter-clockwise seen from above
};

grid dome()
{
    grid g;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = -1 + 2.0f * i / cells, y = -1 + 2.0f * j / cells;
            g.positions.push_back({x, y, height(x, y)});
            g.normals.push_back(normal(x, y));
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = j * (cells + 1) + i;
            g.quads.push_back({a, a + 1, a + cells + 2, a + cells + 1});
        }
    return g;
}

// OBJ text: one normal per position, shared by all its corners.
std::string obj_text(const grid& g)
{
    std::ostringstream s;
    s << "g Dome\n";
    for (const auto& p : g.positions)
        s << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const auto& n : g.normals)
        s << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
    for (const auto& q : g.quads) {
        s << 'f';
        for (int v : q)
            s << ' ' << v + 1 << "//" << v + 1;
        s << '\n';
    }
    return s.str();
}

// ASCII PLY: the same vertices with their normals, the same quads.
std::string ply_text(const grid& g)
{
    std::ostringstream s;
    s << "ply\nformat ascii 1.0\nelement vertex " << g.positions.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
         "property float nz\nelement face "
      << g.quads.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (std::size_t v = 0; v < g.positions.size(); ++v)
        s << g.positions[v][0] << ' ' << g.positions[v][1] << ' ' << g.positions[v][2] << ' ' << g.normals[v][0]
          << ' ' << g.normals[v][1] << ' ' << g.normals[v][2] << '\n';
    for (const auto& q : g.quads)
        s << "4 " << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3] << '\n';
    return s.str();
}

std::uint32_t find(std::vector<std::uint32_t>& parent, std::uint32_t x)
{
    while (parent[x] != x)
        x = parent[x] = parent[parent[x]];
    return x;
}

// Unwraps the object as the -unwrap option does and counts its charts: the groups of polygons
// linked by shared texture coordinates.
std::size_t chart_count(const kelvor3::part_geometry& g)
{
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> corner_vertices, sizes;
    kelvor3::weld_without_uvs(g, positions, corner_vertices);
    for (const kelvor3::exchange_polygon& p : g.polygons)
        sizes.push_back(p.vertex_count);
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    if (!kelvor3::uv_unwrap(positions, corner_vertices, sizes, uvs, uv_indices))
        return 0;
    std::vector<std::uint32_t> parent(uvs.size());
    std::iota(parent.begin(), parent.end(), 0u);
    std::size_t corner = 0;
    for (std::uint32_t size : sizes) {
        for (std::uint32_t k = 1; k < size; ++k)
            parent[find(parent, uv_indices[corner + k])] = find(parent, uv_indices[corner]);
        corner += size;
    }
    std::size_t charts = 0;
    for (std::uint32_t i = 0; i < parent.size(); ++i)
        charts += find(parent, i) == i ? 1 : 0;
    return charts;
}

// Writes the dome through one of the project's model writers: every corner names the normal of
// its position, as the OBJ text does.
void write_through(const std::string& path, const grid& g)
{
    test_support::mesh_data d;
    d.name = "Dome";
    for (const auto& p : g.positions)
        d.positions.push_back({p[0], p[1], p[2]});
    for (const auto& n : g.normals)
        d.normals.push_back({n[0], n[1], n[2]});
    for (const auto& q : g.quads) {
        d.position_indices.insert(d.position_indices.end(), q.begin(), q.end());
        d.polygons.push_back({4, -1});
    }
    d.normal_indices = d.position_indices;
    const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
    writer.open(path.c_str(), 0);
    const kelvor3::exchange_mesh record = d.record();
    writer.write(&record);
    writer.close();
}

} // namespace

TEST(smooth_charts, a_smooth_model_read_through_assimp_unwraps_like_the_same_model_from_obj)
{
    const grid g = dome();
    test_support::temp_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("dome.obj"), obj_text(g)));
    kelvor3::built_model from_obj;
    kelvor3::read_model(dir.file("dome.obj"), false, from_obj);
    ASSERT_EQ(from_obj.parts.size(), 1u);
    const std::size_t obj_charts = chart_count(*from_obj.parts[0].geometry);
    ASSERT_GT(obj_charts, 0u);

    // COLLADA and FBX come out of Assimp with a vertex per corner; PLY with shared vertices.
    ASSERT_TRUE(test_support::write_file(dir.file("dome.ply"), ply_text(g)));
    write_through(dir.file("dome.dae"), g);
    write_through(dir.file("dome.fbx"), g);
    for (const char* file : {"dome.ply", "dome.dae", "dome.fbx"}) {
        kelvor3::built_model model;
        kelvor3::read_model(dir.file(file), false, model);
        ASSERT_EQ(model.parts.size(), 1u) << file;
        const kelvor3::part_geometry& geometry = *model.parts[0].geometry;

        // One normal per position, as in the OBJ file, and one welded vertex per position.
        EXPECT_EQ(geometry.normals.size(), g.positions.size()) << file;
        EXPECT_EQ(model.parts[0].vertex_count, from_obj.parts[0].vertex_count) << file;

        const std::size_t charts = chart_count(geometry);
        EXPECT_LE(charts, obj_charts + 1) << file << ", OBJ " << obj_charts;
        EXPECT_LT(charts, g.quads.size() / 4) << file << ", OBJ " << obj_charts;
    }
}
