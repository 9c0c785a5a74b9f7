#pragma once
// Texture-space AO bake of one object: per sample direction, the scene's depth from that
// direction, then the object rasterised in UV space adding each texel's exposure.

#include <cstdint>
#include <memory>
#include <utility>

#include "gl/objects.hpp"
#include "kelvor3/ostrel/depth_pass.hpp"
#include "vmath/vmath.hpp"

namespace kelvor3
{
struct scene;
struct scene_part;
} // namespace kelvor3

namespace ostrel
{
struct shader_set;

struct generator_tex
{
    std::unique_ptr<vmath::t_vec3[]> directions;
    unsigned done = 0;  // directions handled, skipped ones included
    unsigned count = 0; // 10 * segments * segments + 2
    depth_pass depth;   // max(512, width, height) texels square
    gl::framebuffer framebuffer;
    gl::texture accumulation; // GL_R32F; multisampled when samples > 1; -1 where never covered
    unsigned width = 0;
    unsigned height = 0;
    unsigned samples = 1; // as made: a request above the driver's limit is lowered (with a warning)
    vmath::dsphere sphere{};
    bool hemisphere = false; // directions with z < 0 are counted but not drawn

    // width x height texels (128..4096), samples 1, 2, 4 or 8, sphere the object's bake_sphere,
    // segments the subdivision level (1..20724). Throws std::runtime_error for an invalid level or an
    // incomplete framebuffer ("AO accumulation buffer creation failed, status: ..."); what was made
    // is released.
    generator_tex(unsigned width, unsigned height, unsigned samples, const vmath::dsphere& sphere,
                  unsigned segments, bool hemisphere);

    generator_tex(generator_tex&&) noexcept = default;
    generator_tex& operator=(generator_tex&&) noexcept = default;
    ~generator_tex();

    // Handles the next direction; true while directions remain. Needs depth testing (GL_LESS) with
    // depth writes and texture unit 0 active, and blending disabled before the first step. Leaves
    // framebuffer 0 bound, blending disabled, culling enabled, the viewport width x height and the
    // direction's depth texture on unit 0. object must be the one the sphere came from. Returns
    // false without drawing when every direction is done.
    bool step(const shader_set& shaders, const kelvor3::scene& scene,
              const std::pair<unsigned, kelvor3::scene_part>& object);

    // The accumulated sums as a single-sample GL_R32F texture of width x height: the accumulation
    // texture itself (the generator then holds 0) or, when multisampled, a new averaged texture.
    gl::texture take_result(const shader_set& shaders);

    // The result with each texel divided by the number of the object's triangles covering it
    // (overlapping UV islands do not add up), for the same object as the steps. Single-sample:
    // take_result, then normalize_overlaps. Multisampled: each sample is divided by its own count
    // before the samples are averaged (resolve_normalized). Called once, after the last step.
    gl::texture take_normalized_result(const shader_set& shaders,
                                       const std::pair<unsigned, kelvor3::scene_part>& object);
};
} // namespace ostrel
