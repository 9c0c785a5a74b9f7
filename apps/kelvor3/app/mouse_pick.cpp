// Mouse picking by drawing index colours into a one-pixel framebuffer.

#include "kelvor3/app/mouse_pick.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>

#include "gl/gl_api.hpp"
#include "kelvor3/app/selection_bits.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"

namespace kelvor3 {

namespace {

constexpr const char* pick_fs = R"(#version 330 core
uniform vec4 color;
layout(location = 0, index = 0) out vec4 frag_color;
void main()
{
    frag_color = color;
}
)";

constexpr const char* pick_uv_vs = R"(#version 330 core
layout(location = 2) in vec2 attrib_uv;
uniform mat4 mvp;
void main()
{
    gl_Position = mvp * vec4(attrib_uv, 0.0, 1.0);
}
)";

constexpr const char* pick_3d_vs = R"(#version 330 core
layout(location = 0) in vec3 attrib_position;
uniform mat4 mvp;
void main()
{
    gl_Position = mvp * vec4(attrib_position, 1.0);
}
)";

shader::program build(shader::program_cache& cache, const char* vertex)
{
    return cache.get({GL_VERTEX_SHADER, utils::to_substring(vertex)}, {GL_FRAGMENT_SHADER, utils::to_substring(pick_fs)});
}

// Binds the pick framebuffer and clears its pixel (colour to "no object"; depth too for 3D).
void begin_pick(unsigned framebuffer, bool clear_depth)
{
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::glViewport(0, 0, 1, 1);
    // State the pick relies on, whatever the frame's earlier drawing left behind.
    gl::glDisable(GL_SCISSOR_TEST);
    gl::glDisable(GL_BLEND);
    const float white[4] = {1, 1, 1, 1};
    gl::glClearBufferfv(GL_COLOR, 0, white);
    if (clear_depth) {
        const float far_depth = 1.0f;
        gl::glDepthMask(GL_TRUE);
        gl::glClearBufferfv(GL_DEPTH, 0, &far_depth);
    }
}

std::uint32_t end_pick(pixel_pair size)
{
    gl::glBindVertexArray(0);
    std::uint32_t result = no_object;
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &result);
    gl::glViewport(0, 0, size[0], size[1]);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

void set_color(const pick_program& p, std::uint32_t i)
{
    const vmath::t_vec4 c = index_color(i);
    gl::glUniform4fv(p.color, 1, &c.x);
}

}  // namespace

vmath::t_vec4 index_color(std::uint32_t i)
{
    constexpr float to_unit = 0.003921569f;
    return {float(i & 0xFF) * to_unit, float((i >> 8) & 0xFF) * to_unit, float((i >> 16) & 0xFF) * to_unit,
            float(i >> 24) * to_unit};
}

vmath::t_mat4 pick_matrix(int x, int y, int w, int h)
{
    return {{float(w), 0, 0, 0, 0, float(h), 0, 0, 0, 0, 1, 1, float(w - 2 * x - 1), float(h - 2 * y - 1), 0, 1}};
}

vmath::t_mat4 view_projection(const float projection[4], const vmath::transform& view)
{
    const vmath::t_mat4 v = vmath::to_mat4(view);
    vmath::t_mat4 r{};
    for (unsigned c = 0; c < 4; ++c) {
        r[4 * c + 0] = projection[0] * v[4 * c + 0];
        r[4 * c + 1] = projection[1] * v[4 * c + 1];
        r[4 * c + 2] = projection[2] * v[4 * c + 2] + (c == 3 ? projection[3] : 0.0f);
        r[4 * c + 3] = -v[4 * c + 2];
    }
    return r;
}

pick_program::pick_program(shader::program linked) : program(std::move(linked))
{
    mvp = gl::glGetUniformLocation(program.name, "mvp");
    color = gl::glGetUniformLocation(program.name, "color");
}

mouse_pick::mouse_pick(shader::program_cache& cache)
{
    uv_program = pick_program(build(cache, pick_uv_vs));
    program_3d = pick_program(build(cache, pick_3d_vs));

    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glGenRenderbuffers(1, &color_buffer.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, color_buffer.name);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer.name);
    gl::glGenRenderbuffers(1, &depth_buffer.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer.name);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1, 1);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        BOOST_THROW_EXCEPTION(std::runtime_error(std::string("Failed to create pick frame buffer, status: ") +
                                                 gl::framebuffer_status_name(status)));
}

std::uint32_t mouse_pick::pick(pixel_pair position, pixel_pair size, const scene& scene, const float projection[4],
                               const vmath::transform& view) const
{
    begin_pick(framebuffer.name, true);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glDepthFunc(GL_LEQUAL);
    gl::glEnable(GL_CULL_FACE);

    gl::glUseProgram(program_3d.program.name);
    const vmath::t_mat4 mvp = pick_matrix(position[0], position[1], size[0], size[1]) * view_projection(projection, view);
    gl::glUniformMatrix4fv(program_3d.mvp, 1, GL_FALSE, mvp.data());

    unsigned bound = 0;
    for (std::uint32_t i = 0; i < scene.objects.size(); ++i) {
        const scene_object& object = scene.objects[i];
        set_color(program_3d, i);
        if (object.first != bound) {
            gl::glBindVertexArray(object.first);
            bound = object.first;
        }
        draw_part(object.second);
    }
    return end_pick(size);
}

std::uint32_t mouse_pick::pick_uv(pixel_pair position, pixel_pair size, const scene& scene,
                                  const std::vector<std::array<float, 4>>& placements) const
{
    begin_pick(framebuffer.name, false);
    gl::glDisable(GL_CULL_FACE);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glDepthMask(GL_FALSE);

    gl::glUseProgram(uv_program.program.name);
    const vmath::t_mat4 to_pixel = pick_matrix(position[0], position[1], size[0], size[1]);
    unsigned bound = 0;
    for (std::uint32_t i = 0; i < scene.objects.size(); ++i) {
        const scene_object& object = scene.objects[i];
        if (!object.second.has_uvs)
            continue;
        const std::array<float, 4>& p = placements.at(i);
        const vmath::t_mat4 placement{{p[0], 0, 0, 0, 0, p[1], 0, 0, 0, 0, 0, 0, p[2], p[3], 0, 1}};
        const vmath::t_mat4 mvp = to_pixel * placement;
        gl::glUniformMatrix4fv(uv_program.mvp, 1, GL_FALSE, mvp.data());
        set_color(uv_program, i);
        if (object.first != bound) {
            gl::glBindVertexArray(object.first);
            bound = object.first;
        }
        draw_part(object.second);
    }
    const std::uint32_t result = end_pick(size);
    gl::glDepthMask(GL_TRUE);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
    return result;
}

void change_selection(scene& scene, std::uint32_t id, bool alt, bool shift, bool ctrl)
{
    if (id < scene.object_count) {
        if (alt)
            scene.set_selected(id, false);
        else if (shift)
            scene.set_selected(id, true);
        else if (ctrl)
            scene.set_selected(id, !scene.is_selected(id));
        else {
            selection_bits::reset(scene.selection);
            scene.set_selected(id, true);
        }
    } else if (!ctrl && !shift && !alt) {
        selection_bits::reset(scene.selection);
    }
    scene.update_selection();
}

}  // namespace kelvor3
