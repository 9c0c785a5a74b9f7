// Object build: welding, quad split, ear clipping, normals, bounds, sphere, generator input.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/part_build.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/log_capture.hpp"
#include "support/mesh_data.hpp"

using kelvor3::scene_part;
using vmath::t_vec3;

namespace {

struct built {
    scene_part part;
    std::vector<kelvor3::scene_file::vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// An object of the given positions whose polygons index them directly; one smoothing group
// per polygon (0, no smoothing, when groups is empty). Identity placement.
built build(std::vector<t_vec3> positions, const std::vector<std::vector<std::uint32_t>>& polygons,
            std::vector<std::int32_t> groups = {}, std::uint32_t base_vertex = 0, std::uint32_t first_index = 0)
{
    built b;
    kelvor3::part_geometry& g = *b.part.geometry;
    g.positions = std::move(positions);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        g.polygons.push_back({std::uint32_t(polygons[i].size()), groups.empty() ? 0 : groups[i]});
        g.position_indices.insert(g.position_indices.end(), polygons[i].begin(), polygons[i].end());
    }
    g.transform = {{0, 0, 0, 1}, {0, 0, 0}};
    kelvor3::build_part(b.vertices, b.indices, b.part, base_vertex, first_index);
    return b;
}

bool finite(const t_vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void expect_near(const t_vec3& a, const t_vec3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Signed area of triangle (a, b, c) in the xy plane.
double area2(const t_vec3& a, const t_vec3& b, const t_vec3& c)
{
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

}  // namespace

TEST(part_build, quad_split_rule)
{
    using tri = std::vector<std::uint32_t>;
    const tri along_02{0, 1, 2, 0, 2, 3}, along_13{0, 1, 3, 1, 2, 3};
    struct quad_case {
        const char* what;
        t_vec3 p[4];
        tri expected;
    } cases[] = {
        {"unit square, equal diagonals", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, along_02},
        {"concave at corner 1", {{0, 0, 0}, {1.2f, 1.5f, 0}, {2, 2, 0}, {0, 2, 0}}, along_13},
        {"concave at corner 3", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1.5f, 1.2f, 0}}, along_13},
        {"concave at corner 0", {{1.3f, 1.2f, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, along_02},
        {"concave at corner 2", {{0, 0, 0}, {2, 0, 0}, {0.8f, 0.7f, 0}, {0, 2, 0}}, along_02},
        {"convex, 1-3 shorter", {{0, 0, 0}, {2, -0.5f, 0}, {4, 0, 0}, {2, 0.5f, 0}}, along_13},
        {"convex, 0-2 shorter", {{0, 0, 0}, {2, -4, 0}, {1, 0, 0}, {-1, 4, 0}}, along_02},
    };
    for (const quad_case& c : cases) {
        SCOPED_TRACE(c.what);
        built b = build({c.p[0], c.p[1], c.p[2], c.p[3]}, {{0, 1, 2, 3}});
        EXPECT_EQ(b.indices, c.expected);
    }
}

TEST(part_build, ear_clipping_picks_shortest_unblocked_diagonal)
{
    // Convex pentagon with integer corners: the diagonals that clipping corners 2 and 4
    // create are the shortest and equal, so corner 2 (first from corner 0) goes first.
    built pent = build({{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}}, {{0, 1, 2, 3, 4}});
    ASSERT_EQ(pent.indices.size(), 9u);
    EXPECT_EQ((std::vector<std::uint32_t>(pent.indices.begin(), pent.indices.begin() + 3)),
              (std::vector<std::uint32_t>{1, 2, 3}));

    // All corners collinear: no corner scores, so the clipper takes the start each time,
    // a fan around the last corner.
    built line = build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {{0, 1, 2, 3, 4}});
    EXPECT_EQ(line.indices, (std::vector<std::uint32_t>{4, 0, 1, 4, 1, 2, 4, 2, 3}));
    for (const auto& v : line.vertices)
        EXPECT_TRUE(finite(v.normal));
}

TEST(part_build, ear_clipping_of_concave_polygons_stays_inside)
{
    // A notch (corner 3) reaches into the short ear at corner 0; a star and a comb add many
    // reflex corners. An ear that holds another corner would break the checks below.
    std::vector<std::vector<t_vec3>> polygons;
    polygons.push_back({{0, 0, 0}, {2, 0, 0}, {20, 0, 0}, {0.5f, 0.5f, 0}, {20, 1, 0}, {20, 20, 0}, {0, 20, 0}, {0, 2, 0}});
    std::vector<t_vec3> star;
    for (int i = 0; i < 24; ++i) {
        float a = float(i) * 6.2831853f / 24, r = (i % 2) ? 1.0f : 3.0f + float(i % 5);
        star.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    polygons.push_back(star);
    std::vector<t_vec3> comb{{0, 0, 0}};
    for (int i = 0; i < 10; ++i) {
        comb.push_back({float(2 * i + 1), 0, 0});
        comb.push_back({float(2 * i + 1), 5, 0});
        comb.push_back({float(2 * i + 2), 5, 0});
        comb.push_back({float(2 * i + 2), 0.5f, 0});
    }
    comb.push_back({21, 0, 0});
    comb.push_back({21, 6, 0});
    comb.push_back({0, 6, 0});
    polygons.push_back(comb);

    for (std::size_t k = 0; k < polygons.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<t_vec3>& p = polygons[k];
        std::vector<std::uint32_t> corners(p.size());
        for (std::uint32_t i = 0; i < p.size(); ++i)
            corners[i] = i;
        double polygon_area = 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            polygon_area += area2({0, 0, 0}, p[i], p[(i + 1) % p.size()]);
        ASSERT_GT(polygon_area, 0);

        built b = build(p, {corners});
        ASSERT_EQ(b.indices.size(), 3 * (p.size() - 2));
        // A valid triangulation of a simple polygon: every triangle keeps the polygon's
        // winding and the areas add up to the polygon's.
        double sum = 0;
        for (std::size_t t = 0; t < b.indices.size(); t += 3) {
            double a = area2(p[b.indices[t]], p[b.indices[t + 1]], p[b.indices[t + 2]]);
            EXPECT_GT(a, 0) << "triangle " << t / 3;
            sum += a;
        }
        EXPECT_NEAR(sum, polygon_area, 1e-4 * polygon_area);
    }
}

namespace {

// Corner lists of the polygons around holes below: a closed loop of points given corner by
// corner, and the loop walked the other way (a hole in a loop walked counter-clockwise).
using loop = std::vector<t_vec3>;

loop square_loop(float x0, float y0, float x1, float y1, bool clockwise)
{
    if (clockwise)
        return {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

// A regular polygon of n corners of radius r around the origin, from angle 0.
loop circle_loop(int n, float r, bool clockwise)
{
    loop l;
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -2 : 2) * 3.14159265358979 * i / n;
        l.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 0});
    }
    return l;
}

// outer with a bridge from its corner 0 to the corner 0 of each hole in turn: walks the outer
// loop, back to its corner 0, then around the first hole and back to its corner 0, then back
// to the outer corner 0 for the next hole; the last hole closes the polygon.
loop bridged(const loop& outer, const std::vector<loop>& holes)
{
    loop p = outer;
    for (const loop& h : holes) {
        p.push_back(outer[0]);
        p.insert(p.end(), h.begin(), h.end());
        p.push_back(h[0]);
    }
    return p;
}

// The polygon's corners as indices into a list of its distinct positions (a position met
// again is the same vertex, as a face naming the same position twice gives).
void index_positions(const loop& corners, std::vector<t_vec3>& positions, std::vector<std::uint32_t>& indices)
{
    for (const t_vec3& c : corners) {
        std::uint32_t i = 0;
        while (i < positions.size() && !(positions[i] == c))
            ++i;
        if (i == positions.size())
            positions.push_back(c);
        indices.push_back(i);
    }
}

// Twice the polygon's vector area: the fan sum of cross products over its corners.
t_vec3 doubled_vector_area(const loop& p)
{
    t_vec3 n{0, 0, 0};
    for (std::size_t i = 2; i < p.size(); ++i)
        n = n + vmath::cross(p[i - 1] - p[0], p[i] - p[0]);
    return n;
}

}  // namespace

TEST(part_build, polygons_around_holes_cover_them_once_and_leave_the_holes_open)
{
    struct holed_case {
        const char* what;
        loop corners;
        std::vector<t_vec3> in_holes;  // points no triangle may cover
    };
    std::vector<holed_case> cases;
    // A square ring around a square hole, its bridge travelled there and back.
    cases.push_back({"square ring", bridged(square_loop(0, 0, 4, 4, false), {square_loop(1, 1, 3, 3, true)}),
                     {{2, 2, 0}, {1.1f, 1.1f, 0}, {2.9f, 1.5f, 0}}});
    // A thin ring of 32 corners around a hole of 32: 66 corners.
    const loop ring = bridged(circle_loop(32, 1, false), {circle_loop(32, 0.96f, true)});
    cases.push_back({"32-gon ring", ring, {{0, 0, 0}, {0.9f, 0.1f, 0}, {-0.94f, 0, 0}, {0, 0.94f, 0}}});
    // Two holes, each reached along a bridge of its own from the outer corner (two bridges that
    // share that corner's position).
    cases.push_back({"two holes from one corner",
                     bridged(square_loop(0, 0, 10, 10, false),
                             {square_loop(2, 6, 4, 8, true), square_loop(6, 2, 8, 4, true)}),
                     {{7, 3, 0}, {3, 7, 0}}});
    {
        // Two holes bridged from different outer corners.
        const loop outer = square_loop(0, 0, 10, 10, false), first = square_loop(2, 2, 4, 4, true),
                   second = square_loop(6, 6, 8, 8, true);
        loop p{outer[0], outer[1], outer[2], second[2], second[3], second[0], second[1], second[2], outer[2], outer[3]};
        p.push_back(outer[0]);
        p.insert(p.end(), first.begin(), first.end());
        p.push_back(first[0]);
        cases.push_back({"two holes, two bridges", p, {{3, 3, 0}, {7, 7, 0}, {7.9f, 6.1f, 0}}});
        // The second hole reached from a corner of the first.
        loop chain = outer;
        chain.push_back(outer[0]);
        chain.insert(chain.end(), {first[0], first[1], first[2], second[0], second[1], second[2], second[3],
                                   second[0], first[2], first[3], first[0]});
        cases.push_back({"hole bridged from a hole", chain, {{3, 3, 0}, {7, 7, 0}}});
    }
    // A triangular hole touching the outer corner 0, without a bridge.
    cases.push_back({"hole touching a corner",
                     {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {1, 2, 0}, {2, 1, 0}},
                     {{1, 1, 0}}});
    // Positions repeated without a hole: a spike out of a corner, a crack into the polygon, a
    // corner given twice in a row, two squares that touch.
    cases.push_back({"spike", {{0, 0, 0}, {4, 0, 0}, {6, -2, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {}});
    cases.push_back({"crack", {{0, 0, 0}, {4, 0, 0}, {2, 2, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {}});
    cases.push_back({"corner twice", {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {5, 2, 0}, {4, 4, 0}, {0, 4, 0}}, {}});
    cases.push_back({"two squares touching at a corner",
                     {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {0, 2, 0}},
                     {{1, 3, 0}, {3, 1, 0}}});
    {
        // The 66-corner ring bent out of its plane and turned to stand at a slant.
        loop bent = ring;
        const vmath::t_quat turn{0.28768f, 0, 0.38357f, 0.87758f};  // 1 radian about (0.6, 0, 0.8)
        for (t_vec3& c : bent) {
            c.z = 0.05f * (c.x * c.x - c.y * c.y);
            c = vmath::quat_transform(turn, c);
        }
        cases.push_back({"bent and turned 32-gon ring", bent, {vmath::quat_transform(turn, {0, 0, 0})}});
    }

    for (const holed_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<t_vec3> positions;
        std::vector<std::uint32_t> corners;
        index_positions(c.corners, positions, corners);
        ASSERT_LT(positions.size(), c.corners.size());
        const t_vec3 normal = vmath::normalize(doubled_vector_area(c.corners));
        const double polygon_area = 0.5 * vmath::length(doubled_vector_area(c.corners));

        built b = build(positions, {corners});
        ASSERT_EQ(b.indices.size(), 3 * (c.corners.size() - 2));
        // Every triangle keeps the polygon's winding, so with their areas adding up to the
        // polygon's no two overlap and none reaches out of it.
        double sum = 0;
        for (std::size_t t = 0; t < b.indices.size(); t += 3) {
            const t_vec3 &p0 = positions[b.indices[t]], &p1 = positions[b.indices[t + 1]],
                         &p2 = positions[b.indices[t + 2]];
            const double a = 0.5 * vmath::dot(vmath::cross(p1 - p0, p2 - p0), normal);
            EXPECT_GE(a, -1e-6) << "triangle " << t / 3;
            sum += std::fabs(a);
            for (const t_vec3& h : c.in_holes) {
                const bool covered = vmath::dot(vmath::cross(p1 - p0, h - p0), normal) > 0 &&
                                     vmath::dot(vmath::cross(p2 - p1, h - p1), normal) > 0 &&
                                     vmath::dot(vmath::cross(p0 - p2, h - p2), normal) > 0;
                EXPECT_FALSE(covered) << "triangle " << t / 3 << " covers (" << h.x << ", " << h.y << ", " << h.z << ")";
            }
        }
        EXPECT_NEAR(sum, polygon_area, 1e-4 * polygon_area);
    }

    // Polygons no split can make sense of still give n - 2 triangles of their own corners.
    const std::vector<loop> senseless = {
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {2, 0, 0}},
        {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}, {-2, 2, 0}, {-2, 0, 0}, {0, 0, 0}, {1, 5, 0}},
        {{0, 0, 0}, {NAN, 0, 0}, {1, 1, 0}, {NAN, 0, 0}, {0, 1, 0}, {0, 0, 0}},
    };
    for (std::size_t k = 0; k < senseless.size(); ++k) {
        SCOPED_TRACE(k);
        std::vector<t_vec3> positions;
        std::vector<std::uint32_t> corners;
        index_positions(senseless[k], positions, corners);
        built b = build(positions, {corners});
        ASSERT_EQ(b.indices.size(), 3 * (senseless[k].size() - 2));
        for (std::uint32_t i : b.indices)
            EXPECT_LT(i, positions.size());
    }
}

TEST(part_build, polygons_beyond_sixteen_bit_links_become_fans)
{
    const std::uint32_t n = 70000;
    std::vector<t_vec3> p(n);
    std::vector<std::uint32_t> corners(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        p[i] = {float(i), 0, 0};
        corners[i] = i;
    }
    built b = build(p, {corners});
    ASSERT_EQ(b.indices.size(), 3u * (n - 2));
    for (std::uint32_t t = 0; t < n - 2; ++t) {
        ASSERT_EQ(b.indices[3 * t], n - 1) << t;
        ASSERT_EQ(b.indices[3 * t + 1], t) << t;
        ASSERT_EQ(b.indices[3 * t + 2], t + 1) << t;
    }
}

TEST(part_build, huge_convex_polygon_is_triangulated_whole)
{
    // A million-corner circle: clipping it ear by ear would take hours.
    const std::uint32_t n = 1000000;
    std::vector<t_vec3> p(n);
    std::vector<std::uint32_t> corners(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        p[i] = {float(std::cos(a)), float(std::sin(a)), 0};
        corners[i] = i;
    }
    built b = build(p, {corners});
    ASSERT_EQ(b.indices.size(), 3u * (n - 2));
    double area = 0;
    for (std::size_t t = 0; t < b.indices.size(); t += 3) {
        const t_vec3 &a = b.vertices[b.indices[t]].position, &c = b.vertices[b.indices[t + 1]].position,
                     &d = b.vertices[b.indices[t + 2]].position;
        area += 0.5 * (double(c.x - a.x) * (d.y - a.y) - double(c.y - a.y) * (d.x - a.x));
    }
    EXPECT_NEAR(area, 3.14159265358979, 1e-3);
}

TEST(part_build, smoothing_groups_and_welding)
{
    const std::vector<t_vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    const t_vec3 na{0, 0, 1};
    const float s = 1 / std::sqrt(3.0f);
    const t_vec3 nb{-s, -s, s};
    const t_vec3 shared = vmath::normalize(na + nb);

    built same = build(p, {{0, 1, 2}, {1, 3, 2}}, {1, 1});
    ASSERT_EQ(same.vertices.size(), 4u);
    EXPECT_EQ(same.part.geometry->corner_vertices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    expect_near(same.vertices[0].normal, na);
    expect_near(same.vertices[1].normal, shared);
    expect_near(same.vertices[2].normal, shared);
    expect_near(same.vertices[3].normal, nb);

    built split = build(p, {{0, 1, 2}, {1, 3, 2}}, {1, 2});
    ASSERT_EQ(split.vertices.size(), 6u);
    expect_near(split.vertices[1].normal, na);
    expect_near(split.vertices[4].normal, nb);

    // Equal coordinates under different indices are never merged.
    built twins = build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 5, 4}});
    EXPECT_EQ(twins.vertices.size(), 6u);

    // A polygon of one or two corners makes no triangle, but its corners get vertices.
    built small = build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0}, {1, 2}});
    EXPECT_EQ(small.vertices.size(), 3u);
    EXPECT_TRUE(small.indices.empty());
    for (const auto& v : small.vertices)
        EXPECT_TRUE(finite(v.normal));
}

