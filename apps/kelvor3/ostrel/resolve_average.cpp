#include "kelvor3/ostrel/resolve_average.hpp"

#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"

namespace ostrel
{
gl::texture resolve_average(const gl::texture& multisampled, unsigned width, unsigned height, unsigned,
                            const shader_set& shaders)
{
    const unsigned samples = texture_samples(multisampled.name);
    gl::framebuffer framebuffer;
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::texture result = make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, result.name, 0);

    gl::glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl::glUseProgram(shaders.resolve_average);
    gl::glUniform1i(shaders.resolve_average_samples, static_cast<GLint>(samples));
    gl::glBindVertexArray(shaders.quad_vertex_array);
    // No overlap count: the program divides each sample by 1.
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisampled.name);
    gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::glBindVertexArray(0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}
} // namespace ostrel
