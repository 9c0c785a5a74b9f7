#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kelvor3/unwrap/unwrap.hpp"
#include "kelvor3/unwrap/uv_atlas.hpp"

namespace {

using u32 = std::uint32_t;
using vmath::t_vec3;
constexpr u32 none = 0xffffffffu;
constexpr double pi = 3.14159265358979323846;

struct poly_mesh {
    std::vector<t_vec3> positions;
    std::vector<u32> corners;
    std::vector<u32> sizes;

    void add(std::initializer_list<u32> polygon)
    {
        corners.insert(corners.end(), polygon);
        sizes.push_back(static_cast<u32>(polygon.size()));
    }
};

poly_mesh plane_grid(int nx, int ny)
{
    poly_mesh m;
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x)
            m.positions.push_back({float(x) * 0.1f, float(y) * 0.07f, 0.0f});
    auto at = [&](int x, int y) { return u32(y * (nx + 1) + x); };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            m.add({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    return m;
}

poly_mesh cube()
{
    poly_mesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    m.add({0, 2, 3, 1});
    m.add({4, 5, 7, 6});
    m.add({0, 1, 5, 4});
    m.add({2, 6, 7, 3});
    m.add({0, 4, 6, 2});
    m.add({1, 3, 7, 5});
    return m;
}

// Rings of segments around the z axis at the given heights and radii; consecutive rings joined
// by outward-facing quads.
void add_bands(poly_mesh& m, const std::vector<std::pair<float, float>>& rings, int segments)
{
    const u32 first = static_cast<u32>(m.positions.size());
    for (const auto& [z, r] : rings)
        for (int s = 0; s < segments; ++s) {
            const double a = 2.0 * pi * s / segments;
            m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), z});
        }
    for (u32 i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            const u32 s1 = u32((s + 1) % segments);
            const u32 a = first + i * segments + u32(s), b = first + i * segments + s1;
            m.add({a, b, b + u32(segments), a + u32(segments)});
        }
}

poly_mesh uv_sphere(int segments, int rings)
{
    poly_mesh m;
    std::vector<std::pair<float, float>> ring;
    for (int i = 1; i < rings; ++i) {
        const double a = pi * i / rings;
        ring.push_back({float(-std::cos(a)), float(std::sin(a))});
    }
    add_bands(m, ring, segments);
    const u32 south = static_cast<u32>(m.positions.size()), north = south + 1;
    m.positions.push_back({0, 0, -1});
    m.positions.push_back({0, 0, 1});
    const u32 top = u32((rings - 2) * segments);
    for (int s = 0; s < segments; ++s) {
        const u32 s1 = u32((s + 1) % segments);
        m.add({south, s1, u32(s)});
        m.add({top + u32(s), top + s1, north});
    }
    return m;
}

poly_mesh closed_cylinder(int segments)
{
    poly_mesh m;
    add_bands(m, {{0.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}}, segments);
    // Caps as single polygons, which the unwrap has to ear-clip.
    std::vector<u32> bottom, top;
    for (int s = segments; s-- > 0;)
        bottom.push_back(u32(s));
    for (int s = 0; s < segments; ++s)
        top.push_back(u32(3 * segments + s));
    for (const auto& cap : {bottom, top}) {
        m.corners.insert(m.corners.end(), cap.begin(), cap.end());
        m.sizes.push_back(static_cast<u32>(cap.size()));
    }
    return m;
}