// Smoothing group 0 (an OBJ face under "s off" or "s 0") smooths a polygon with no other: its
// corners get its face normal and vertices of their own, in the bake and in the normals written
// with the object. Every other group, -1 (faces before any "s" line) included, is smoothed across
// its polygons. The unwrap welds the corners as the build does.
TEST(part_build, group_zero_polygons_keep_their_face_normals)
{
    // Two triangles sharing the edge 1-2, and a third sharing position 2 with both.
    const std::vector<t_vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {-1, 1, 1}};
    const std::vector<std::vector<std::uint32_t>> polygons{{0, 1, 2}, {1, 3, 2}, {0, 2, 4}};
    const t_vec3 face[3] = {{0, 0, 1}, vmath::normalize(t_vec3{-1, -1, 1}), vmath::normalize(t_vec3{1, 0, 1})};
    const struct {
        const char* what;
        std::vector<std::int32_t> groups;
        std::size_t vertices;
        std::vector<bool> flat; // per polygon: every corner has the face normal
    } cases[] = {
        {"all flat", {0, 0, 0}, 9, {true, true, true}},
        {"no s line", {-1, -1, -1}, 5, {false, false, false}},
        {"one group", {1, 1, 1}, 5, {false, false, false}},
        {"flat beside a group", {2, 2, 0}, 7, {false, false, true}},
        {"groups beside a flat one", {0, 1, 1}, 8, {true, false, false}},
        {"a lone group between flat ones", {0, -1, 0}, 9, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        built b = build(p, polygons, c.groups);
        EXPECT_EQ(b.vertices.size(), c.vertices);
        const auto& corners = b.part.geometry->corner_vertices;
        for (std::size_t poly = 0, k = 0; poly < polygons.size(); ++poly) {
            bool flat = true;
            for (std::size_t i = 0; i < 3; ++i, ++k) {
                const t_vec3 n = b.vertices[corners[k]].normal;
                flat = flat && vmath::dot(n, face[poly]) > 0.9999f;
                EXPECT_EQ(b.part.generator_input[corners[k]].w, kelvor3::pack_normal(n));
            }
            EXPECT_EQ(flat, c.flat[poly]) << "polygon " << poly;
        }

        std::vector<t_vec3> normals;
        std::vector<std::uint32_t> normal_indices;
        kelvor3::computed_normals(*b.part.geometry, normals, normal_indices);
        ASSERT_EQ(normal_indices.size(), corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k)
            expect_near(normals[normal_indices[k]], b.vertices[corners[k]].normal);

        std::vector<t_vec3> positions;
        std::vector<std::uint32_t> welded;
        kelvor3::weld_without_uvs(*b.part.geometry, positions, welded);
        EXPECT_EQ(welded, corners);
        EXPECT_EQ(positions.size(), c.vertices);
    }
}

