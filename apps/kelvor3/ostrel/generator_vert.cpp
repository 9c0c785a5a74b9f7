#include "kelvor3/ostrel/generator_vert.hpp"

#include <cstring>
#include <vector>

#include "kelvor3/ostrel/sample_directions.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"

namespace ostrel
{
generator_vert::generator_vert(const vmath::t_vec4* vertices, unsigned vertex_count, const vmath::dsphere& s,
                               unsigned segments, bool hemi)
    : directions(make_directions(segments)),
      done(0),
      count(direction_count(segments)),
      grid(kelvor3::vertex_grid_size(vertex_count)),
      depth(vertex_depth_side(grid.width)),
      sphere(s),
      hemisphere(hemi)
{
    {
        std::vector<vmath::t_vec4> texels(size_t(grid.width) * grid.height, vmath::t_vec4{0, 0, 0, 0});
        if (vertex_count)
            std::memcpy(texels.data(), vertices, sizeof(vmath::t_vec4) * vertex_count);
        vertex_map = make_texture(grid.width, grid.height, GL_RGBA32F, GL_RGBA, GL_FLOAT);
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(grid.width),
                            static_cast<GLsizei>(grid.height), GL_RGBA, GL_FLOAT, texels.data());
    }

    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    accumulation = make_texture(grid.width, grid.height, GL_R32F, GL_RED, GL_FLOAT);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, accumulation.name, 0);
    check_framebuffer("AO accumulation buffer");
}

generator_vert::~generator_vert()
{
    // Release order: accumulation, framebuffer, vertex map, depth pass, directions.
    accumulation.reset();
    framebuffer.reset();
    vertex_map.reset();
}

bool generator_vert::step(const shader_set& shaders, const kelvor3::scene& scene)
{
    if (done >= count)
        return false;
    shadow_view view;
    if (!render_next_depth(*this, view, shaders, scene))
        return done != count;

    gl::glViewport(0, 0, static_cast<GLsizei>(grid.width), static_cast<GLsizei>(grid.height));
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    // The first direction writes every texel without blending: that initialises the grid.
    if (done > 1)
    {
        gl::glBlendFunc(GL_ONE, GL_ONE);
        gl::glEnable(GL_BLEND);
    }
    gl::glDisable(GL_CULL_FACE);
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D, vertex_map.name);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glUseProgram(shaders.accumulate_vert);
    gl::glUniformMatrix4fv(shaders.accumulate_vert_mvp, 1, GL_FALSE, view.matrix.data());
    gl::glUniform4fv(shaders.accumulate_vert_mv, 1, &view.rotation.x);
    gl::glUniform3fv(shaders.accumulate_vert_origin, 1, &view.origin.x);
    gl::glUniform3fv(shaders.accumulate_vert_origin_low, 1, &view.low.x);
    gl::glBindVertexArray(shaders.quad_vertex_array);
    gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::glBindVertexArray(0);
    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(GL_BLEND);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return done != count;
}

gl::texture generator_vert::take_result() { return std::move(accumulation); }
} // namespace ostrel
