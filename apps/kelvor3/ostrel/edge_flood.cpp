#include "kelvor3/ostrel/edge_flood.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"

namespace ostrel
{
edge_flood::edge_flood(gl::texture&& ao, unsigned w, unsigned h, unsigned wanted)
    : width(w), height(h), done(0), passes(wanted)
{
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    textures[0] = make_texture(width, height, GL_R32F, GL_RED, GL_FLOAT);
    textures[1] = std::move(ao);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0].name, 0);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[1].name, 0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

edge_flood::~edge_flood()
{
    textures[0].reset();
    textures[1].reset();
}

namespace
{
// The empty texels (not 0 or more, as the flood tests them) of a width x height GL_R32F texture.
std::size_t empty_texels(const gl::texture& texture, unsigned width, unsigned height)
{
    std::vector<float> texels(std::size_t(width) * height);
    gl::glBindTexture(GL_TEXTURE_2D, texture.name);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, texels.data());
    return static_cast<std::size_t>(std::count_if(texels.begin(), texels.end(), [](float t) { return !(t >= 0.0f); }));
}
} // namespace

bool edge_flood::step(const shader_set& shaders)
{
    if (done >= passes || settled)
        return false;
    // Empty texels only ever fill, so an unchanged count means an unchanged texture.
    const std::size_t now_empty = empty_texels(textures[(~done) & 1], width, height);
    if (now_empty == 0 || (done > 0 && now_empty == empty))
    {
        settled = true;
        return false;
    }
    empty = now_empty;
    gl::glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glUseProgram(shaders.edge_flood);
    gl::glBindVertexArray(shaders.quad_vertex_array);
    ++done;
    gl::glDisable(GL_CULL_FACE);
    // Pass 1 reads the input (textures[1]) and writes textures[0], pass 2 the other way, ...
    gl::glBindTexture(GL_TEXTURE_2D, textures[done & 1].name);
    gl::glDrawBuffer(GL_COLOR_ATTACHMENT0 + ((~done) & 1));
    gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::glEnable(GL_CULL_FACE);
    gl::glBindVertexArray(0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return done != passes;
}

gl::texture edge_flood::take_result() { return std::move(textures[(~done) & 1]); }
} // namespace ostrel