TEST(part_build, texture_seam_keeps_one_normal)
{
    built b;
    kelvor3::part_geometry& g = *b.part.geometry;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    g.position_indices = {0, 1, 2, 1, 3, 2};
    g.uvs = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0}, {1, 1}, {0.5f, 1}};
    g.uv_indices = {0, 1, 2, 3, 4, 5};  // corners 1 and 2 split across a seam
    g.polygons = {{3, 1}, {3, 1}};
    g.transform = {{0, 0, 0, 1}, {0, 0, 0}};
    kelvor3::build_part(b.vertices, b.indices, b.part, 0, 0);
    ASSERT_EQ(b.vertices.size(), 6u);
    expect_near(b.vertices[1].normal, b.vertices[3].normal);
    expect_near(b.vertices[2].normal, b.vertices[5].normal);
    EXPECT_GT(vmath::length(b.vertices[1].normal), 0.99f);
    EXPECT_TRUE(b.part.has_uvs);
    EXPECT_EQ(b.part.settings.mode, kelvor3::bake_mode::texture);
    EXPECT_EQ(b.part.uv_bounds[0], 0);
    EXPECT_EQ(b.part.uv_bounds[1], 0);
    EXPECT_EQ(b.part.uv_bounds[2], 1);
    EXPECT_EQ(b.part.uv_bounds[3], 1);
}