poly_mesh torus(int segments, int sides)
{
    poly_mesh m;
    const double big = 1.0, small = 0.35;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * pi * i / segments, b = 2 * pi * j / sides;
            const double r = big + small * std::cos(b);
            m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), float(small * std::sin(b))});
        }
    auto at = [&](int i, int j) { return u32((i % segments) * sides + (j % sides)); };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            m.add({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return m;
}

// A gently rising strip winding two and a half times around the z axis: every normal stays
// near +z, yet laid flat in one piece it would overlap itself.
poly_mesh spiral_ramp()
{
    poly_mesh m;
    constexpr int steps = 150, across = 3;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= across; ++j) {
            const double a = 5.0 * pi * i / steps, r = 1.0 + 0.2 * j;
            m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), float(0.05 * a)});
        }
    auto at = [&](int i, int j) { return u32(i * (across + 1) + j); };
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < across; ++j)
            m.add({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return m;
}

// A steep cone (normals 55 degrees off its axis) around a tip where every chart must stop.
poly_mesh steep_cone()
{
    poly_mesh m;
    constexpr int segments = 24, rings = 12;
    const double tilt = 55.0 * pi / 180.0;
    std::vector<std::pair<float, float>> ring;
    for (int i = 1; i <= rings; ++i) {
        const double r = double(i) / rings;
        ring.push_back({float(-r * std::tan(tilt)), float(r)});
    }
    add_bands(m, ring, segments);
    const u32 apex = static_cast<u32>(m.positions.size());
    m.positions.push_back({0, 0, 0});
    for (int s = 0; s < segments; ++s)
        m.add({apex, u32((s + 1) % segments), u32(s)});
    return m;
}

// Four triangles on one edge (0, 1), a bow-tie vertex 6 shared by two otherwise separate
// triangles, and a face wound against its neighbour.
poly_mesh non_manifold_fan()
{
    poly_mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1},  {0.5f, 0.3f, -1},
                   {3, 0, 0}, {4, 1, 0}, {4, -1, 0}, {2, 1, 0},      {2, -1, 0}, {1.2f, 0.1f, 0.4f}};
    m.add({0, 1, 2});
    m.add({1, 0, 3});
    m.add({0, 1, 4});
    m.add({1, 0, 5});
    m.add({6, 7, 8});
    m.add({6, 9, 10});
    m.add({1, 2, 11});
    m.add({1, 11, 4});  // shares edge (1, 11) with the previous face, same direction
    return m;
}

// A grid with zero-area triangles, repeated indices, coincident positions and polygons of one
// and two corners mixed in.
poly_mesh degenerate_mesh()
{
    poly_mesh m = plane_grid(4, 4);
    const u32 n = static_cast<u32>(m.positions.size());
    m.positions.push_back({0.05f, 0.0f, 0.0f});  // on the grid's bottom edge, between 0 and 1
    m.positions.push_back({0.0f, 0.0f, 0.0f});   // same place as vertex 0
    m.add({0, n, 1});                           // collinear: zero area
    m.add({2, 2, 7});                           // repeated index
    m.add({0, n + 1, 5});                       // coincident corners
    m.add({3});                                 // one corner
    m.add({4, 9});                              // two corners
    m.add({6, 6, 6, 6});                        // a quad of one vertex
    m.add({10, 11, 12, 11, 10});                // a collapsed pentagon
    return m;
}

// Flat shading welds nothing: every face of the mesh on vertices of its own, each quad split into
// two such triangles when asked.
poly_mesh flat_faces(const poly_mesh& smooth, bool split_quads)
{
    poly_mesh m;
    auto add_face = [&m, &smooth](const u32* corners, std::initializer_list<u32> picks) {
        for (const u32 k : picks) {
            m.corners.push_back(static_cast<u32>(m.positions.size()));
            m.positions.push_back(smooth.positions[corners[k]]);
        }
        m.sizes.push_back(static_cast<u32>(picks.size()));
    };
    const u32* corners = smooth.corners.data();
    for (const u32 n : smooth.sizes) {
        if (n == 4 && split_quads) {
            add_face(corners, {0, 1, 2});
            add_face(corners, {0, 2, 3});
        } else if (n == 4) {
            add_face(corners, {0, 1, 2, 3});
        } else {
            add_face(corners, {0, 1, 2});
        }
        corners += n;
    }
    return m;
}

// Separate triangles of random shape and size (up to about 1 / 20 of the cloud) scattered through a cube.
poly_mesh triangle_soup(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-1.0f, 1.0f), offset(-0.05f, 0.05f);
    poly_mesh m;
    for (int t = 0; t < count; ++t) {
        const float x = place(random), y = place(random), z = place(random);
        const u32 first = static_cast<u32>(m.positions.size());
        for (int k = 0; k < 3; ++k)
            m.positions.push_back({x + offset(random), y + offset(random), z + offset(random)});
        m.add({first, first + 1, first + 2});
    }
    return m;
}

struct triangle_uv {
    std::array<u32, 3> vertex;
    std::array<u32, 3> uv;
};

