#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvor3 {

// One vertex of a generated atlas: the object-space position of the input vertex it copies,
// then its texture coordinate in the unit square (20 bytes).
struct atlas_vertex {
    float position[3];
    float uv[2];
};

// Cuts a triangle mesh into charts, flattens each chart and packs the charts into one
// width x height texture with at least `gutter` empty texels between any two charts.
// positions: 3 floats per vertex; indices: 3 per triangle, each below vertex_count.
// adjacency: 3 per triangle, the triangle across edge k ((a,b), (b,c), (c,a)) or 0xffffffff.
// false_edges: 3 per triangle, 0 for an edge inside a polygon (kept inside one chart), 0xffffffff
// otherwise; may be null (every edge a polygon edge).
// max_chart_count: 0 for no limit, else more charts fail; max_stretch: 0 (none) to 1 (any), in
// the measure of triangle_stretch; gutter: empty texels between charts, narrowed (down to none)
// only where the charts do not fit with it even as points (very many small charts).
// On success out_vertices holds one vertex per chart corner and out_indices three entries per
// input triangle, in input order, and the result is true. False (outputs untouched) for invalid
// input, a referenced position that is not finite, or charts that do not fit the texture even as
// points without a gutter.
bool uv_atlas_create(const float* positions, std::size_t vertex_count, const std::uint32_t* indices,
                     std::size_t triangle_count, std::size_t max_chart_count, float max_stretch,
                     std::uint32_t width, std::uint32_t height, float gutter,
                     const std::uint32_t* adjacency, const std::uint32_t* false_edges,
                     std::vector<atlas_vertex>& out_vertices, std::vector<std::uint32_t>& out_indices);

// Stretch of a triangle whose map into its chart (scaled to the chart's mean density) has the
// singular values s_max >= s_min: 1 - 1 / w^2 with w = max(s_max, 1 / s_min). 0 for an isometry.
float triangle_stretch(float s_max, float s_min);

} // namespace kelvor3