// Whether the object's triangles cover any area in UV space: an object whose UV triangles are
// all degenerate bakes no texel, and the batch tells the user so.
TEST(part_build, uv_area_of_the_triangles)
{
    struct uv_case {
        const char* what;
        std::vector<kelvor3::uv_pair> uvs;  // one per corner of a quad and a triangle
        bool covers;
    } cases[] = {
        {"spread", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 1}}, true},
        {"one point", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, false},
        {"on one line", {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.25f, 0.25f}, {0, 0}, {1, 1}, {0.1f, 0.1f}}, false},
        {"only the triangle", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1e-6f, 0}, {0, 1e-6f}}, true},
        {"not finite", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {std::nanf(""), 0}, {0, 1}}, false},
    };
    for (const uv_case& c : cases) {
        built b;
        kelvor3::part_geometry& g = *b.part.geometry;
        g.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
        g.position_indices = {0, 1, 2, 3, 4, 5, 6};
        g.uvs = c.uvs;
        g.uv_indices = {0, 1, 2, 3, 4, 5, 6};
        g.polygons = {{4, 0}, {3, 0}};
        g.transform = {{0, 0, 0, 1}, {0, 0, 0}};
        kelvor3::build_part(b.vertices, b.indices, b.part, 0, 0);
        EXPECT_TRUE(b.part.has_uvs) << c.what;
        EXPECT_EQ(b.part.uv_covers_area, c.covers) << c.what;
    }
    // Without UVs there is no UV area to speak of.
    EXPECT_FALSE(build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}).part.uv_covers_area);
}