// The mesh's triangles as the object build makes them, each corner with the UV index of the
// first corner of its polygon that holds its vertex.
std::vector<triangle_uv> uv_triangles(const poly_mesh& m, const std::vector<u32>& uv_indices)
{
    std::vector<triangle_uv> out;
    std::size_t cursor = 0;
    for (const u32 n : m.sizes) {
        std::vector<u32> tris;
        const std::vector<u32> corners(m.corners.begin() + long(cursor), m.corners.begin() + long(cursor + n));
        kelvor3::triangulate_polygons(m.positions, corners, {n}, tris);
        for (std::size_t t = 0; t < tris.size(); t += 3) {
            triangle_uv tri{};
            for (int k = 0; k < 3; ++k) {
                tri.vertex[k] = tris[t + k];
                const auto first = std::find(corners.begin(), corners.end(), tris[t + k]);
                tri.uv[k] = uv_indices[cursor + std::size_t(first - corners.begin())];
            }
            out.push_back(tri);
        }
        cursor += n;
    }
    return out;
}

double surface_area(const poly_mesh& m, const triangle_uv& t, bool* degenerate)
{
    const t_vec3 a = m.positions[t.vertex[0]], b = m.positions[t.vertex[1]], c = m.positions[t.vertex[2]];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double e3[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double twice = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    auto sq = [](const double* e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
    *degenerate = !(twice > 1e-4 * std::max({sq(e1), sq(e2), sq(e3)}));
    return 0.5 * twice;
}

// Largest and smallest scale of the map from the surface triangle to its UV triangle.
std::pair<double, double> scales(const poly_mesh& m, const triangle_uv& t, const std::vector<std::array<float, 2>>& uvs)
{
    const t_vec3 a = m.positions[t.vertex[0]], b = m.positions[t.vertex[1]], c = m.positions[t.vertex[2]];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    const double x2 = (e2[0] * e1[0] + e2[1] * e1[1] + e2[2] * e1[2]) / l1;
    const double y2 = std::sqrt(std::max(0.0, e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2] - x2 * x2));
    const auto& p = uvs[t.uv[0]];
    const auto& q = uvs[t.uv[1]];
    const auto& r = uvs[t.uv[2]];
    const double j00 = (q[0] - p[0]) / l1, j10 = (q[1] - p[1]) / l1;
    const double j01 = ((r[0] - p[0]) - j00 * x2) / y2, j11 = ((r[1] - p[1]) - j10 * x2) / y2;
    // Singular values from the Gram matrix.
    const double g00 = j00 * j00 + j10 * j10, g11 = j01 * j01 + j11 * j11, g01 = j00 * j01 + j10 * j11;
    const double tr = 0.5 * (g00 + g11), det = std::sqrt(std::max(0.0, 0.25 * (g00 - g11) * (g00 - g11) + g01 * g01));
    return {std::sqrt(tr + det), std::sqrt(std::max(0.0, tr - det))};
}

double uv_area(const triangle_uv& t, const std::vector<std::array<float, 2>>& uvs)
{
    const auto& a = uvs[t.uv[0]];
    const auto& b = uvs[t.uv[1]];
    const auto& c = uvs[t.uv[2]];
    return 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
}

// Whether the closed triangle (in texel units) touches the closed texel square at (x, y).
bool touches(const double (&p)[3][2], int x, int y)
{
    double lo[2] = {p[0][0], p[0][1]}, hi[2] = {p[0][0], p[0][1]};
    for (const auto& v : p)
        for (int a = 0; a < 2; ++a)
            lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
    if (hi[0] < x || lo[0] > x + 1 || hi[1] < y || lo[1] > y + 1)
        return false;
    const double box[4][2] = {{double(x), double(y)}, {x + 1.0, double(y)}, {double(x), y + 1.0}, {x + 1.0, y + 1.0}};
    for (int e = 0; e < 3; ++e) {
        const double nx = -(p[(e + 1) % 3][1] - p[e][1]), ny = p[(e + 1) % 3][0] - p[e][0];
        const double tri = nx * p[(e + 2) % 3][0] + ny * p[(e + 2) % 3][1];
        const double base = nx * p[e][0] + ny * p[e][1];
        const double sign = tri >= base ? 1.0 : -1.0;
        bool all_out = true;
        for (const auto& c : box)
            all_out = all_out && sign * (nx * c[0] + ny * c[1] - base) < 0.0;
        if (all_out)
            return false;
    }
    return true;
}

struct unwrap_summary {
    std::size_t charts = 0;
};

// Checks every invariant of an unwrapped mesh, with at least `gutter` empty texels between charts
// in a 512 x 512 texture; returns the number of charts.
unwrap_summary check_unwrap(const poly_mesh& m, const std::vector<std::array<float, 2>>& uvs,
                            const std::vector<u32>& uv_indices, int gutter = 3)
{
    unwrap_summary summary;
    EXPECT_EQ(uv_indices.size(), m.corners.size());
    for (const u32 i : uv_indices)
        EXPECT_LT(i, uvs.size());
    for (const auto& uv : uvs) {
        EXPECT_GE(uv[0], 0.0f);
        EXPECT_LE(uv[0], 1.0f);
        EXPECT_GE(uv[1], 0.0f);
        EXPECT_LE(uv[1], 1.0f);
    }
    if (testing::Test::HasFailure())
        return summary;

    std::vector<triangle_uv> tris = uv_triangles(m, uv_indices);
    std::vector<char> degenerate(tris.size());
    double surface = 0.0, flat = 0.0;
    for (std::size_t t = 0; t < tris.size(); ++t) {
        bool bad = false;
        const double a = surface_area(m, tris[t], &bad);
        degenerate[t] = bad;
        if (bad)
            continue;
        const double f = uv_area(tris[t], uvs);
        EXPECT_GT(f, 0.0) << "flipped triangle " << t;
        surface += a;
        flat += f;
    }
    // One texel density for every chart, so stretch is measured against the overall density.
    const double density = std::sqrt(flat / surface);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        if (degenerate[t])
            continue;
        const auto [s_max, s_min] = scales(m, tris[t], uvs);
        EXPECT_LE(kelvor3::triangle_stretch(float(s_max / density), float(s_min / density)), 0.8f + 1e-3f)
            << "triangle " << t;
    }

    // Charts: triangles joined by a shared UV index.
    std::vector<u32> parent(uvs.size());
    std::iota(parent.begin(), parent.end(), 0u);
    std::function<u32(u32)> find = [&](u32 a) { return parent[a] == a ? a : parent[a] = find(parent[a]); };
    for (std::size_t t = 0; t < tris.size(); ++t)
        if (!degenerate[t])
            for (int k = 1; k < 3; ++k)
                parent[find(tris[t].uv[k])] = find(tris[t].uv[0]);
    std::vector<u32> chart_ids;
    for (std::size_t t = 0; t < tris.size(); ++t)
        if (!degenerate[t])
            chart_ids.push_back(find(tris[t].uv[0]));
    std::sort(chart_ids.begin(), chart_ids.end());
    summary.charts = std::size_t(std::unique(chart_ids.begin(), chart_ids.end()) - chart_ids.begin());

    // Rasterise every chart (any texel a triangle touches); two charts must keep the gutter's
    // empty texels between them, and never touch one texel.
    constexpr int size = 512;
    std::vector<u32> owner(size * size, none);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        if (degenerate[t])
            continue;
        const u32 chart = find(tris[t].uv[0]);
        double p[3][2];
        for (int k = 0; k < 3; ++k)
            p[k][0] = uvs[tris[t].uv[k]][0] * size, p[k][1] = uvs[tris[t].uv[k]][1] * size;
        const int x0 = std::max(0, int(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))) - 1);
        const int x1 = std::min(size - 1, int(std::floor(std::max({p[0][0], p[1][0], p[2][0]}))) + 1);
        const int y0 = std::max(0, int(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))) - 1);
        const int y1 = std::min(size - 1, int(std::floor(std::max({p[0][1], p[1][1], p[2][1]}))) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (touches(p, x, y)) {
                    u32& o = owner[std::size_t(y) * size + std::size_t(x)];
                    EXPECT_TRUE(o == none || o == chart) << "charts overlap at " << x << ", " << y;
                    o = chart;
                }
    }
    // No texel centre lies strictly inside two triangles: no chart overlaps another or itself.
    std::vector<unsigned char> cover(size * size, 0);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        if (degenerate[t])
            continue;
        double p[3][2];
        for (int k = 0; k < 3; ++k)
            p[k][0] = uvs[tris[t].uv[k]][0] * size, p[k][1] = uvs[tris[t].uv[k]][1] * size;
        const int x0 = std::max(0, int(std::min({p[0][0], p[1][0], p[2][0]})) - 1);
        const int x1 = std::min(size - 1, int(std::max({p[0][0], p[1][0], p[2][0]})) + 1);
        const int y0 = std::max(0, int(std::min({p[0][1], p[1][1], p[2][1]})) - 1);
        const int y1 = std::min(size - 1, int(std::max({p[0][1], p[1][1], p[2][1]})) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const double* a = p[k];
                    const double* b = p[(k + 1) % 3];
                    inside = (b[0] - a[0]) * (y + 0.5 - a[1]) - (b[1] - a[1]) * (x + 0.5 - a[0]) > 0.0;
                }
                if (inside)
                    ++cover[std::size_t(y) * size + std::size_t(x)];
            }
    }
    EXPECT_EQ(std::count_if(cover.begin(), cover.end(), [](unsigned char c) { return c > 1; }), 0)
        << "texels covered twice";

    int too_close = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const u32 o = owner[std::size_t(y) * size + std::size_t(x)];
            if (o == none)
                continue;
            for (int dy = -gutter; dy <= gutter; ++dy)
                for (int dx = -gutter; dx <= gutter; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= size || ny >= size)
                        continue;
                    const u32 other = owner[std::size_t(ny) * size + std::size_t(nx)];
                    too_close += other != none && other != o;
                }
        }
    EXPECT_EQ(too_close, 0) << "texels of different charts closer than the gutter";
    return summary;
}

