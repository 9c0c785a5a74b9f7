#pragma once
// Fills the gutters of a baked AO texture: each pass gives every empty texel (negative, -1) the
// mean of its nearest ring of covered neighbours within 3 texels, so n passes fill gutters up to
// 3 * n texels wide. Covered texels (0 or more, fully occluded 0 included) never change. A pass
// that leaves as many empty texels as before changed nothing, and neither would any pass after
// it: the flood ends there (or before its first pass when no texel is empty), with the texels
// all its passes would give.

#include <cstddef>

#include "gl/objects.hpp"

namespace ostrel
{
struct shader_set;

struct edge_flood
{
    gl::framebuffer framebuffer;
    gl::texture textures[2]; // [0] new, [1] the input; passes alternate between them
    unsigned width = 0;
    unsigned height = 0;
    unsigned done = 0;   // passes run so far
    unsigned passes = 0; // passes wanted
    std::size_t empty = 0; // empty texels before the last pass
    bool settled = false;  // no further pass would change a texel

    // ao: a GL_R32F texture of width x height (moved in). Leaves framebuffer 0 bound.
    edge_flood(gl::texture&& ao, unsigned width, unsigned height, unsigned passes);

    edge_flood(edge_flood&&) noexcept = default;
    edge_flood& operator=(edge_flood&&) noexcept = default;
    ~edge_flood();

    // Runs one pass; true while passes remain. Returns false without drawing when every pass is
    // done (or passes is 0) or the flood has settled. Needs blending disabled and texture unit 0
    // active; leaves framebuffer 0 bound, culling enabled and the viewport at width x height.
    bool step(const shader_set& shaders);

    // Moves out the texture the last pass wrote (the input when no pass ran).
    gl::texture take_result();
};
} // namespace ostrel