TEST(part_build, degenerate_polygons_leave_neighbours_finite)
{
    // A zero-area triangle (all corners at one point, or collinear) shares positions with
    // a sound one in the same group: the shared normals stay the sound triangle's.
    const std::vector<t_vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
    for (auto degenerate : {std::vector<std::uint32_t>{0, 0, 0}, std::vector<std::uint32_t>{0, 1, 3}}) {
        built b = build(p, {{0, 1, 2}, degenerate}, {1, 1});
        for (const auto& v : b.vertices)
            EXPECT_TRUE(finite(v.normal));
        expect_near(b.vertices[0].normal, {0, 0, 1});
        expect_near(b.vertices[1].normal, {0, 0, 1});
        for (std::uint32_t i = 0; i < b.part.vertex_count; ++i)
            EXPECT_TRUE(std::isfinite(b.part.generator_input[i].w));
    }
    // Two opposite faces in one group cancel: the shared vertices get no NaN either.
    built b = build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}, {1, 1});
    for (const auto& v : b.vertices)
        EXPECT_TRUE(finite(v.normal));
}

// Any finite polygon of non-zero area gets its direction from its edges, however large or small
// its coordinates: the squared length of the edges' cross product must not leave the float range.
TEST(part_build, normals_from_edges_of_huge_and_tiny_polygons)
{
    struct size_case {
        float size;      // length of the legs
        t_vec3 offset;   // where the right angle sits
    } cases[] = {
        {1, {0, 0, 0}},
        {6e9f, {0, 0, 0}},
        {6e9f, {6e9f, -6e9f, 6e9f}},
        {1e19f, {0, 0, 0}},
        {3e38f, {-1.5e38f, -1.5e38f, -1.5e38f}},  // near the largest float
        {1e-30f, {0, 0, 0}},
        {1e-40f, {0, 0, 0}},                  // denormal coordinates
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "legs " << c.size << " at " << c.offset.x);
        const float s = c.size;
        const t_vec3 o = c.offset;
        // A triangle and a quad in planes z = const and x = const, counter-clockwise seen from +z and +x.
        built tri = build({o, o + t_vec3{s, 0, 0}, o + t_vec3{0, s, 0}}, {{0, 1, 2}});
        built quad = build({o, o + t_vec3{0, s, 0}, o + t_vec3{0, s, s}, o + t_vec3{0, 0, s}}, {{0, 1, 2, 3}});
        ASSERT_EQ(tri.vertices.size(), 3u);
        ASSERT_EQ(quad.vertices.size(), 4u);
        for (const auto& v : tri.vertices)
            expect_near(v.normal, {0, 0, 1});
        for (const auto& v : quad.vertices)
            expect_near(v.normal, {1, 0, 0});
        EXPECT_EQ(tri.part.generator_input[0].w, kelvor3::pack_normal({0, 0, 1}));
        EXPECT_EQ(quad.part.generator_input[0].w, kelvor3::pack_normal({1, 0, 0}));
    }
}