struct named_mesh {
    std::string name;
    std::function<poly_mesh()> make;
    std::size_t max_charts;  // 0: no bound checked
};

void PrintTo(const named_mesh& m, std::ostream* os) { *os << m.name; }

class unwrap_invariants : public testing::TestWithParam<named_mesh> {};

TEST_P(unwrap_invariants, every_corner_gets_a_sound_uv_and_repeats_byte_for_byte)
{
    const poly_mesh m = GetParam().make();
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    const unwrap_summary summary = check_unwrap(m, uvs, uv_indices);
    if (GetParam().max_charts) {
        EXPECT_LE(summary.charts, GetParam().max_charts);
    }

    std::vector<std::array<float, 2>> uvs2{{9.0f, 9.0f}};
    std::vector<u32> uv_indices2{7};
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs2, uv_indices2));
    ASSERT_EQ(uvs2.size(), uvs.size());
    EXPECT_EQ(0, std::memcmp(uvs.data(), uvs2.data(), uvs.size() * sizeof(uvs[0])));
    EXPECT_EQ(uv_indices, uv_indices2);
}

INSTANTIATE_TEST_SUITE_P(
    meshes, unwrap_invariants,
    testing::Values(named_mesh{"plane_grid", [] { return plane_grid(30, 20); }, 1},
                    named_mesh{"cube", cube, 6},
                    named_mesh{"uv_sphere", [] { return uv_sphere(32, 16); }, 0},
                    named_mesh{"closed_cylinder", [] { return closed_cylinder(24); }, 0},
                    named_mesh{"torus", [] { return torus(32, 16); }, 0},
                    named_mesh{"spiral_ramp", spiral_ramp, 0},
                    named_mesh{"steep_cone", steep_cone, 0},
                    named_mesh{"non_manifold_fan", non_manifold_fan, 0},
                    named_mesh{"degenerate_triangles", degenerate_mesh, 0}),
    [](const testing::TestParamInfo<named_mesh>& info) { return info.param.name; });

