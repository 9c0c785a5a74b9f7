#include "kelvor3/ostrel/normalize_overlaps.hpp"

#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/scene.hpp"

namespace ostrel
{
namespace
{
// Counts into a new texture, attached at colour 0 of the bound framebuffer, how many of the
// object's triangles cover each texel (multisampled: each sample): k / 255 each. Leaves blending
// enabled with GL_ONE, GL_ONE, culling disabled and the object's vertex array bound.
gl::texture count_overlaps(unsigned width, unsigned height, unsigned samples, const shader_set& shaders,
                           unsigned vertex_array, const kelvor3::scene_part& part)
{
    gl::texture count = samples > 1 ? make_multisample_texture(width, height, samples)
                                    : make_texture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, count.name, 0);
    gl::glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl::glClearBufferfv(GL_COLOR, 0, zero);

    gl::glEnable(GL_BLEND);
    gl::glDisable(GL_CULL_FACE);
    gl::glUseProgram(shaders.overlap_mask);
    gl::glBlendFunc(GL_ONE, GL_ONE);
    gl::glBindVertexArray(vertex_array);
    kelvor3::draw_part(part);
    return count;
}
} // namespace

gl::texture normalize_overlaps(gl::texture ao, unsigned width, unsigned height, unsigned requested_samples,
                               const shader_set& shaders, unsigned vertex_array, const kelvor3::scene_part& part)
{
    const unsigned samples = supported_samples(requested_samples, false);
    gl::framebuffer framebuffer;
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    // Count: every triangle covering a texel (or sample) adds 1/255.
    gl::texture count = count_overlaps(width, height, samples, shaders, vertex_array, part);

    if (samples > 1)
    {
        // A texel's count is the largest count among its samples, as the texture really has them.
        gl::glDisable(GL_BLEND);
        gl::texture single = make_texture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, single.name, 0);
        gl::glUseProgram(shaders.resolve_max);
        gl::glUniform1i(shaders.resolve_max_samples, static_cast<GLint>(texture_samples(count.name)));
        gl::glBindVertexArray(shaders.quad_vertex_array);
        gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, count.name);
        gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        count = std::move(single);
        gl::glEnable(GL_BLEND);
    }

    // Divide: the stored AO becomes AO * 1 / max(1, 255 * count).
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ao.name, 0);
    gl::glBindTexture(GL_TEXTURE_2D, count.name);
    gl::glUseProgram(shaders.overlap_normalize);
    gl::glBlendFunc(GL_DST_COLOR, GL_ZERO);
    gl::glBindVertexArray(shaders.quad_vertex_array);
    gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::glBindVertexArray(0);

    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(GL_BLEND);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ao;
}

gl::texture resolve_normalized(const gl::texture& multisampled, unsigned width, unsigned height,
                               const shader_set& shaders, unsigned vertex_array, const kelvor3::scene_part& part)
{
    // The count has the accumulation's samples, at the same fixed locations.
    const unsigned samples = texture_samples(multisampled.name);
    gl::framebuffer framebuffer;
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    const gl::texture count = count_overlaps(width, height, samples, shaders, vertex_array, part);

    gl::glDisable(GL_BLEND);
    gl::texture result = make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, result.name, 0);
    // The averaging resolve with the count on unit 1 divides each sample by its own count.
    gl::glUseProgram(shaders.resolve_average);
    gl::glUniform1i(shaders.resolve_average_samples, static_cast<GLint>(samples));
    gl::glBindVertexArray(shaders.quad_vertex_array);
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, count.name);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisampled.name);
    gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::glBindVertexArray(0);
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    gl::glActiveTexture(GL_TEXTURE0);

    gl::glEnable(GL_CULL_FACE);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}
} // namespace ostrel
