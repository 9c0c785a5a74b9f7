#include "kelvor3/gui/gui_program.hpp"

#include "gl/gl_api.hpp"
#include "shader/program_cache.hpp"
#include "utils/substring.hpp"

namespace gui {

const char* const vertex_text = R"(#version 330 core
layout(location = 0) in vec4 attrib_pos_uv;
layout(location = 3) in vec4 attrib_color;
uniform vec4 u_pos_uv_scale;
uniform vec2 u_pos_offset;
out varying_block
{
    vec4 color;
    vec2 uv;
} varyings;
void main()
{
    vec4 scaled = attrib_pos_uv * u_pos_uv_scale;
    gl_Position = vec4(scaled.xy + u_pos_offset, 0.0, 1.0);
    varyings.color = attrib_color;
    varyings.uv = scaled.zw;
}
)";

const char* const fragment_text = R"(#version 330 core
#define GUI_ALPHA_TEST
in varying_block
{
    vec4 color;
    vec2 uv;
} varyings;
uniform sampler2D tex_gui;
layout(location = 0, index = 0) out vec4 frag_color;
void main()
{
    vec4 color = texture(tex_gui, varyings.uv) * varyings.color;
#ifdef GUI_ALPHA_TEST
    if (color.a < 1.0 / 255.0)
        discard;
#endif
    frag_color = color;
}
)";

program::program(shader::program_cache& cache)
    : name(cache.get({GL_VERTEX_SHADER, utils::to_substring(vertex_text)},
                     {GL_FRAGMENT_SHADER, utils::to_substring(fragment_text)}))
{
    using namespace gl;
    glUseProgram(name.get());
    glUniform1i(glGetUniformLocation(name.get(), "tex_gui"), 0);
    scale_location = glGetUniformLocation(name.get(), "u_pos_uv_scale");
    offset_location = glGetUniformLocation(name.get(), "u_pos_offset");
}

void program::set_offset(std::int16_t x, std::int16_t y) const
{
    const float offset[2] = {float(x) * scale[0] - 1.0f, float(y) * scale[1] - 1.0f};
    gl::glUniform2fv(offset_location, 1, offset);
}

void program::upload_scale() const
{
    gl::glUniform4fv(scale_location, 1, scale.data());
}

} // namespace gui
