#pragma once
// Sample directions of a bake: the vertices of an icosahedron whose edges and faces are subdivided
// along great circles, spread evenly over the unit sphere.

#include <array>
#include <cstdint>
#include <memory>

#include "vmath/vmath.hpp"

namespace ostrel
{
// The 12 unit vertices of the icosahedron: 0 is +Z, 1..5 the upper ring (azimuths 0, 72, .. 288),
// 6..10 the lower ring (azimuths 72, 144, .. 360), 11 is -Z.
extern const std::array<vmath::t_vec3, 12> icosahedron;

// Largest subdivision level whose direction count fits in 32 bits.
inline constexpr unsigned max_segments = 20724;

// Number of directions of subdivision level s: 10 * s * s + 2.
// Throws std::runtime_error when s is 0 or above max_segments.
uint32_t direction_count(unsigned segments);

// Writes the n - 1 points that cut the great-circle arc from array[a] to array[b] into n equal
// parts into array[next] onward, in order from a towards b. array[a] and array[b] must be unit
// vectors, neither equal nor opposite. Returns next + n - 1 (next itself when n is 0 or 1).
unsigned arc_points(unsigned a, unsigned b, unsigned next, unsigned n, vmath::t_vec3* array);

// Writes all 10 * s * s + 2 directions of subdivision level s into out, which must have room for
// them; s must be at least 1. out[0] is +Z and out[11] is -Z.
void geodesic_directions(unsigned segments, vmath::t_vec3* out);

// All 10 * s * s + 2 directions of subdivision level s in a new array, as geodesic_directions
// writes them. Throws std::runtime_error when s is 0 or above max_segments.
std::unique_ptr<vmath::t_vec3[]> make_directions(unsigned segments);
} // namespace ostrel
