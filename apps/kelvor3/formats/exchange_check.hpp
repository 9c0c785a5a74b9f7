#pragma once

// The one check a record passes before the scene builds an object from it, whichever reader
// produced it, so that no malformed record can make the build read out of bounds.

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Tests the record's index rule: name not null; positions present when there are corners;
// every attribute with a non-zero count has its array and, when there are corners, an index
// list of corner_count entries each below the count; the polygons' vertex counts (in 64 bits)
// add up to corner_count. An attribute with count 0 counts as absent whatever its pointers
// hold, as consumers only read attributes whose count is non-zero.
// Returns null when the record is sound, else a static text naming the first broken rule.
const char* find_exchange_mesh_fault(const exchange_mesh& mesh);

// True for a polygon of three or more corners: a face. Points and lines are no faces: the
// scene builds nothing from them and no writer writes them.
inline bool is_face(const exchange_polygon& polygon) { return polygon.vertex_count >= 3; }

// True when the record holds at least one face; a record of points or lines is no object.
bool has_face(const exchange_mesh& mesh);

} // namespace kelvor3
