#pragma once
// Multisampled AO accumulation to one value per texel.

#include "gl/objects.hpp"

namespace ostrel
{
struct shader_set;

// A new GL_R32F texture of width x height whose texels are the mean of the non-negative samples
// of the multisampled GL_R32F input texel, or -1 when none is. The samples read are those the
// input texture really has; `samples` is the count it was asked to have. The input stays with
// its owner. Needs blending disabled and texture unit 0 active; leaves framebuffer 0 bound and
// the viewport at width x height.
gl::texture resolve_average(const gl::texture& multisampled, unsigned width, unsigned height, unsigned samples,
                            const shader_set& shaders);
} // namespace ostrel
