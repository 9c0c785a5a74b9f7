#pragma once
// Per-vertex AO bake of one object: the vertices (world position, packed normal) lie one per texel
// in a grid texture; per sample direction the scene's depth is drawn, then one quad over the grid
// adds each vertex's exposure.

#include <memory>

#include "gl/objects.hpp"
#include "kelvor3/ostrel/depth_pass.hpp"
#include "kelvor3/scene/vertex_grid.hpp"
#include "vmath/vmath.hpp"

namespace kelvor3
{
struct scene;
}

namespace ostrel
{
struct shader_set;

struct generator_vert
{
    std::unique_ptr<vmath::t_vec3[]> directions;
    unsigned done = 0;  // directions handled, skipped ones included
    unsigned count = 0; // 10 * segments * segments + 2
    kelvor3::vertex_grid grid{};
    depth_pass depth;        // max(512, 2 * grid width) texels square
    gl::texture vertex_map;  // GL_RGBA32F grid: texel i = input vertex i, (0, 0, 0, 0) past the count
    gl::framebuffer framebuffer;
    gl::texture accumulation; // GL_R32F grid; the first direction writes every texel
    vmath::dsphere sphere{}; // the object's bake_sphere
    bool hemisphere = false;

    // vertices: the object's generator input, count entries (copied, not kept). segments: the
    // subdivision level (1..20724). Throws std::runtime_error for an invalid level or an incomplete
    // framebuffer ("AO accumulation buffer creation failed, status: ..."); what was made is released.
    generator_vert(const vmath::t_vec4* vertices, unsigned count, const vmath::dsphere& sphere, unsigned segments,
                   bool hemisphere);

    generator_vert(generator_vert&&) noexcept = default;
    generator_vert& operator=(generator_vert&&) noexcept = default;
    ~generator_vert();

    // Handles the next direction; true while directions remain. Needs depth testing (GL_LESS) with
    // depth writes and texture unit 0 active, and blending disabled before the first step. Leaves
    // framebuffer 0 bound, blending disabled, culling enabled, unit 0 active with the depth texture,
    // the vertex map on unit 1 and the viewport at the grid size. Returns false without drawing
    // when every direction is done.
    bool step(const shader_set& shaders, const kelvor3::scene& scene);

    // Moves the accumulation texture out: texel i holds vertex i's sum.
    gl::texture take_result();
};
} // namespace ostrel
