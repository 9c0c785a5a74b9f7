#pragma once
// Whole bakes of one scene object for the GL tests, and the per-vertex program's reading of a
// packed normal.

#include <vector>

#include "vmath/vmath.hpp"

namespace kelvor3
{
struct scene;
}

namespace test_support
{
// Bakes object index of the scene into a size x size texture over the directions of the
// subdivision level, to the end, and returns its raw sums (rows from v = 0; -1 where no triangle
// covers a texel). Needs the GL context and the bake GL state (set_bake_gl_state).
std::vector<float> bake_texture_values(const kelvor3::scene& scene, unsigned index, unsigned size, unsigned samples,
                                       unsigned segments, bool hemisphere);

// Bakes object index per vertex to the end and returns one raw sum per vertex, in vertex order.
std::vector<float> bake_vertex_values(const kelvor3::scene& scene, unsigned index, unsigned segments,
                                      bool hemisphere);

// The unit normal the per-vertex program unpacks from the w the object build packed.
vmath::t_vec3 unpack_normal(float w);
} // namespace test_support