TEST(uv_unwrap, cube_corners_of_one_vertex_take_a_uv_per_face)
{
    const poly_mesh m = cube();
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    // Every face is a chart of its own: 24 distinct UVs, one per face corner.
    std::vector<u32> distinct = uv_indices;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 24);
}

TEST(uv_unwrap, repeated_vertex_in_a_polygon_takes_its_first_appearance)
{
    // A pentagon that visits vertex 0 twice (a slit square) next to a plain triangle.
    poly_mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    m.add({0, 1, 2, 3, 0});
    m.add({1, 4, 2});
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    ASSERT_EQ(uv_indices.size(), 8u);
    EXPECT_EQ(uv_indices[0], uv_indices[4]);
}

TEST(uv_unwrap, polygons_without_triangles_still_get_uv_indices)
{
    // Lines and points between the triangles must not shift the later polygons' corners.
    poly_mesh m = plane_grid(2, 1);
    m.positions.push_back({5, 5, 5});
    m.add({1});
    m.add({6, 6});
    m.add({0, 4});
    m.add({});
    m.add({3, 4, 1});  // the same triangle as part of the second quad, after the small ones
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    ASSERT_EQ(uv_indices.size(), m.corners.size());
    for (const u32 i : uv_indices)
        ASSERT_LT(i, uvs.size());
    // Vertex 1 alone takes the UV of its first appearance; the lone vertex 6 a spare UV.
    EXPECT_EQ(uv_indices[8], uv_indices[1]);
    EXPECT_EQ(uv_indices[9], uv_indices[10]);
    EXPECT_EQ(uv_indices[9], uvs.size() - 1);
    EXPECT_EQ(uv_indices[11], uv_indices[0]);
    // The last triangle faces the other way, so it is a chart of its own: three UVs no earlier
    // corner uses. A walk that went astray after the small polygons would hand it others.
    const std::vector<u32> earlier(uv_indices.begin(), uv_indices.end() - 3);
    std::vector<u32> last(uv_indices.end() - 3, uv_indices.end());
    for (const u32 i : last)
        EXPECT_EQ(std::count(earlier.begin(), earlier.end(), i), 0);
    std::sort(last.begin(), last.end());
    EXPECT_EQ(std::unique(last.begin(), last.end()) - last.begin(), 3);
    check_unwrap(m, uvs, uv_indices);
}