TEST(part_build, given_normals_weld_by_index_and_pack_normalised)
{
    built b;
    kelvor3::part_geometry& g = *b.part.geometry;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.position_indices = {0, 1, 2, 0, 2, 1};
    g.normals = {{0, 0, 2}, {0, 0, -0.5f}};
    g.normal_indices = {0, 0, 0, 1, 1, 1};
    g.polygons = {{3, 0}, {3, 0}};
    g.transform = {{0, 0, 0, 1}, {0, 0, 0}};
    kelvor3::build_part(b.vertices, b.indices, b.part, 0, 0);
    ASSERT_EQ(b.vertices.size(), 6u);
    // The GPU vertex keeps the normal as given; the generator input packs the unit normal.
    expect_near(b.vertices[0].normal, {0, 0, 2});
    EXPECT_EQ(b.part.generator_input[0].w, kelvor3::pack_normal({0, 0, 1}));
    EXPECT_EQ(b.part.generator_input[3].w, kelvor3::pack_normal({0, 0, -1}));
}

TEST(part_build, normal_packing)
{
    struct pack_case {
        t_vec3 n;
        float w;
    } cases[] = {
        {{0, 0, 1}, 8390656.0f},          // Y 2048, X 2047.5: the half rounds away above 2^23
        {{0, 0, -1}, -8390656.0f},
        {{1, 0, 0}, 8392703.0f},          // X 4095
        {{-1, 0, 0}, 8388608.0f},         // X 0
        {{0, -1, 0}, 2047.5f},            // Y 0 keeps the fraction of X
        {{0, 1, 0}, 16775168.0f},         // Y 4095
        {{1, 0, -0.0f}, -8392703.0f},     // the sign bit of -0 counts
        {{0, 0, 3}, 8390656.0f},          // normalised first
        {{1e30f, 0, 0}, 8392703.0f},      // however long: its square is beyond the float range
        {{0, -1e-30f, 0}, 2047.5f},       // however short: its square is below it
        {{0, 0, 0}, 8390656.0f},          // a zero normal packs as (0, 0, +0)
    };
    for (const pack_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n.x << ", " << c.n.y << ", " << c.n.z);
        float w = kelvor3::pack_normal(c.n);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(std::signbit(w), std::signbit(c.w));
    }
}

TEST(part_build, ritter_sphere)
{
    auto sphere_of = [](std::vector<t_vec3> p) {
        std::vector<kelvor3::scene_file::vertex> v(p.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            v[i].position = p[i];
        return kelvor3::ritter_sphere(v);
    };
    vmath::bsphere none = sphere_of({});
    EXPECT_EQ(none.radius, 0);
    expect_near(none.center, {0, 0, 0});

    // The x pair spans farthest; the third point lies inside.
    vmath::bsphere inside = sphere_of({{-1, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}});
    expect_near(inside.center, {0, 0, 0});
    EXPECT_FLOAT_EQ(inside.radius, 1);

    // The y pair spans farthest; (1, 0, 0) lies outside and grows the sphere.
    vmath::bsphere grown = sphere_of({{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}});
    expect_near(grown.center, {-0.2151303f, 0.8100868f, 0});
    EXPECT_NEAR(grown.radius, 1.4604048f, 1e-5f);

    // Equal x and y spans fall through to the z pair (here a single point), then grow.
    vmath::bsphere tie = sphere_of({{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}});
    expect_near(tie.center, {0, 0, 0});
    EXPECT_FLOAT_EQ(tie.radius, 1);
}

namespace {
// Shapes with whole-number corners, and offsets at which single precision still holds them exactly.
const std::vector<t_vec3> far_shapes[] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 3}, {1, -1, 3}, {1, 1, 3}, {-1, 1, 3}},
    {{0, 0, 0}, {3, 0, 0}, {0, 7, 0}, {1, 1, 5}, {-2, 3, 1}},
};
const t_vec3 far_offsets[] = {{0, 0, 0}, {1e6f, 0, 0}, {1e7f, 0, 0}, {0, -1e7f, 0}, {-3e6f, 5e6f, 1e6f}};

std::vector<kelvor3::scene_file::vertex> moved(const std::vector<t_vec3>& shape, const t_vec3& offset)
{
    std::vector<kelvor3::scene_file::vertex> v(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i)
        v[i].position = shape[i] + offset;
    return v;
}

// Every vertex within radius of (x, y, z), worked in double.
void expect_within(const std::vector<kelvor3::scene_file::vertex>& v, double x, double y, double z, float radius)
{
    for (const auto& vx : v) {
        const double dx = vx.position.x - x, dy = vx.position.y - y, dz = vx.position.z - z;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), double(radius));
    }
}
}  // namespace

