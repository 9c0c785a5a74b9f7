#pragma once
// Textures, framebuffers and sample counts shared by the generator's passes.

#include "gl/objects.hpp"

namespace ostrel
{
// A new GL_TEXTURE_2D of width x height texels without data: GL_NEAREST filters, GL_CLAMP_TO_EDGE
// in S and T. internal_format/format/type as for glTexImage2D (GL_R32F/GL_RED/GL_FLOAT for AO).
gl::texture make_texture(unsigned width, unsigned height, unsigned internal_format, unsigned format,
                         unsigned type);

// A new GL_TEXTURE_2D_MULTISAMPLE of GL_R32F, width x height, `samples` samples, fixed sample
// locations. samples must be one the driver supports (see supported_samples).
gl::texture make_multisample_texture(unsigned width, unsigned height, unsigned samples);

// The requested sample count, lowered to GL_MAX_COLOR_TEXTURE_SAMPLES when the driver offers
// fewer (and to 1 for 0). When warn is set, a lowered count is written to the log as a warning.
unsigned supported_samples(unsigned requested, bool warn);

// The number of samples of a GL_TEXTURE_2D_MULTISAMPLE texture as the driver made it (it may
// round a request up). Binds the texture to GL_TEXTURE_2D_MULTISAMPLE of the active unit.
unsigned texture_samples(unsigned multisample_texture);

// Checks the framebuffer bound to GL_FRAMEBUFFER, then binds framebuffer 0. Throws
// std::runtime_error "<what> creation failed, status: <status name>" when it is incomplete.
void check_framebuffer(const char* what);
} // namespace ostrel