TEST(uv_unwrap, random_soups_unwrap_soundly)
{
    // Triangles on random vertices of a small pool: shared, repeated and crossing edges,
    // coincident corners, inconsistent winding.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        poly_mesh m;
        for (int i = 0; i < 40; ++i)
            m.positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        m.positions.push_back(m.positions[0]);
        std::uniform_int_distribution<u32> vertex(0, u32(m.positions.size() - 1));
        for (int i = 0; i < 150; ++i)
            m.add({vertex(random), vertex(random), vertex(random)});
        std::vector<std::array<float, 2>> uvs;
        std::vector<u32> uv_indices;
        ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices)) << "seed " << seed;
        check_unwrap(m, uvs, uv_indices);
    }
}

TEST(uv_unwrap, random_polygons_never_break_the_unwrap)
{
    // Polygons of 0 to 8 corners on random (often repeated) vertices. The corner mapping may
    // then legitimately tear shapes, so only the output's form is checked.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        poly_mesh m;
        for (int i = 0; i < 30; ++i)
            m.positions.push_back({coordinate(random), coordinate(random), i % 5 == 0 ? 0.0f : coordinate(random)});
        std::uniform_int_distribution<u32> vertex(0, u32(m.positions.size() - 1)), size(0, 8);
        for (int i = 0; i < 80; ++i) {
            const u32 n = size(random);
            for (u32 k = 0; k < n; ++k)
                m.corners.push_back(vertex(random));
            m.sizes.push_back(n);
        }
        std::vector<std::array<float, 2>> uvs;
        std::vector<u32> uv_indices;
        if (!kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices)) {
            EXPECT_TRUE(uvs.empty() && uv_indices.empty());
            continue;
        }
        ASSERT_EQ(uv_indices.size(), m.corners.size());
        for (const u32 i : uv_indices)
            ASSERT_LT(i, uvs.size());
        for (const auto& uv : uvs)
            ASSERT_TRUE(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f);
    }
}

// Flat-shaded models and triangle soups: every face is a chart of its own, tens of thousands of
// them. Each gets its place in the texture, small as they all are, without touching another.
class every_face_a_chart : public testing::TestWithParam<named_mesh> {};

TEST_P(every_face_a_chart, all_charts_are_placed_apart)
{
    const poly_mesh m = GetParam().make();
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    EXPECT_EQ(check_unwrap(m, uvs, uv_indices, 0).charts, m.sizes.size());
}

INSTANTIATE_TEST_SUITE_P(
    meshes, every_face_a_chart,
    testing::Values(named_mesh{"flat_sphere_of_48896_triangles", [] { return flat_faces(uv_sphere(128, 192), true); }, 0},
                    named_mesh{"flat_sphere_of_24576_faces", [] { return flat_faces(uv_sphere(128, 192), false); }, 0},
                    named_mesh{"soup_of_20000_triangles", [] { return triangle_soup(20000, 5); }, 0}),
    [](const testing::TestParamInfo<named_mesh>& info) { return info.param.name; });

// Charts that fit with the whole gutter keep it, small as that leaves them: 10,000 separate
// triangles take 10,000 x 4 x 4 of the 512 x 512 texels as points with a gutter of 3.
TEST(uv_unwrap, charts_that_fit_with_the_whole_gutter_keep_it)
{
    const poly_mesh m = triangle_soup(10000, 7);
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    ASSERT_TRUE(kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices));
    EXPECT_EQ(check_unwrap(m, uvs, uv_indices, 3).charts, m.sizes.size());
}

