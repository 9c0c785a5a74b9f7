#pragma once

// Splitting polygons into triangles as the object build does: the quad rule and ear clipping.
// The build, the unwrap, the export preparation and the DXF writer share it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vmath/vmath.hpp"

namespace kelvor3 {

// Splits the quad with corner positions p and vertex numbers c into two triangles,
// appended to out: along 1-3 when 0-2 is invalid (concave at 1 or 3), along 0-2 when
// 1-3 is invalid, else along the shorter diagonal (0-2 on a tie).
void split_quad(const vmath::t_vec3 p[4], const std::uint32_t c[4], std::vector<std::uint32_t>& out);

// Ear clipping of the polygon whose n corners are the vertex numbers corners[0..n-1]
// (positions indexed by vertex number): clips the convex, unblocked corner with the
// shortest new diagonal first, and appends n - 2 triangles to out. A polygon that passes a
// position more than once (around a hole through a bridge, or with a spike) first drops the
// corners that fold back on a neighbour, and its ears are not blocked by the corners at their
// own corners' positions: its triangles cover it once, holes open. Any n >= 3; a polygon of
// more than 65535 corners becomes a fan around its last corner.
void ear_clip(const std::vector<vmath::t_vec3>& positions, const std::uint32_t* corners, std::size_t n,
              std::vector<std::uint32_t>& out);

}  // namespace kelvor3
