#include "kelvor3/ostrel/generator_tex.hpp"

#include "kelvor3/ostrel/normalize_overlaps.hpp"
#include "kelvor3/ostrel/resolve_average.hpp"
#include "kelvor3/ostrel/sample_directions.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"

namespace ostrel
{
generator_tex::generator_tex(unsigned w, unsigned h, unsigned requested_samples, const vmath::dsphere& s,
                             unsigned segments, bool hemi)
    : directions(make_directions(segments)),
      done(0),
      count(direction_count(segments)),
      depth(texture_depth_side(w, h)),
      width(w),
      height(h),
      samples(supported_samples(requested_samples, true)),
      sphere(s),
      hemisphere(hemi)
{
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    if (samples > 1)
    {
        accumulation = make_multisample_texture(width, height, samples);
        gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                                   accumulation.name, 0);
        samples = texture_samples(accumulation.name);
    }
    else
    {
        accumulation = make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
        gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, accumulation.name, 0);
    }
    check_framebuffer("AO accumulation buffer");

    // Every texel (every sample) starts at -1, the mark of a texel no triangle covers.
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    const float uncovered[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    gl::glClearBufferfv(GL_COLOR, 0, uncovered);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

generator_tex::~generator_tex()
{
    // Release order: accumulation, framebuffer, depth pass, directions.
    accumulation.reset();
    framebuffer.reset();
}

bool generator_tex::step(const shader_set& shaders, const kelvor3::scene& scene,
                         const std::pair<unsigned, kelvor3::scene_part>& object)
{
    if (done >= count)
        return false;
    shadow_view view;
    if (!render_next_depth(*this, view, shaders, scene))
        return done != count;

    gl::glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    // The first direction (+Z, never skipped) replaces the -1 of every texel it covers.
    if (done > 1)
    {
        gl::glBlendFunc(GL_ONE, GL_ONE);
        gl::glEnable(GL_BLEND);
    }
    gl::glDisable(GL_CULL_FACE); // UV islands of either winding
    gl::glUseProgram(shaders.accumulate_tex);
    gl::glUniformMatrix4fv(shaders.accumulate_tex_mvp, 1, GL_FALSE, view.matrix.data());
    gl::glUniform4fv(shaders.accumulate_tex_mv, 1, &view.rotation.x);
    gl::glUniform3fv(shaders.accumulate_tex_origin, 1, &view.origin.x);
    gl::glUniform3fv(shaders.accumulate_tex_origin_low, 1, &view.low.x);
    gl::glBindVertexArray(object.first);
    kelvor3::draw_part(object.second);
    gl::glBindVertexArray(0);
    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(GL_BLEND);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return done != count;
}

gl::texture generator_tex::take_result(const shader_set& shaders)
{
    if (samples > 1)
        return resolve_average(accumulation, width, height, samples, shaders);
    return std::move(accumulation);
}

gl::texture generator_tex::take_normalized_result(const shader_set& shaders,
                                                  const std::pair<unsigned, kelvor3::scene_part>& object)
{
    if (samples > 1)
        return resolve_normalized(accumulation, width, height, shaders, object.first, object.second);
    return normalize_overlaps(take_result(shaders), width, height, samples, shaders, object.first, object.second);
}
} // namespace ostrel