// A texture that cannot hold the charts even as points without a gutter: the atlas fails and
// leaves its outputs as they were. Fewer charts than it has texels still all find a place.
TEST(uv_atlas, more_charts_than_the_texture_holds_fail_cleanly)
{
    for (const auto& [count, fits] : {std::pair{100, true}, std::pair{200, false}}) {
        const poly_mesh m = triangle_soup(count, 3);
        std::vector<u32> tris, adjacency;
        kelvor3::triangulate_polygons(m.positions, m.corners, m.sizes, tris);
        kelvor3::build_adjacency(tris, adjacency);
        std::vector<float> points;
        for (const t_vec3& p : m.positions)
            points.insert(points.end(), {p.x, p.y, p.z});
        std::vector<kelvor3::atlas_vertex> vertices{{{1, 2, 3}, {4, 5}}};
        std::vector<u32> indices{9};
        // 16 x 16 texels less the border: 144 places.
        ASSERT_EQ(kelvor3::uv_atlas_create(points.data(), m.positions.size(), tris.data(), tris.size() / 3, 0, 0.8f,
                                           16, 16, 3.0f, adjacency.data(), nullptr, vertices, indices),
                  fits)
            << count << " charts";
        if (!fits) {
            ASSERT_EQ(vertices.size(), 1u);
            EXPECT_EQ(vertices[0].uv[0], 4.0f);
            EXPECT_EQ(indices, std::vector<u32>{9});
            continue;
        }
        EXPECT_EQ(indices.size(), tris.size());
        EXPECT_EQ(vertices.size(), tris.size()); // three corners of a chart of its own per triangle
        for (const auto& v : vertices)
            EXPECT_TRUE(v.uv[0] > 0.0f && v.uv[0] < 1.0f && v.uv[1] > 0.0f && v.uv[1] < 1.0f);
    }
}

TEST(uv_unwrap, failure_leaves_the_lists_untouched)
{
    const std::vector<std::array<float, 2>> old_uvs{{0.25f, 0.5f}};
    const std::vector<u32> old_indices{0, 0};
    struct bad_case {
        const char* what;
        poly_mesh mesh;
    };
    poly_mesh only_lines;
    only_lines.positions = {{0, 0, 0}, {1, 0, 0}};
    only_lines.add({0, 1});
    poly_mesh out_of_range = cube();
    out_of_range.corners[5] = 8;
    poly_mesh short_corners = cube();
    short_corners.corners.pop_back();
    poly_mesh not_finite = cube();
    not_finite.positions[3].x = std::nanf("");
    for (const bad_case& c : {bad_case{"no triangle", only_lines}, bad_case{"vertex out of range", out_of_range},
                              bad_case{"corners missing", short_corners}, bad_case{"NaN position", not_finite}}) {
        std::vector<std::array<float, 2>> uvs = old_uvs;
        std::vector<u32> indices = old_indices;
        EXPECT_FALSE(kelvor3::uv_unwrap(c.mesh.positions, c.mesh.corners, c.mesh.sizes, uvs, indices)) << c.what;
        EXPECT_EQ(uvs, old_uvs) << c.what;
        EXPECT_EQ(indices, old_indices) << c.what;
    }
}

TEST(uv_atlas, a_tighter_stretch_limit_cuts_more_charts_and_holds)
{
    const poly_mesh m = uv_sphere(24, 12);
    std::vector<u32> tris, adjacency, false_edges;
    kelvor3::triangulate_polygons(m.positions, m.corners, m.sizes, tris);
    kelvor3::build_adjacency(tris, adjacency);
    kelvor3::build_false_edges(m.corners, m.sizes, tris, false_edges);
    std::vector<float> points;
    for (const t_vec3& p : m.positions)
        points.insert(points.end(), {p.x, p.y, p.z});

    std::size_t previous_vertices = 0;
    for (const float limit : {0.8f, 0.1f}) {
        std::vector<kelvor3::atlas_vertex> vertices;
        std::vector<u32> indices;
        ASSERT_TRUE(kelvor3::uv_atlas_create(points.data(), m.positions.size(), tris.data(), tris.size() / 3, 0, limit,
                                             512, 512, 3.0f, adjacency.data(), false_edges.data(), vertices, indices));
        ASSERT_EQ(indices.size(), tris.size());
        std::vector<std::array<float, 2>> uvs;
        for (const auto& v : vertices)
            uvs.push_back({v.uv[0], v.uv[1]});
        double surface = 0.0, flat = 0.0;
        std::vector<triangle_uv> uv_tris;
        for (std::size_t t = 0; t < tris.size(); t += 3) {
            triangle_uv tri{{tris[t], tris[t + 1], tris[t + 2]}, {indices[t], indices[t + 1], indices[t + 2]}};
            for (int k = 0; k < 3; ++k) {
                // Each atlas vertex copies the position of the vertex it stands for.
                const t_vec3& p = m.positions[tri.vertex[k]];
                EXPECT_EQ(vertices[tri.uv[k]].position[0], p.x);
                EXPECT_EQ(vertices[tri.uv[k]].position[2], p.z);
            }
            bool bad = false;
            surface += surface_area(m, tri, &bad);
            flat += uv_area(tri, uvs);
            uv_tris.push_back(tri);
        }
        const double density = std::sqrt(flat / surface);
        float worst = 0.0f;
        for (const auto& tri : uv_tris) {
            const auto [s_max, s_min] = scales(m, tri, uvs);
            worst = std::max(worst, kelvor3::triangle_stretch(float(s_max / density), float(s_min / density)));
        }
        EXPECT_LE(worst, limit + 1e-3f);
        EXPECT_GT(vertices.size(), previous_vertices);
        previous_vertices = vertices.size();
    }
}

