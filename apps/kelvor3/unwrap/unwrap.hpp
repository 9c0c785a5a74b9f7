#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vmath/vmath.hpp"

namespace kelvor3 {

// Gives a polygon mesh new texture coordinates. positions: one per vertex; corner_vertices: one
// vertex index per corner, polygon after polygon; polygon_sizes: corner count of each polygon
// (their sum must be the corner count). On success uvs holds one UV per atlas vertex,
// uv_indices one entry per corner, and the result is true. On failure (an atlas that cannot be
// made, or inconsistent input) both output lists are left untouched and the result is false.
bool uv_unwrap(const std::vector<vmath::t_vec3>& positions, const std::vector<std::uint32_t>& corner_vertices,
               const std::vector<std::uint32_t>& polygon_sizes, std::vector<std::array<float, 2>>& uvs,
               std::vector<std::uint32_t>& uv_indices);

// Triangulates every polygon by the rules of the object build (triangles as they are, quads along
// one diagonal, larger polygons by ear clipping) and appends three vertex indices per triangle to
// indices. A polygon of n >= 3 corners gives n - 2 triangles, a smaller one none.
// corner_vertices and polygon_sizes as for uv_unwrap; every index must be below positions.size().
void triangulate_polygons(const std::vector<vmath::t_vec3>& positions,
                          const std::vector<std::uint32_t>& corner_vertices,
                          const std::vector<std::uint32_t>& polygon_sizes, std::vector<std::uint32_t>& indices);

// Fills adjacency (resized to indices.size()) with, per triangle edge (a,b), (b,c), (c,a), the
// triangle across it or 0xffffffff. Each directed edge pairs with the first unused reversed
// edge in triangle order, so at an edge of more than two triangles the earlier ones pair first.
void build_adjacency(const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& adjacency);

// Fills false_edges (resized to 3 per triangle of indices) with 0 for a triangle edge that is a
// diagonal inside its polygon and 0xffffffff for an edge of the polygon itself. indices must be
// the triangulation of the same polygons (n - 2 triangles per polygon of n >= 3 corners).
void build_false_edges(const std::vector<std::uint32_t>& corner_vertices,
                       const std::vector<std::uint32_t>& polygon_sizes, const std::vector<std::uint32_t>& indices,
                       std::vector<std::uint32_t>& false_edges);

// Maps every corner to an atlas vertex: the atlas index (from atlas_indices, three per triangle of
// indices) of its vertex's first appearance among its own polygon's triangles. A corner of a polygon
// without triangles takes its vertex's first appearance anywhere, else the spare index
// atlas_vertex_count. uv_indices is resized to the corner count. Returns true when some corner
// took the spare index (the caller then appends one more UV).
bool map_corners(const std::vector<std::uint32_t>& corner_vertices, const std::vector<std::uint32_t>& polygon_sizes,
                 const std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& atlas_indices,
                 std::uint32_t atlas_vertex_count, std::vector<std::uint32_t>& uv_indices);

} // namespace kelvor3