TEST(part_build, ritter_sphere_holds_its_vertices_far_from_the_origin)
{
    // Moved far out, the sphere holds every vertex and keeps its size.
    for (const auto& shape : far_shapes)
    {
        float radius_at_origin = 0;
        for (const t_vec3& offset : far_offsets)
        {
            SCOPED_TRACE(testing::Message() << shape.size() << " points at " << offset.x << ", " << offset.y << ", "
                                            << offset.z);
            const auto v = moved(shape, offset);
            const vmath::bsphere s = kelvor3::ritter_sphere(v);
            expect_within(v, s.center.x, s.center.y, s.center.z, s.radius);
            if (offset.x == 0 && offset.y == 0 && offset.z == 0)
                radius_at_origin = s.radius;
            // At 1e7 single precision rounds the centre to whole units: the radius grows by that.
            EXPECT_LE(s.radius, radius_at_origin + 0.87f);
        }
    }
}

TEST(part_build, bake_sphere_moves_exactly_with_its_vertices)
{
    // The bake's sphere holds every vertex, and relative to the vertices it is exactly the same
    // wherever they are.
    for (const auto& shape : far_shapes)
    {
        vmath::dsphere at_origin{};
        for (const t_vec3& offset : far_offsets)
        {
            SCOPED_TRACE(testing::Message() << shape.size() << " points at " << offset.x << ", " << offset.y << ", "
                                            << offset.z);
            const auto v = moved(shape, offset);
            const vmath::dsphere s = kelvor3::bake_sphere(v);
            expect_within(v, s.center.x, s.center.y, s.center.z, s.radius);
            if (offset.x == 0 && offset.y == 0 && offset.z == 0)
            {
                at_origin = s;
                // Near the origin the centre is a single-precision value.
                EXPECT_EQ(double(float(s.center.x)), s.center.x);
                EXPECT_EQ(double(float(s.center.y)), s.center.y);
                EXPECT_EQ(double(float(s.center.z)), s.center.z);
            }
            EXPECT_EQ(s.center.x - offset.x, at_origin.center.x);
            EXPECT_EQ(s.center.y - offset.y, at_origin.center.y);
            EXPECT_EQ(s.center.z - offset.z, at_origin.center.z);
            EXPECT_EQ(s.radius, at_origin.radius);
        }
    }
}