TEST(uv_unwrap_tables, quad_diagonal_is_a_false_edge_and_links_both_triangles)
{
    const poly_mesh m = plane_grid(1, 1);
    std::vector<u32> tris, adjacency, false_edges;
    kelvor3::triangulate_polygons(m.positions, m.corners, m.sizes, tris);
    ASSERT_EQ(tris, (std::vector<u32>{0, 1, 3, 0, 3, 2}));  // shorter diagonal 0-3 of the grid's cell
    kelvor3::build_adjacency(tris, adjacency);
    kelvor3::build_false_edges(m.corners, m.sizes, tris, false_edges);
    EXPECT_EQ(adjacency, (std::vector<u32>{none, none, 1, 0, none, none}));
    EXPECT_EQ(false_edges, (std::vector<u32>{none, none, 0, 0, none, none}));
}

TEST(uv_unwrap_tables, cube_triangles_each_have_three_neighbours)
{
    const poly_mesh m = cube();
    std::vector<u32> tris, adjacency, false_edges;
    kelvor3::triangulate_polygons(m.positions, m.corners, m.sizes, tris);
    ASSERT_EQ(tris.size(), 36u);
    kelvor3::build_adjacency(tris, adjacency);
    kelvor3::build_false_edges(m.corners, m.sizes, tris, false_edges);
    for (std::size_t e = 0; e < 36; ++e) {
        ASSERT_NE(adjacency[e], none);
        const u32 s = adjacency[e];
        const u32 a = tris[e], b = tris[e / 3 * 3 + (e + 1) % 3];
        bool back = false;
        for (int k = 0; k < 3; ++k)
            back = back || (tris[3 * s + k] == b && tris[3 * s + (k + 1) % 3] == a && adjacency[3 * s + k] == e / 3);
        EXPECT_TRUE(back) << "edge " << e;
    }
    EXPECT_EQ(std::count(false_edges.begin(), false_edges.end(), 0u), 12);
}

TEST(uv_unwrap_tables, edge_of_many_triangles_pairs_the_earlier_ones_first)
{
    // Triangles 0 and 2 run the edge 0 -> 1, triangles 1 and 3 run 1 -> 0; 4 runs 0 -> 1 again.
    const std::vector<u32> tris{0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5, 0, 1, 6};
    std::vector<u32> adjacency;
    kelvor3::build_adjacency(tris, adjacency);
    EXPECT_EQ(adjacency[0], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    EXPECT_EQ(adjacency[6], 3u);
    EXPECT_EQ(adjacency[9], 2u);
    EXPECT_EQ(adjacency[12], none);
}

TEST(uv_unwrap_tables, pentagon_marks_only_its_diagonals)
{
    poly_mesh m;
    m.positions = {{0, 0, 0}, {2, 0, 0}, {2.5f, 1.5f, 0}, {1, 2.5f, 0}, {-0.5f, 1.5f, 0}};
    m.add({0, 1, 2, 3, 4});
    std::vector<u32> tris, false_edges;
    kelvor3::triangulate_polygons(m.positions, m.corners, m.sizes, tris);
    ASSERT_EQ(tris.size(), 9u);
    kelvor3::build_false_edges(m.corners, m.sizes, tris, false_edges);
    // Five polygon edges and two diagonals, each diagonal seen from both of its triangles.
    EXPECT_EQ(std::count(false_edges.begin(), false_edges.end(), none), 5);
    EXPECT_EQ(std::count(false_edges.begin(), false_edges.end(), 0u), 4);
}

} // namespace
