/*
 * Gives a polygon mesh texture coordinates by triangulating it, handing the triangles to
 * uv_atlas_create, and mapping each polygon corner back to one atlas vertex. uv_unwrap first
 * checks the corner lists, then builds three inputs from the same triangulation: packed float
 * positions, per-edge adjacency and per-edge diagonal flags. triangulate_polygons,
 * build_false_edges and map_corners walk the polygons in the same order. Each advances a corner
 * cursor by n and a triangle cursor by n - 2, so they line up only if the triangulation gives n -
 * 2 triangles per polygon of n >= 3 corners. The outputs are assigned only after every step has
 * succeeded.
 */
#include "kelvor3/unwrap/unwrap.hpp"

#include <algorithm>
#include <tuple>

#include "kelvor3/mesh/polygon_split.hpp"
#include "kelvor3/unwrap/uv_atlas.hpp"

namespace kelvor3 {

namespace {

using u32 = std::uint32_t;
// Used for "no triangle across this edge" in adjacency, "edge of the polygon itself" in
// false_edges, and "vertex in no triangle" in map_corners.
constexpr u32 none = 0xffffffffu;

// Atlas settings of the unwrap: no chart limit, stretch up to 0.8, a 512 x 512 texture and
// three texels between charts.
constexpr std::size_t atlas_max_charts = 0;
constexpr float atlas_max_stretch = 0.8f;
constexpr u32 atlas_size = 512;
constexpr float atlas_gutter = 3.0f;

// Guards the unsigned subtraction: a 5-corner polygon gives 3 triangles, and a 2-corner polygon
// gives 0 rather than wrapping around.
std::size_t triangle_count_of(u32 corners) { return corners >= 3 ? corners - 2 : 0; }

// True when v directly follows the first occurrence of u in the polygon's corner list,
// wrapping from the last corner to the first.
bool is_polygon_edge(const u32* corners, std::size_t n, u32 u, u32 v)
{
    for (std::size_t i = 0; i < n; ++i)
        if (corners[i] == u)
            return corners[(i + 1) % n] == v;
    return false;
}

} // namespace

void triangulate_polygons(const std::vector<vmath::t_vec3>& positions, const std::vector<u32>& corner_vertices,
                          const std::vector<u32>& polygon_sizes, std::vector<u32>& indices)
{
    // Polygons of fewer than three corners add no triangles but still move the cursor past their n
    // corners.
    std::size_t cursor = 0;
    for (const u32 n : polygon_sizes) {
        const u32* c = corner_vertices.data() + cursor;
        if (n == 3) {
            indices.insert(indices.end(), c, c + 3);
        } else if (n == 4) {
            const vmath::t_vec3 p[4] = {positions[c[0]], positions[c[1]], positions[c[2]], positions[c[3]]};
            split_quad(p, c, indices);
        } else if (n >= 5) {
            ear_clip(positions, c, n, indices);
        }
        cursor += n;
    }
}

void build_adjacency(const std::vector<u32>& indices, std::vector<u32>& adjacency)
{
    // Rounds down to whole triangles: 10 indices give 9 edges, and the trailing index is ignored.
    const std::size_t edge_count = indices.size() / 3 * 3;
    // Every directed edge under its (start, end) key, in triangle and edge order. Lookups take
    // the first entry of a key that is left, so each key only needs a cursor into its run.
    std::vector<std::tuple<u32, u32, u32>> entries(edge_count);  // (start, end, edge number)
    for (std::size_t e = 0; e < edge_count; ++e) {
        const std::size_t t = e / 3, k = e % 3;
        entries[e] = {indices[3 * t + k], indices[3 * t + (k + 1) % 3], static_cast<u32>(e)};
    }
    // Tuples sort by start, then end, then edge number, so the edges sharing a key form one run in
    // triangle order.
    std::sort(entries.begin(), entries.end());
    std::vector<u32> cursor(edge_count);  // at a key's first entry: its first unused entry
    for (std::size_t i = 0; i < edge_count; ++i)
        cursor[i] = static_cast<u32>(i);

    adjacency.assign(edge_count, none);
    for (std::size_t e = 0; e < edge_count; ++e) {
        const std::size_t t = e / 3, k = e % 3;
        const u32 a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
        // With edge number 0 this lands on the first entry of the reversed key (b, a), the run's
        // head, where that key's cursor is kept.
        const auto found = std::lower_bound(entries.begin(), entries.end(), std::tuple<u32, u32, u32>{b, a, 0});
        if (found == entries.end() || std::get<0>(*found) != b || std::get<1>(*found) != a)
            continue;
        const std::size_t run = std::size_t(found - entries.begin());
        const u32 next = cursor[run];
        // Once every reversed edge of the run is used, the cursor points past the run, and this
        // key check makes later edges stay unpaired. Example: three triangles with edge (a, b) and
        // one with (b, a), so only the first (a, b) gets a neighbour.
        if (next >= edge_count || std::get<0>(entries[next]) != b || std::get<1>(entries[next]) != a)
            continue;
        // Entries hold edge numbers, so dividing by 3 gives the neighbouring triangle.
        adjacency[e] = std::get<2>(entries[next]) / 3;
        cursor[run] = next + 1;
    }
}

void build_false_edges(const std::vector<u32>& corner_vertices, const std::vector<u32>& polygon_sizes,
                       const std::vector<u32>& indices, std::vector<u32>& false_edges)
{
    // Edges of 3-corner polygons and any triangles past the last polygon keep none, so they count
    // as real polygon edges.
    false_edges.assign(indices.size() / 3 * 3, none);
    std::size_t cursor = 0, triangle = 0;
    for (const u32 n : polygon_sizes) {
        const u32* c = corner_vertices.data() + cursor;
        const std::size_t count = triangle_count_of(n);
        if (n > 3)
            for (std::size_t t = triangle; t < triangle + count && 3 * t + 2 < indices.size(); ++t)
                for (int k = 0; k < 3; ++k) {
                    const u32 u = indices[3 * t + k], v = indices[3 * t + (k + 1) % 3];
                    // Example: the quad 0,1,2,3 split into (0,1,2) and (0,2,3). Edge 2->0 of the
                    // first triangle is a diagonal, because 3 follows 2 in the quad, so it gets 0.
                    // Edge 0->1 follows the quad and stays none.
                    false_edges[3 * t + k] = is_polygon_edge(c, n, u, v) ? none : 0;
                }
        triangle += count;
        cursor += n;
    }
}

bool map_corners(const std::vector<u32>& corner_vertices, const std::vector<u32>& polygon_sizes,
                 const std::vector<u32>& indices, const std::vector<u32>& atlas_indices, u32 atlas_vertex_count,
                 std::vector<u32>& uv_indices)
{
    // Every corner starts on the spare index, the value used when no triangle holds its vertex.
    uv_indices.assign(corner_vertices.size(), atlas_vertex_count);
    const std::size_t searched = std::min(indices.size(), atlas_indices.size());
    bool spare = false;
    std::vector<u32> first_anywhere;  // per vertex, built only when a corner needs it
    std::size_t cursor = 0, p = 0;
    for (const u32 n : polygon_sizes) {
        // [p, end) covers the polygon's own triangles. It is clipped to the shorter index list so
        // an atlas_indices shorter than indices is never read past its end.
        const std::size_t end = std::min(p + 3 * triangle_count_of(n), searched);
        for (std::size_t i = cursor; i < cursor + n && i < corner_vertices.size(); ++i) {
            const u32 v = corner_vertices[i];
            std::size_t j = p;
            while (j < end && indices[j] != v)
                ++j;
            if (j < end) {
                uv_indices[i] = atlas_indices[j];
                continue;
            }
            // A polygon without triangles: its vertex's first appearance in any triangle.
            if (first_anywhere.empty()) {
                u32 top = 0;
                for (const u32 c : corner_vertices)
                    top = std::max(top, c);
                // Built once, sized by the highest vertex any corner names. Triangle vertices
                // above that are skipped, since no corner asks for them.
                first_anywhere.assign(std::size_t(top) + 1, none);
                // Walks backwards so earlier entries overwrite later ones, leaving each vertex's
                // first appearance.
                for (std::size_t k = searched; k-- > 0;)
                    if (indices[k] <= top)
                        first_anywhere[indices[k]] = atlas_indices[k];
            }
            if (first_anywhere[v] != none) {
                uv_indices[i] = first_anywhere[v];
            } else {
                uv_indices[i] = atlas_vertex_count;
                spare = true;
            }
        }
        cursor += n;
        p += 3 * triangle_count_of(n);
    }
    return spare;
}

bool uv_unwrap(const std::vector<vmath::t_vec3>& positions, const std::vector<u32>& corner_vertices,
               const std::vector<u32>& polygon_sizes, std::vector<std::array<float, 2>>& uvs,
               std::vector<u32>& uv_indices)
{
    // The corner lists must agree with the polygons and name existing vertices.
    std::size_t corner_total = 0;
    for (const u32 n : polygon_sizes)
        corner_total += n;
    if (corner_total != corner_vertices.size())
        return false;
    for (const u32 v : corner_vertices)
        if (v >= positions.size())
            return false;

    std::vector<u32> indices;
    indices.reserve(4 * polygon_sizes.size());
    triangulate_polygons(positions, corner_vertices, polygon_sizes, indices);

    // uv_atlas_create reads positions as one float pointer, three consecutive values (x, y, z) per
    // vertex.
    std::vector<float> points(3 * positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        points[3 * i] = positions[i].x;
        points[3 * i + 1] = positions[i].y;
        points[3 * i + 2] = positions[i].z;
    }
    std::vector<u32> adjacency, false_edges;
    build_adjacency(indices, adjacency);
    build_false_edges(corner_vertices, polygon_sizes, indices, false_edges);

    std::vector<atlas_vertex> atlas;
    std::vector<u32> atlas_indices;
    if (!uv_atlas_create(points.data(), positions.size(), indices.data(), indices.size() / 3, atlas_max_charts,
                         atlas_max_stretch, atlas_size, atlas_size, atlas_gutter, adjacency.data(),
                         false_edges.data(), atlas, atlas_indices))
        return false;

    std::vector<u32> new_indices;
    const bool spare = map_corners(corner_vertices, polygon_sizes, indices, atlas_indices,
                                   static_cast<u32>(atlas.size()), new_indices);
    // When some corner took the spare index atlas.size(), one extra UV at (0, 0) is appended so
    // that index exists.
    std::vector<std::array<float, 2>> new_uvs(atlas.size() + (spare ? 1 : 0), std::array<float, 2>{0.0f, 0.0f});
    for (std::size_t i = 0; i < atlas.size(); ++i)
        new_uvs[i] = {atlas[i].uv[0], atlas[i].uv[1]};
    // The outputs are replaced only here, so every earlier return false leaves the caller's uvs
    // and uv_indices unchanged.
    uvs = std::move(new_uvs);
    uv_indices = std::move(new_indices);
    return true;
}

} // namespace kelvor3
