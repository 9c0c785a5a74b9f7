#pragma once
// Division of every AO texel by the number of the object's triangles that cover it in UV space,
// so that UV islands laid over each other (mirrored or repeated parts) do not add up.

#include "gl/objects.hpp"

namespace kelvor3
{
struct scene_part;
}

namespace ostrel
{
struct shader_set;

// ao: the object's single-sample GL_R32F AO texture of width x height (moved in, changed in place,
// returned). samples: the count the AO was accumulated with; above 1 the coverage is counted with
// the same multisampling (lowered like the accumulation's to what the driver supports). The object
// is drawn from its vertex array and the draw range of part. Texels covered 0 or 1 times keep their
// value (-1 stays -1). Needs texture unit 0 active; leaves framebuffer 0 bound, blending disabled,
// culling enabled and the viewport at width x height.
gl::texture normalize_overlaps(gl::texture ao, unsigned width, unsigned height, unsigned samples,
                               const shader_set& shaders, unsigned vertex_array, const kelvor3::scene_part& part);

// The object's multisampled GL_R32F accumulation (width x height, left with its owner) resolved
// into a new single-sample GL_R32F texture: each covered sample divided by the number of the
// object's triangles covering that sample, then the mean of the covered samples, or -1 when none
// is. Texels on the border of overlapping islands, whose samples have different counts, thus read
// like their neighbours. Needs texture unit 0 active; leaves framebuffer 0 bound, blending
// disabled, culling enabled and the viewport at width x height.
gl::texture resolve_normalized(const gl::texture& multisampled, unsigned width, unsigned height,
                               const shader_set& shaders, unsigned vertex_array, const kelvor3::scene_part& part);
} // namespace ostrel
