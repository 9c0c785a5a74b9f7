#include "kelvor3/unwrap/uv_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <queue>
#include <utility>

#include <Eigen/Eigenvalues>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include "kelvor3/unwrap/chart_packing.hpp"

// The atlas is made in four steps:
//  1. Charts grow from seed polygons over manifold edges that are no crease, while every
//     triangle's smoothed normal stays within a cone around the seed's and the chart stays a
//     topological disk (it never closes on itself or wraps around a hole). Triangles joined by a
//     diagonal inside a polygon always grow together.
//  2. Each chart is flattened with least-squares conformal maps (two vertices pinned).
//  3. A chart with a flipped triangle, a triangle stretched beyond the limit or a boundary that
//     crosses itself is cut in two across its widest direction, and the pieces are flattened
//     again; so is a large chart that fills too little of its bounding rectangle. A single
//     triangle always flattens without stretch, so this ends.
//  4. The charts are packed into the texture at one shared texel density (chart_packing.hpp).
//
// Triangles of (near) zero area cover no texel: they join no chart and all share one spare point.
// A polygon whose own triangles cannot be flattened together (folded, twisted) is the one case
// where a chart boundary runs along a diagonal. Everything is deterministic: the same input gives
// the same atlas, bit for bit.

namespace kelvor3 {

namespace {

using u32 = std::uint32_t;
constexpr u32 none = 0xffffffffu;

// A chart's smoothed normals stay within this cone around its seed's (cos 60 degrees).
constexpr double cone_cos = 0.5;
// Charts grow only across edges whose two faces bend by less than this (cos 70 degrees).
constexpr double crease_cos = 0.342;
// A triangle whose height is below this fraction of its longest edge counts as degenerate.
constexpr double degenerate_ratio = 1e-6;
// A chart of at least this many triangles that covers less than this share of its bounding
// rectangle is cut in two.
constexpr std::size_t min_split_triangles = 16;
constexpr double min_box_fill = 0.5;
// A chart whose triangle normals all stay this close to its mean normal (within about 0.01
// degrees, what the rounding of float positions leaves of a flat polygon) lies in one plane.
constexpr double flat_cos = 1.0 - 1e-8;

struct vec3d {
    double x, y, z;
};

vec3d operator-(const vec3d& a, const vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3d operator+(const vec3d& a, const vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3d operator*(const vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const vec3d& a, const vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3d cross(const vec3d& a, const vec3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const vec3d& a) { return std::sqrt(dot(a, a)); }
vec3d normalized(const vec3d& a)
{
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : vec3d{0.0, 0.0, 0.0};
}

struct vec2d {
    double x, y;
};

double cross2(const vec2d& o, const vec2d& a, const vec2d& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Union-find over a parent array (parent[i] == i for a root), with path halving.
u32 find_root(std::vector<u32>& parent, u32 a)
{
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

// The smaller root survives, so roots do not depend on the order of the joins.
void join_roots(std::vector<u32>& parent, u32 a, u32 b)
{
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

struct union_find {
    std::vector<u32> parent;
    explicit union_find(std::size_t n) : parent(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            parent[i] = static_cast<u32>(i);
    }
    u32 find(u32 a) { return find_root(parent, a); }
    void join(u32 a, u32 b) { join_roots(parent, a, b); }
};

struct input_mesh {
    const float* positions;
    std::size_t vertex_count;
    const u32* indices;
    std::size_t triangle_count;

    vec3d position(u32 v) const
    {
        return {positions[3 * std::size_t(v)], positions[3 * std::size_t(v) + 1], positions[3 * std::size_t(v) + 2]};
    }
    u32 corner(std::size_t t, int k) const { return indices[3 * t + std::size_t(k)]; }
};

// Per-triangle geometry and the links across edges that charts may cross.
struct mesh_topology {
    std::vector<vec3d> normal;  // unit normal, zero for degenerate triangles
    std::vector<double> area;
    std::vector<char> degenerate;
    // Per triangle edge: the triangle across it when the edge may be crossed, else none, and
    // the matching edge number in that triangle.
    std::vector<u32> link;
    std::vector<unsigned char> link_edge;
    // Every triangle edge as (undirected vertex pair, 3 * triangle + edge), sorted.
    std::vector<std::pair<std::uint64_t, u32>> edges_by_key;
    std::vector<std::uint64_t> edge_key;  // per triangle edge

    // The triangle edges (3 * triangle + edge) that join the same two vertices as edge e.
    std::pair<const std::pair<std::uint64_t, u32>*, const std::pair<std::uint64_t, u32>*> same_edges(u32 e) const
    {
        const auto range = std::equal_range(edges_by_key.begin(), edges_by_key.end(),
                                            std::pair<std::uint64_t, u32>{edge_key[e], 0},
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        return {edges_by_key.data() + (range.first - edges_by_key.begin()),
                edges_by_key.data() + (range.second - edges_by_key.begin())};
    }
};

mesh_topology analyse(const input_mesh& mesh, const u32* adjacency)
{
    const std::size_t tc = mesh.triangle_count;
    mesh_topology topo;
    topo.normal.resize(tc);
    topo.area.resize(tc);
    topo.degenerate.resize(tc);
    for (std::size_t t = 0; t < tc; ++t) {
        const vec3d p0 = mesh.position(mesh.corner(t, 0));
        const vec3d p1 = mesh.position(mesh.corner(t, 1));
        const vec3d p2 = mesh.position(mesh.corner(t, 2));
        const vec3d c = cross(p1 - p0, p2 - p0);
        const double twice_area = length(c);
        const double longest =
            std::max({dot(p1 - p0, p1 - p0), dot(p2 - p1, p2 - p1), dot(p0 - p2, p0 - p2)});
        const bool bad = !(twice_area > degenerate_ratio * longest) || !std::isfinite(twice_area) ||
                         mesh.corner(t, 0) == mesh.corner(t, 1) || mesh.corner(t, 1) == mesh.corner(t, 2) ||
                         mesh.corner(t, 2) == mesh.corner(t, 0);
        topo.degenerate[t] = bad;
        topo.area[t] = bad ? 0.0 : 0.5 * twice_area;
        topo.normal[t] = bad ? vec3d{0, 0, 0} : c * (1.0 / twice_area);
    }

    // Use count of every undirected edge: only edges of exactly two triangles are manifold.
    topo.edge_key.resize(3 * tc);
    topo.edges_by_key.resize(3 * tc);
    for (std::size_t t = 0; t < tc; ++t)
        for (int k = 0; k < 3; ++k) {
            const u32 a = mesh.corner(t, k), b = mesh.corner(t, (k + 1) % 3);
            topo.edge_key[3 * t + k] = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            topo.edges_by_key[3 * t + k] = {topo.edge_key[3 * t + k], static_cast<u32>(3 * t + k)};
        }
    std::sort(topo.edges_by_key.begin(), topo.edges_by_key.end());

    topo.link.assign(3 * tc, none);
    topo.link_edge.assign(3 * tc, 0);
    for (std::size_t t = 0; t < tc; ++t) {
        if (topo.degenerate[t])
            continue;
        for (int k = 0; k < 3; ++k) {
            const u32 s = adjacency[3 * t + k];
            if (s >= tc || s == t || topo.degenerate[s])
                continue;
            const u32 a = mesh.corner(t, k), b = mesh.corner(t, (k + 1) % 3);
            // The neighbour must run the edge the other way and name this triangle back.
            int back = -1;
            for (int j = 0; j < 3; ++j)
                if (adjacency[3 * std::size_t(s) + j] == t && mesh.corner(s, j) == b && mesh.corner(s, (j + 1) % 3) == a)
                    back = j;
            const auto same = topo.same_edges(static_cast<u32>(3 * t + k));
            if (back < 0 || same.second - same.first != 2)
                continue;
            topo.link[3 * t + k] = s;
            topo.link_edge[3 * t + k] = static_cast<unsigned char>(back);
        }
    }
    return topo;
}

// A chart under construction: its triangles, in ascending order.
using chart_triangles = std::vector<u32>;

// Polygons: triangles joined across diagonals. Charts are made of whole groups.
struct group_set {
    std::vector<u32> group_of;   // per triangle, none for degenerate ones
    std::vector<u32> start;      // group g holds members[start[g] .. start[g + 1])
    std::vector<u32> members;
};

group_set build_groups(const input_mesh& mesh, const mesh_topology& topo, const u32* false_edges)
{
    const std::size_t tc = mesh.triangle_count;
    union_find sets(tc);
    if (false_edges)
        for (std::size_t t = 0; t < tc; ++t)
            for (int k = 0; k < 3; ++k)
                if (false_edges[3 * t + k] == 0 && topo.link[3 * t + k] != none)
                    sets.join(static_cast<u32>(t), topo.link[3 * t + k]);

    group_set groups;
    groups.group_of.assign(tc, none);
    std::vector<u32> root_group(tc, none);
    u32 count = 0;
    for (std::size_t t = 0; t < tc; ++t) {
        if (topo.degenerate[t])
            continue;
        const u32 r = sets.find(static_cast<u32>(t));
        if (root_group[r] == none)
            root_group[r] = count++;
        groups.group_of[t] = root_group[r];
    }
    groups.start.assign(count + 1, 0);
    for (std::size_t t = 0; t < tc; ++t)
        if (groups.group_of[t] != none)
            ++groups.start[groups.group_of[t] + 1];
    for (u32 g = 0; g < count; ++g)
        groups.start[g + 1] += groups.start[g];
    groups.members.resize(groups.start[count]);
    std::vector<u32> fill(groups.start.begin(), groups.start.end() - 1);
    for (std::size_t t = 0; t < tc; ++t)
        if (groups.group_of[t] != none)
            groups.members[fill[groups.group_of[t]]++] = static_cast<u32>(t);
    return groups;
}

// Grows charts over whole groups: from the first group not yet taken, best-aligned neighbours
// first, across edges that are no crease, as long as every triangle's smoothed normal (the sum of
// its corners' vertex normals, so that small bumps do not scatter the charts) stays inside the
// cone around the seed's and the chart stays a disk. A group may join only where it shares crossable edges with the chart,
// and only when the chart's Euler characteristic V - E + F stays 1: a group that would wrap the
// chart around a hole, pinch it at a vertex or close it is left for another chart.
std::vector<chart_triangles> grow_charts(const input_mesh& mesh, const mesh_topology& topo, const group_set& groups)
{
    const u32 gc = static_cast<u32>(groups.start.size() - 1);
    std::vector<u32> chart_of(gc, none);
    std::vector<u32> rejected_by(gc, none);
    std::vector<u32> vertex_chart(mesh.vertex_count, none);
    std::vector<u32> vertex_seen(mesh.vertex_count, none);
    u32 candidate_count = 0;
    std::vector<chart_triangles> charts;

    std::vector<vec3d> smooth(mesh.triangle_count, {0, 0, 0});
    {
        std::vector<vec3d> vertex_normal(mesh.vertex_count, {0, 0, 0});
        for (std::size_t t = 0; t < mesh.triangle_count; ++t)
            for (int k = 0; k < 3; ++k)
                vertex_normal[mesh.corner(t, k)] = vertex_normal[mesh.corner(t, k)] + topo.normal[t] * topo.area[t];
        for (std::size_t t = 0; t < mesh.triangle_count; ++t) {
            smooth[t] = normalized(vertex_normal[mesh.corner(t, 0)] + vertex_normal[mesh.corner(t, 1)] +
                                   vertex_normal[mesh.corner(t, 2)]);
            if (dot(smooth[t], smooth[t]) == 0.0)
                smooth[t] = topo.normal[t];
        }
    }
    auto group_normal = [&](u32 g) {
        vec3d n{0, 0, 0};
        for (u32 i = groups.start[g]; i < groups.start[g + 1]; ++i)
            n = n + smooth[groups.members[i]] * topo.area[groups.members[i]];
        n = normalized(n);
        if (dot(n, n) == 0.0)
            n = smooth[groups.members[groups.start[g]]];
        return n;
    };
    auto in_chart = [&](u32 t, u32 id) { return groups.group_of[t] != none && chart_of[groups.group_of[t]] == id; };

    // Whether group g keeps chart id a disk.
    auto keeps_disk = [&](u32 g, u32 id) {
        const u32 seen = candidate_count++;
        long long change = 0;
        for (u32 i = groups.start[g]; i < groups.start[g + 1]; ++i) {
            const u32 t = groups.members[i];
            ++change;
            for (int k = 0; k < 3; ++k) {
                const u32 v = mesh.corner(t, k);
                if (vertex_chart[v] != id && vertex_seen[v] != seen) {
                    vertex_seen[v] = seen;
                    ++change;
                }
                const u32 e = 3 * t + u32(k);
                const u32 s = topo.link[e];
                if (s != none && in_chart(s, id))
                    continue;  // an edge the chart already has
                if (s != none && groups.group_of[s] == g && s < t)
                    continue;  // a diagonal of the group, counted from its other side
                const auto same = topo.same_edges(e);
                for (auto it = same.first; it != same.second; ++it)
                    if (in_chart(it->second / 3, id))
                        return false;  // touches the chart along an edge it may not cross
                --change;
            }
        }
        return change == 0;
    };

    using candidate = std::pair<double, u32>;  // (-alignment, group): smallest first
    std::priority_queue<candidate, std::vector<candidate>, std::greater<candidate>> frontier;
    for (u32 seed = 0; seed < gc; ++seed) {
        if (chart_of[seed] != none)
            continue;
        const u32 id = static_cast<u32>(charts.size());
        const vec3d axis = group_normal(seed);
        chart_triangles tris;
        frontier.push({-1.0, seed});
        while (!frontier.empty()) {
            const u32 g = frontier.top().second;
            frontier.pop();
            if (chart_of[g] != none || rejected_by[g] == id)
                continue;
            if (g != seed) {
                bool inside = true;
                for (u32 i = groups.start[g]; i < groups.start[g + 1] && inside; ++i)
                    inside = dot(smooth[groups.members[i]], axis) >= cone_cos;
                if (!inside) {
                    rejected_by[g] = id;
                    continue;
                }
                // Not yet: once the chart has grown around its other side (filling a pocket), the
                // group may fit; a neighbour that joins offers it again.
                if (!keeps_disk(g, id))
                    continue;
            }
            chart_of[g] = id;
            for (u32 i = groups.start[g]; i < groups.start[g + 1]; ++i) {
                const u32 t = groups.members[i];
                tris.push_back(t);
                for (int k = 0; k < 3; ++k)
                    vertex_chart[mesh.corner(t, k)] = id;
            }
            for (u32 i = groups.start[g]; i < groups.start[g + 1]; ++i)
                for (int k = 0; k < 3; ++k) {
                    const u32 t = groups.members[i];
                    const u32 s = topo.link[3 * std::size_t(t) + k];
                    if (s == none || dot(topo.normal[t], topo.normal[s]) < crease_cos)
                        continue;
                    const u32 h = groups.group_of[s];
                    if (chart_of[h] == none && rejected_by[h] != id)
                        frontier.push({-dot(group_normal(h), axis), h});
                }
        }
        std::sort(tris.begin(), tris.end());
        charts.push_back(std::move(tris));
    }
    return charts;
}

// A flattened chart: per corner of its triangles (3 per triangle, in chart order) the chart-local
// vertex, per local vertex its input vertex and its UV (in the units of the positions).
struct flat_chart {
    chart_triangles triangles;
    std::vector<u32> corner_local;
    std::vector<u32> local_source;
    std::vector<vec2d> uv;
};

// Scratch buffers shared by all charts, sized to the whole mesh.
struct chart_scratch {
    std::vector<u32> stamp;       // per triangle: the chart it is being handled in
    std::vector<u32> slot;        // per triangle: its position in that chart
    std::vector<u32> corner_root; // per corner of the mesh: union-find parent
    std::vector<u32> corner_number; // per root corner: its chart-local vertex
    u32 next_stamp = 0;
};

// Local vertices: corners of one input vertex in one chart share a chart vertex only where
// their triangles meet across a crossable edge, so every chart vertex has a single fan.
// Returns the stamp that marks the chart's triangles in scratch.
u32 number_local_vertices(const input_mesh& mesh, const mesh_topology& topo, chart_scratch& scratch,
                          flat_chart& chart)
{
    const u32 stamp = scratch.next_stamp++;
    const auto& tris = chart.triangles;
    for (u32 i = 0; i < tris.size(); ++i) {
        scratch.stamp[tris[i]] = stamp;
        scratch.slot[tris[i]] = i;
        for (int k = 0; k < 3; ++k)
            scratch.corner_root[3 * std::size_t(tris[i]) + k] = static_cast<u32>(3 * std::size_t(tris[i]) + k);
    }
    for (u32 t : tris)
        for (int k = 0; k < 3; ++k) {
            const u32 s = topo.link[3 * std::size_t(t) + k];
            if (s == none || s < t || scratch.stamp[s] != stamp)
                continue;
            const int j = topo.link_edge[3 * std::size_t(t) + k];
            // Edge k of t runs a -> b, edge j of s runs b -> a.
            const u32 ta = 3 * t + k, tb = 3 * t + (k + 1) % 3;
            const u32 sb = 3 * s + j, sa = 3 * s + (j + 1) % 3;
            join_roots(scratch.corner_root, ta, sa);
            join_roots(scratch.corner_root, tb, sb);
        }
    // Number the fans in order of first appearance; each root corner holds its fan's number.
    chart.corner_local.resize(3 * tris.size());
    chart.local_source.clear();
    for (u32 t : tris)
        for (int k = 0; k < 3; ++k)
            scratch.corner_number[3 * std::size_t(t) + k] = none;
    for (u32 i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const u32 r = find_root(scratch.corner_root, 3 * tris[i] + k);
            if (scratch.corner_number[r] == none) {
                scratch.corner_number[r] = static_cast<u32>(chart.local_source.size());
                chart.local_source.push_back(mesh.corner(tris[i], k));
            }
            chart.corner_local[3 * i + k] = scratch.corner_number[r];
        }
    return stamp;
}

// The triangle in its own plane: q0 = (0, 0), q1 = (x1, 0), q2 = (x2, y2) with y2 > 0.
struct local_triangle {
    double x1, x2, y2;
};

local_triangle local_frame(const vec3d& p0, const vec3d& p1, const vec3d& p2)
{
    const vec3d e1 = p1 - p0, e2 = p2 - p0;
    const double l1 = length(e1);
    const vec3d ex = e1 * (1.0 / l1);
    const vec3d n = normalized(cross(e1, e2));
    const vec3d ey = cross(n, ex);
    return {l1, dot(e2, ex), dot(e2, ey)};
}

} // namespace

// Stretch of one triangle, the measure the atlas limits. Each chart is scaled so that its UV
// area equals its surface area; s_max >= s_min are then the largest and smallest factors by
// which the triangle's map scales a direction. w = max(s_max, 1 / s_min) is the worst factor by
// which some direction grows or shrinks against the chart as a whole, and the stretch is
// 1 - 1 / w^2: 0 for an isometry, 0.75 for a triangle grown (or shrunk) by 2 in some direction,
// tending to 1 as w grows. The limit 0.8 lets a direction change by up to sqrt(5), about 2.24.
float triangle_stretch(float s_max, float s_min)
{
    if (!(s_min > 0.0f) || !(s_max > 0.0f))
        return 1.0f;
    const double worst = std::max<double>(s_max, 1.0 / s_min);
    return static_cast<float>(1.0 - 1.0 / (worst * worst));
}

namespace {

// Singular values of the map from a local triangle to its UV triangle.
std::pair<double, double> singular_values(const local_triangle& q, const vec2d& a, const vec2d& b, const vec2d& c)
{
    // J * [q1 q2] = [b - a, c - a], with [q1 q2] = [[x1, x2], [0, y2]].
    const double du1 = b.x - a.x, dv1 = b.y - a.y, du2 = c.x - a.x, dv2 = c.y - a.y;
    const double j00 = du1 / q.x1, j10 = dv1 / q.x1;
    const double j01 = (du2 - j00 * q.x2) / q.y2, j11 = (dv2 - j10 * q.x2) / q.y2;
    const double e = 0.5 * (j00 + j11), f = 0.5 * (j00 - j11);
    const double g = 0.5 * (j10 + j01), h = 0.5 * (j10 - j01);
    const double qq = std::sqrt(e * e + h * h), rr = std::sqrt(f * f + g * g);
    return {qq + rr, std::abs(qq - rr)};
}

// Whether two segments meet anywhere (touching included).
bool segments_meet(const vec2d& a, const vec2d& b, const vec2d& c, const vec2d& d)
{
    const double o1 = cross2(a, b, c), o2 = cross2(a, b, d), o3 = cross2(c, d, a), o4 = cross2(c, d, b);
    if (((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0)) || ((o3 > 0 && o4 > 0) || (o3 < 0 && o4 < 0)))
        return false;
    if (o1 == 0 && o2 == 0)  // collinear: overlapping extents
        return std::max(std::min(a.x, b.x), std::min(c.x, d.x)) <= std::min(std::max(a.x, b.x), std::max(c.x, d.x)) &&
               std::max(std::min(a.y, b.y), std::min(c.y, d.y)) <= std::min(std::max(a.y, b.y), std::max(c.y, d.y));
    return true;
}

// Whether any two boundary edges that share no vertex meet, found through a uniform grid.
bool boundary_crosses(const std::vector<vec2d>& uv, const std::vector<std::pair<u32, u32>>& edges)
{
    if (edges.size() < 2)
        return false;
    double x0 = std::numeric_limits<double>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const auto& [a, b] : edges)
        for (const u32 v : {a, b})
            x0 = std::min(x0, uv[v].x), x1 = std::max(x1, uv[v].x), y0 = std::min(y0, uv[v].y), y1 = std::max(y1, uv[v].y);
    const int cells = std::clamp(int(std::sqrt(double(edges.size()))), 1, 256);
    const double sx = x1 > x0 ? cells / (x1 - x0) : 0.0, sy = y1 > y0 ? cells / (y1 - y0) : 0.0;
    auto cell = [&](double v, double lo, double scale) { return std::clamp(int((v - lo) * scale), 0, cells - 1); };
    auto span = [&](const std::pair<u32, u32>& e, int& cx0, int& cx1, int& cy0, int& cy1) {
        const vec2d& a = uv[e.first];
        const vec2d& b = uv[e.second];
        cx0 = cell(std::min(a.x, b.x), x0, sx), cx1 = cell(std::max(a.x, b.x), x0, sx);
        cy0 = cell(std::min(a.y, b.y), y0, sy), cy1 = cell(std::max(a.y, b.y), y0, sy);
    };
    // Edges per cell, counted first, then filled.
    std::vector<u32> start(std::size_t(cells) * cells + 1, 0);
    int cx0, cx1, cy0, cy1;
    for (const auto& e : edges) {
        span(e, cx0, cx1, cy0, cy1);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x)
                ++start[std::size_t(y) * cells + x + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<u32> members(start.back());
    std::vector<u32> fill(start.begin(), start.end() - 1);
    for (u32 i = 0; i < edges.size(); ++i) {
        span(edges[i], cx0, cx1, cy0, cy1);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x)
                members[fill[std::size_t(y) * cells + x]++] = i;
    }
    for (std::size_t c = 0; c + 1 < start.size(); ++c)
        for (u32 i = start[c]; i < start[c + 1]; ++i)
            for (u32 j = i + 1; j < start[c + 1]; ++j) {
                const auto& e = edges[members[i]];
                const auto& f = edges[members[j]];
                if (e.first == f.first || e.first == f.second || e.second == f.first || e.second == f.second)
                    continue;
                if (segments_meet(uv[e.first], uv[e.second], uv[f.first], uv[f.second]))
                    return true;
            }
    return false;
}

// Flattens the chart with least-squares conformal maps. Returns false when the solve fails, a
// triangle flips, a triangle's stretch exceeds max_stretch, or the chart overlaps itself. On success chart.uv is scaled so
// that the chart's UV area equals its surface area.
bool flatten(const input_mesh& mesh, const mesh_topology& topo, chart_scratch& scratch, flat_chart& chart,
             double max_stretch)
{
    const u32 stamp = number_local_vertices(mesh, topo, scratch, chart);
    const auto& tris = chart.triangles;
    const std::size_t nv = chart.local_source.size();
    const std::size_t nt = tris.size();

    std::vector<local_triangle> local(nt);
    for (std::size_t i = 0; i < nt; ++i)
        local[i] = local_frame(mesh.position(mesh.corner(tris[i], 0)), mesh.position(mesh.corner(tris[i], 1)),
                               mesh.position(mesh.corner(tris[i], 2)));

    chart.uv.assign(nv, {0.0, 0.0});
    if (nt == 1) {
        chart.uv[chart.corner_local[0]] = {0.0, 0.0};
        chart.uv[chart.corner_local[1]] = {local[0].x1, 0.0};
        chart.uv[chart.corner_local[2]] = {local[0].x2, local[0].y2};
        return true;
    }

    // Pins: the two vertices farthest apart along the wider axis of the chart's projection.
    vec3d axis{0, 0, 0};
    for (u32 t : tris)
        axis = axis + topo.normal[t] * topo.area[t];
    axis = normalized(axis);
    if (dot(axis, axis) == 0.0)
        axis = topo.normal[tris[0]];
    const vec3d helper = std::abs(axis.x) < 0.6 ? vec3d{1, 0, 0} : vec3d{0, 1, 0};
    const vec3d tx = normalized(cross(helper, axis));
    const vec3d ty = cross(axis, tx);
    std::vector<vec2d> projected(nv);
    double min_x = std::numeric_limits<double>::max(), max_x = -min_x, min_y = min_x, max_y = -min_x;
    u32 at_min_x = 0, at_max_x = 0, at_min_y = 0, at_max_y = 0;
    for (u32 v = 0; v < nv; ++v) {
        const vec3d p = mesh.position(chart.local_source[v]);
        projected[v] = {dot(p, tx), dot(p, ty)};
        if (projected[v].x < min_x) min_x = projected[v].x, at_min_x = v;
        if (projected[v].x > max_x) max_x = projected[v].x, at_max_x = v;
        if (projected[v].y < min_y) min_y = projected[v].y, at_min_y = v;
        if (projected[v].y > max_y) max_y = projected[v].y, at_max_y = v;
    }
    u32 pin0 = at_min_x, pin1 = at_max_x;
    if (max_y - min_y > max_x - min_x)
        pin0 = at_min_y, pin1 = at_max_y;
    if (pin0 == pin1)
        return false;

    // A chart that lies in one plane is laid out as it lies: that is the conformal map the solve
    // below finds, and the faces of flat-shaded models, tens of thousands of them, need no solve.
    const bool lies_flat =
        std::all_of(tris.begin(), tris.end(), [&](u32 t) { return dot(topo.normal[t], axis) >= flat_cos; });
    if (lies_flat)
        chart.uv = projected;

    // Unknowns: u and v of every free vertex, side by side.
    std::vector<int> unknown(nv, -1);
    int free_count = 0;
    for (u32 v = 0; v < nv; ++v)
        if (v != pin0 && v != pin1)
            unknown[v] = free_count++;
    chart.uv[pin0] = projected[pin0];
    chart.uv[pin1] = projected[pin1];

    // Per triangle two residuals of the Cauchy-Riemann equations, u_x - v_y and u_y + v_x,
    // weighted by the square root of the area so that their sum of squares is the conformal
    // energy. With a_j, b_j the (weighted) gradient of corner j's hat function they read
    //   r1 = sum_j a_j u_j - b_j v_j,   r2 = sum_j b_j u_j + a_j v_j,
    // and the normal equations gather c1 c1^T + c2 c2^T per triangle (lower half only).
    if (!lies_flat && free_count > 0) {
        std::vector<Eigen::Triplet<double>> entries;
        entries.reserve(nt * 21);
        Eigen::VectorXd rhs = Eigen::VectorXd::Zero(2 * free_count);
        for (std::size_t i = 0; i < nt; ++i) {
            const local_triangle& q = local[i];
            const double xs[3] = {0.0, q.x1, q.x2}, ys[3] = {0.0, 0.0, q.y2};
            const double w = 1.0 / std::sqrt(2.0 * q.x1 * q.y2);  // 1 / (2 sqrt(area))
            int column[6];
            double c1[6], c2[6];
            double pinned1 = 0.0, pinned2 = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double a = (ys[(j + 1) % 3] - ys[(j + 2) % 3]) * w;
                const double b = (xs[(j + 2) % 3] - xs[(j + 1) % 3]) * w;
                const u32 v = chart.corner_local[3 * i + j];
                c1[2 * j] = a, c1[2 * j + 1] = -b;
                c2[2 * j] = b, c2[2 * j + 1] = a;
                if (unknown[v] >= 0) {
                    column[2 * j] = 2 * unknown[v], column[2 * j + 1] = 2 * unknown[v] + 1;
                } else {
                    column[2 * j] = column[2 * j + 1] = -1;
                    pinned1 += a * chart.uv[v].x - b * chart.uv[v].y;
                    pinned2 += b * chart.uv[v].x + a * chart.uv[v].y;
                }
            }
            for (int m = 0; m < 6; ++m) {
                if (column[m] < 0)
                    continue;
                rhs[column[m]] -= c1[m] * pinned1 + c2[m] * pinned2;
                for (int n = 0; n < 6; ++n)
                    if (column[n] >= 0 && column[n] <= column[m])
                        entries.emplace_back(column[m], column[n], c1[m] * c1[n] + c2[m] * c2[n]);
            }
        }
        Eigen::SparseMatrix<double> normal(2 * free_count, 2 * free_count);
        normal.setFromTriplets(entries.begin(), entries.end());
        entries = {};
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> solver(normal);
        if (solver.info() != Eigen::Success)
            return false;
        const Eigen::VectorXd x = solver.solve(rhs);
        if (solver.info() != Eigen::Success || !x.allFinite())
            return false;
        for (u32 v = 0; v < nv; ++v)
            if (unknown[v] >= 0)
                chart.uv[v] = {x[2 * unknown[v]], x[2 * unknown[v] + 1]};
    }

    // Checks: orientation of every triangle, then stretch at the chart's own scale.
    double surface = 0.0, flat = 0.0;
    for (std::size_t i = 0; i < nt; ++i) {
        const vec2d& a = chart.uv[chart.corner_local[3 * i]];
        const vec2d& b = chart.uv[chart.corner_local[3 * i + 1]];
        const vec2d& c = chart.uv[chart.corner_local[3 * i + 2]];
        const double twice = cross2(a, b, c);
        if (!(twice > 0.0))
            return false;
        surface += topo.area[tris[i]];
        flat += 0.5 * twice;
    }
    if (!(flat > 0.0) || !std::isfinite(flat))
        return false;
    const double scale = std::sqrt(surface / flat);
    for (auto& uv : chart.uv)
        uv = {uv.x * scale, uv.y * scale};
    for (std::size_t i = 0; i < nt; ++i) {
        const auto [s_max, s_min] =
            singular_values(local[i], chart.uv[chart.corner_local[3 * i]], chart.uv[chart.corner_local[3 * i + 1]],
                            chart.uv[chart.corner_local[3 * i + 2]]);
        if (triangle_stretch(float(s_max), float(s_min)) > max_stretch)
            return false;
    }

    // No triangle is flipped, so the layout overlaps itself only where its boundary crosses.
    std::vector<std::pair<u32, u32>> boundary;
    for (std::size_t i = 0; i < nt; ++i)
        for (int k = 0; k < 3; ++k) {
            const u32 s = topo.link[3 * std::size_t(tris[i]) + k];
            if (s == none || scratch.stamp[s] != stamp)
                boundary.push_back({chart.corner_local[3 * i + k], chart.corner_local[3 * i + (k + 1) % 3]});
        }
    return !boundary_crosses(chart.uv, boundary);
}

// Cuts a chart that failed to flatten. Its units are its groups, or its triangles when it is a
// single group; they are split at the median along the widest direction of their centroids, and
// each half falls apart into its edge-connected pieces.
std::vector<chart_triangles> split_chart(const input_mesh& mesh, const mesh_topology& topo, const group_set& groups,
                                         chart_scratch& scratch, const chart_triangles& tris)
{
    // Units: the chart's groups, or its triangles when it is a single group.
    std::vector<u32> unit_of(tris.size());
    std::size_t unit_count = 0;
    {
        std::vector<std::pair<u32, u32>> by_group;  // (group, slot)
        for (u32 i = 0; i < tris.size(); ++i)
            by_group.push_back({groups.group_of[tris[i]], i});
        std::sort(by_group.begin(), by_group.end());
        const bool single = by_group.front().first == by_group.back().first;
        for (std::size_t i = 0; i < by_group.size(); ++i) {
            if (single || i == 0 || by_group[i].first != by_group[i - 1].first)
                ++unit_count;
            unit_of[by_group[i].second] = static_cast<u32>(unit_count - 1);
        }
    }
    std::vector<vec3d> centroid(unit_count, {0, 0, 0});
    std::vector<double> weight(unit_count, 0.0);
    for (u32 i = 0; i < tris.size(); ++i) {
        const u32 t = tris[i];
        const vec3d c = (mesh.position(mesh.corner(t, 0)) + mesh.position(mesh.corner(t, 1)) +
                         mesh.position(mesh.corner(t, 2))) *
                        (1.0 / 3.0);
        centroid[unit_of[i]] = centroid[unit_of[i]] + c * topo.area[t];
        weight[unit_of[i]] += topo.area[t];
    }
    vec3d mean{0, 0, 0};
    for (std::size_t u = 0; u < unit_count; ++u) {
        centroid[u] = centroid[u] * (1.0 / weight[u]);
        mean = mean + centroid[u];
    }
    mean = mean * (1.0 / double(unit_count));
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (std::size_t u = 0; u < unit_count; ++u) {
        const Eigen::Vector3d d(centroid[u].x - mean.x, centroid[u].y - mean.y, centroid[u].z - mean.z);
        covariance += d * d.transpose();
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(covariance);
    const Eigen::Vector3d dir = eigen.eigenvectors().col(2);
    std::vector<std::pair<double, u32>> order(unit_count);
    for (std::size_t u = 0; u < unit_count; ++u)
        order[u] = {dir.x() * centroid[u].x + dir.y() * centroid[u].y + dir.z() * centroid[u].z, u32(u)};
    std::sort(order.begin(), order.end());
    std::vector<char> upper(unit_count, 0);
    for (std::size_t i = unit_count / 2; i < unit_count; ++i)
        upper[order[i].second] = 1;

    // Connected pieces of each half.
    const u32 stamp = scratch.next_stamp++;
    for (u32 i = 0; i < tris.size(); ++i) {
        scratch.stamp[tris[i]] = stamp;
        scratch.slot[tris[i]] = i;
    }
    std::vector<char> taken(tris.size(), 0);
    std::vector<chart_triangles> pieces;
    std::vector<u32> stack;
    for (u32 i = 0; i < tris.size(); ++i) {
        if (taken[i])
            continue;
        const char side = upper[unit_of[i]];
        chart_triangles piece;
        taken[i] = 1;
        stack.push_back(i);
        while (!stack.empty()) {
            const u32 j = stack.back();
            stack.pop_back();
            piece.push_back(tris[j]);
            for (int k = 0; k < 3; ++k) {
                const u32 s = topo.link[3 * std::size_t(tris[j]) + k];
                if (s == none || scratch.stamp[s] != stamp)
                    continue;
                const u32 m = scratch.slot[s];
                if (!taken[m] && upper[unit_of[m]] == side) {
                    taken[m] = 1;
                    stack.push_back(m);
                }
            }
        }
        std::sort(piece.begin(), piece.end());
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Smallest-area bounding rectangle of the chart's hull: turns the chart so that rectangle is
// axis-aligned with its corner at the origin, and gives its size.
vec2d fit_rectangle(std::vector<vec2d>& uv)
{
    if (uv.empty())
        return {0.0, 0.0};
    std::vector<vec2d> points = uv;
    std::sort(points.begin(), points.end(), [](const vec2d& a, const vec2d& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    std::vector<vec2d> hull(2 * points.size() + 1);
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross2(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross2(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k > 1 ? k - 1 : k);

    // One side of the smallest rectangle lies on a hull edge. Rotating calipers: for each edge
    // in turn (counter-clockwise), the hull points farthest along it, against it and away from
    // it only move forward.
    double best_area = std::numeric_limits<double>::max();
    double best_c = 1.0, best_s = 0.0;
    const std::size_t m = hull.size();
    std::size_t ahead = 0, behind = 0, across = 0;
    for (std::size_t i = 0; i < m && m >= 3; ++i) {
        const vec2d& a = hull[i];
        const vec2d& b = hull[(i + 1) % m];
        const double dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
        if (!(l > 0.0))
            continue;
        const double c = dx / l, s = dy / l;
        auto along = [&](std::size_t j) { return c * hull[j].x + s * hull[j].y; };
        auto away = [&](std::size_t j) { return -s * hull[j].x + c * hull[j].y; };
        if (i == 0) {
            for (std::size_t j = 1; j < m; ++j) {
                if (along(j) > along(ahead))
                    ahead = j;
                if (along(j) < along(behind))
                    behind = j;
                if (away(j) > away(across))
                    across = j;
            }
        } else {
            for (std::size_t step = 0; step < m && along((ahead + 1) % m) > along(ahead); ++step)
                ahead = (ahead + 1) % m;
            for (std::size_t step = 0; step < m && along((behind + 1) % m) < along(behind); ++step)
                behind = (behind + 1) % m;
            for (std::size_t step = 0; step < m && away((across + 1) % m) > away(across); ++step)
                across = (across + 1) % m;
        }
        const double area = (along(ahead) - along(behind)) * (away(across) - away(i));
        if (area < best_area)
            best_area = area, best_c = c, best_s = s;
    }
    double x0 = std::numeric_limits<double>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    for (vec2d& p : uv) {
        p = {best_c * p.x + best_s * p.y, -best_s * p.x + best_c * p.y};
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (uv.empty())
        return {0.0, 0.0};
    for (vec2d& p : uv)
        p = {p.x - x0, p.y - y0};
    return {x1 - x0, y1 - y0};
}

// Charts are packed by their rectangles, so a large chart that covers little of its rectangle
// (an arc, a ring cut open) wastes texels; such a chart of several polygons is cut again.
// uv: the chart's vertices in some flat layout; area: its triangles' area in that layout.
bool fills_its_box(const group_set& groups, const chart_triangles& tris, std::vector<vec2d> uv, double area)
{
    if (tris.size() < min_split_triangles)
        return true;
    const u32 first_group = groups.group_of[tris.front()];
    if (std::all_of(tris.begin(), tris.end(), [&](u32 t) { return groups.group_of[t] == first_group; }))
        return true;
    const vec2d box = fit_rectangle(uv);
    return area >= min_box_fill * box.x * box.y;
}

// The same test before flattening, on the chart projected along its mean normal, to spare the
// solve of charts that would be cut anyway.
bool projection_fills_its_box(const input_mesh& mesh, const mesh_topology& topo, const group_set& groups,
                              const chart_triangles& tris)
{
    if (tris.size() < min_split_triangles)
        return true;
    vec3d axis{0, 0, 0};
    for (const u32 t : tris)
        axis = axis + topo.normal[t] * topo.area[t];
    axis = normalized(axis);
    if (dot(axis, axis) == 0.0)
        return true;
    const vec3d helper = std::abs(axis.x) < 0.6 ? vec3d{1, 0, 0} : vec3d{0, 1, 0};
    const vec3d tx = normalized(cross(helper, axis));
    const vec3d ty = cross(axis, tx);
    std::vector<vec2d> points;
    points.reserve(3 * tris.size());
    double area = 0.0;
    for (const u32 t : tris) {
        vec2d q[3];
        for (int k = 0; k < 3; ++k) {
            const vec3d p = mesh.position(mesh.corner(t, k));
            q[k] = {dot(p, tx), dot(p, ty)};
            points.push_back(q[k]);
        }
        area += 0.5 * std::abs(cross2(q[0], q[1], q[2]));
    }
    return fills_its_box(groups, tris, std::move(points), area);
}

} // namespace

bool uv_atlas_create(const float* positions, std::size_t vertex_count, const std::uint32_t* indices,
                     std::size_t triangle_count, std::size_t max_chart_count, float max_stretch,
                     std::uint32_t width, std::uint32_t height, float gutter, const std::uint32_t* adjacency,
                     const std::uint32_t* false_edges, std::vector<atlas_vertex>& out_vertices,
                     std::vector<std::uint32_t>& out_indices)
{
    if (!positions || !indices || !adjacency || triangle_count == 0 || vertex_count == 0 || width == 0 ||
        height == 0 || width > 16384 || height > 16384 || !(gutter >= 0.0f) || gutter > 64.0f ||
        !(max_stretch >= 0.0f) || vertex_count >= none || triangle_count >= none / 3)
        return false;
    for (std::size_t i = 0; i < 3 * triangle_count; ++i) {
        if (indices[i] >= vertex_count)
            return false;
        const float* p = positions + 3 * std::size_t(indices[i]);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }

    const input_mesh mesh{positions, vertex_count, indices, triangle_count};
    const mesh_topology topo = analyse(mesh, adjacency);
    const group_set groups = build_groups(mesh, topo, false_edges);

    chart_scratch scratch;
    scratch.stamp.assign(triangle_count, none);
    scratch.slot.assign(triangle_count, 0);
    scratch.corner_root.resize(3 * triangle_count);
    scratch.corner_number.resize(3 * triangle_count);

    // Flatten, cutting what fails, until every chart is flat.
    std::deque<chart_triangles> pending;
    for (auto& c : grow_charts(mesh, topo, groups))
        pending.push_back(std::move(c));
    std::vector<flat_chart> charts;
    while (!pending.empty()) {
        flat_chart chart;
        chart.triangles = std::move(pending.front());
        pending.pop_front();
        if (!projection_fills_its_box(mesh, topo, groups, chart.triangles)) {
            for (auto& piece : split_chart(mesh, topo, groups, scratch, chart.triangles))
                pending.push_back(std::move(piece));
            continue;
        }
        if (flatten(mesh, topo, scratch, chart, max_stretch)) {
            double area = 0.0;
            for (const u32 t : chart.triangles)
                area += topo.area[t];
            if (!fills_its_box(groups, chart.triangles, chart.uv, area)) {
                for (auto& piece : split_chart(mesh, topo, groups, scratch, chart.triangles))
                    pending.push_back(std::move(piece));
                continue;
            }
            charts.push_back(std::move(chart));
            continue;
        }
        if (chart.triangles.size() == 1)
            return false;
        for (auto& piece : split_chart(mesh, topo, groups, scratch, chart.triangles))
            pending.push_back(std::move(piece));
    }

    // Degenerate triangles share one chart of zero size.
    flat_chart spare;
    {
        std::vector<u32> local_of;
        for (std::size_t t = 0; t < triangle_count; ++t) {
            if (!topo.degenerate[t])
                continue;
            if (local_of.empty())
                local_of.assign(vertex_count, none);
            spare.triangles.push_back(static_cast<u32>(t));
            for (int k = 0; k < 3; ++k) {
                const u32 v = mesh.corner(t, k);
                if (local_of[v] == none) {
                    local_of[v] = static_cast<u32>(spare.local_source.size());
                    spare.local_source.push_back(v);
                }
                spare.corner_local.push_back(local_of[v]);
            }
        }
        spare.uv.assign(spare.local_source.size(), {0.0, 0.0});
        if (!spare.triangles.empty())
            charts.push_back(std::move(spare));
    }
    if (max_chart_count != 0 && charts.size() > max_chart_count)
        return false;

    // Pack at the highest density that fits.
    std::vector<chart_extent> size(charts.size());
    for (std::size_t c = 0; c < charts.size(); ++c) {
        const vec2d extent = fit_rectangle(charts[c].uv);
        size[c] = {extent.x, extent.y};
    }
    const std::vector<u32> order = packing_order(size);
    std::vector<chart_placement> placed;
    double density = 0.0;
    if (!pack_atlas(size, order, width, height, gutter, placed, density))
        return false;

    // Output: one vertex per chart vertex, chart after chart; indices in input triangle order.
    std::size_t vertex_total = 0;
    for (const auto& c : charts)
        vertex_total += c.local_source.size();
    if (vertex_total >= none)
        return false;
    std::vector<atlas_vertex> vertices(vertex_total);
    std::vector<u32> result(3 * triangle_count, none);
    u32 base = 0;
    for (std::size_t c = 0; c < charts.size(); ++c) {
        const flat_chart& chart = charts[c];
        const chart_placement& at = placed[c];
        for (std::size_t v = 0; v < chart.local_source.size(); ++v) {
            double x = chart.uv[v].x * density, y = chart.uv[v].y * density;
            if (at.turned)  // a quarter turn keeps the orientation: (x, y) -> (h - y, x)
                std::tie(x, y) = std::pair{size[c].y * density - y, x};
            atlas_vertex& out = vertices[base + v];
            const vec3d p = mesh.position(chart.local_source[v]);
            out.position[0] = float(p.x), out.position[1] = float(p.y), out.position[2] = float(p.z);
            out.uv[0] = float((atlas_border_margin + at.x + 0.5 + x) / double(width));
            out.uv[1] = float((atlas_border_margin + at.y + 0.5 + y) / double(height));
        }
        for (std::size_t i = 0; i < chart.triangles.size(); ++i)
            for (int k = 0; k < 3; ++k)
                result[3 * std::size_t(chart.triangles[i]) + k] = base + chart.corner_local[3 * i + k];
        base += static_cast<u32>(chart.local_source.size());
    }
    out_vertices = std::move(vertices);
    out_indices = std::move(result);
    return true;
}

} // namespace kelvor3