TEST(part_build, draw_range_bounds_and_defaults)
{
    vmath::transform shift{{0, 0, 0, 1}, {10, 0, 0}};
    built b;
    kelvor3::part_geometry& g = *b.part.geometry;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    g.position_indices = {0, 1, 2};
    g.polygons = {{3, 0}};
    g.transform = shift;
    kelvor3::build_part(b.vertices, b.indices, b.part, 100, 30);
    EXPECT_EQ(b.indices, (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_EQ(b.part.max_index, 2u);
    EXPECT_EQ(b.part.index_count, 3u);
    EXPECT_EQ(b.part.base_vertex, 100u);
    EXPECT_EQ(b.part.index_offset, 120u);
    const float bounds[6] = {10, 0, 0, 11, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b.part.bounds[i], bounds[i]) << i;
    EXPECT_FALSE(b.part.has_uvs);
    EXPECT_EQ(b.part.settings.mode, kelvor3::bake_mode::vertex);
    EXPECT_EQ(b.part.settings.w, 4);
    EXPECT_EQ(b.part.settings.aa, 2);
    EXPECT_EQ(b.part.settings.q, 16);
    EXPECT_EQ(b.part.settings.o, 100);
    EXPECT_TRUE(b.part.needs_bake);
    const float unit[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.part.uv_bounds[i], unit[i]);
    ASSERT_EQ(b.part.vertex_count, 3u);
    EXPECT_EQ(b.part.generator_input[1].x, 11);
    EXPECT_EQ(b.vertices[2].uv[0], 0);

    // A record without corners: no vertices, an empty draw range and zero bounds.
    built empty = build({}, {});
    EXPECT_EQ(empty.part.max_index, 4294967295u);
    EXPECT_EQ(empty.part.index_count, 0u);
    EXPECT_EQ(empty.part.vertex_count, 0u);
    EXPECT_EQ(empty.part.sphere.radius, 0);
    for (float f : empty.part.bounds)
        EXPECT_EQ(f, 0);
}

TEST(part_build, rotation_applies_to_positions_and_normals)
{
    const vmath::t_quat y_up{0.7071068f, 0, 0, 0.7071068f};
    built b;
    kelvor3::part_geometry& g = *b.part.geometry;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
    g.position_indices = {0, 1, 2};
    g.polygons = {{3, 0}};
    g.transform = {y_up, {0, 0, 0}};
    kelvor3::build_part(b.vertices, b.indices, b.part, 0, 0);
    // Object-space normal (0, 1, 0) turns to world (0, 0, 1); position (0, 0, -1) to (0, 1, 0).
    expect_near(b.vertices[0].normal, {0, 0, 1});
    expect_near(b.vertices[2].position, {0, 1, 0});
}

namespace {

// A reader module that hands out a fixed list of records.
std::vector<kelvor3::exchange_mesh> fake_records;
std::size_t fake_next_record = 0;
void fake_open(const char*) { fake_next_record = 0; }
const kelvor3::exchange_mesh* fake_next()
{
    return fake_next_record < fake_records.size() ? &fake_records[fake_next_record++] : nullptr;
}
void fake_close() { fake_records.clear(); }

}  // namespace

TEST(part_build, records_breaking_the_index_rule_are_skipped)
{
    static const t_vec3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    static const std::uint32_t good_indices[3] = {0, 1, 2};
    static const std::uint32_t bad_indices[3] = {0, 1, 7};
    static const kelvor3::exchange_polygon triangle[1] = {{3, 0}};
    static const float uvs[1][2] = {{0.5f, 0.5f}};
    static const std::uint32_t uv_indices[3] = {0, 0, 0};

    kelvor3::exchange_mesh good{};
    good.name = "good";
    good.texture = "";
    good.positions = positions;
    good.position_count = 3;
    good.position_indices = good_indices;
    good.corner_count = 3;
    good.polygons = triangle;
    good.polygon_count = 1;
    good.transform = {{0, 0, 0, 1}, {5, 0, 0}};

    kelvor3::exchange_mesh out_of_range = good;
    out_of_range.name = "out of range";
    out_of_range.position_indices = bad_indices;
    kelvor3::exchange_mesh short_polygons = good;
    short_polygons.name = "corner count";
    short_polygons.corner_count = 2;
    kelvor3::exchange_mesh missing_uv_indices = good;
    missing_uv_indices.name = "uv indices";
    missing_uv_indices.uvs = uvs;
    missing_uv_indices.uv_count = 1;
    kelvor3::exchange_mesh with_uvs = missing_uv_indices;
    with_uvs.name = "with uvs";
    with_uvs.uv_indices = uv_indices;

    fake_records = {out_of_range, good, short_polygons, missing_uv_indices, with_uvs};
    const kelvor3::mesh_reader reader{fake_open, fake_next, fake_close};
    kelvor3::built_model model;
    kelvor3::read_model("model.obj", false, model, &reader);
    ASSERT_EQ(model.parts.size(), 2u);
    EXPECT_TRUE(fake_records.empty());  // closed
    EXPECT_EQ(model.parts[0].name, "good");
    EXPECT_EQ(model.parts[1].name, "with uvs");
    EXPECT_TRUE(model.parts[1].has_uvs);
    EXPECT_EQ(model.parts[1].base_vertex, 3u);
    EXPECT_EQ(model.parts[1].index_offset, 12u);
    EXPECT_EQ(model.vertices.size(), 6u);
    EXPECT_EQ(model.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(model.vertices[1].position.x, 6);
    // The source geometry keeps the record's object-space data.
    EXPECT_EQ(model.parts[0].geometry->positions[1].x, 1);
    EXPECT_EQ(model.parts[0].geometry->transform.translation.x, 5);
}

// An object with a non-finite position (inf or NaN, used by a corner or not, or one that leaves
// the float range once placed) is left out at load with a warning naming it, so nothing
// non-finite is baked or exported; the finite objects around it load as before.
TEST(part_build, objects_with_non_finite_positions_are_skipped_with_a_warning)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct bad_case {
        const char* name;
        t_vec3 fourth_position;  // used by no corner
        t_vec3 first_position;
        vmath::transform transform;
    };
    const vmath::transform identity{{0, 0, 0, 1}, {0, 0, 0}};
    const bad_case cases[] = {
        {"inf corner", {2, 2, 2}, {inf, 0, 0}, identity},
        {"nan corner", {2, 2, 2}, {0, nan, 0}, identity},
        {"unused nan", {2, 2, nan}, {0, 0, 0}, identity},
        {"nan translation", {2, 2, 2}, {0, 0, 0}, {{0, 0, 0, 1}, {nan, 0, 0}}},
        {"inf rotation", {2, 2, 2}, {0, 0, 0}, {{inf, 0, 0, 1}, {0, 0, 0}}},
        {"placed past the float range", {2, 2, 2}, {3e38f, 0, 0}, {{0, 0, 0, 1}, {3e38f, 0, 0}}},
    };
    // A finite triangle with a fourth, unused position; the bad objects between two sound ones.
    test_support::mesh_data good;
    good.name = "good";
    good.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}};
    good.position_indices = {0, 1, 2};
    good.polygons = {{3, 0}};
    std::vector<test_support::mesh_data> objects(std::size(cases) + 2, good);
    objects.back().name = "last";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        test_support::mesh_data& bad = objects[i + 1];
        bad.name = cases[i].name;
        bad.positions[0] = cases[i].first_position;
        bad.positions[3] = cases[i].fourth_position;
        bad.transform = cases[i].transform;
    }
    fake_records.clear();
    for (const test_support::mesh_data& o : objects)
        fake_records.push_back(o.record());

    test_support::log_capture log;
    const kelvor3::mesh_reader reader{fake_open, fake_next, fake_close};
    kelvor3::built_model model;
    kelvor3::read_model("model.obj", false, model, &reader);
    ASSERT_EQ(model.parts.size(), 2u);
    EXPECT_EQ(model.parts[0].name, "good");
    EXPECT_EQ(model.parts[1].name, "last");
    EXPECT_EQ(model.parts[1].base_vertex, 3u);
    for (const auto& v : model.vertices)
        EXPECT_TRUE(finite(v.position) && finite(v.normal));
    for (const bad_case& c : cases)
        EXPECT_NE(log.text().find(std::string("Skipped object \"") + c.name + "\" of model.obj: non-finite position"),
                  std::string::npos)
            << c.name << "\n" << log.text();
}
