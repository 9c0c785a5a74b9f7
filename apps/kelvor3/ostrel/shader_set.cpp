#include "kelvor3/ostrel/shader_set.hpp"

#include "gl/gl_api.hpp"
#include "kelvor3/ostrel/glsl_sources.hpp"
#include "shader/program.hpp"
#include "shader/program_cache.hpp"

namespace ostrel
{
namespace
{
shader::stage stage(unsigned type, std::string_view text)
{
    return shader::stage{type, utils::substring{text.data(), static_cast<unsigned>(text.size())}};
}

unsigned build(shader::program_cache& cache, std::string_view vs, std::string_view fs)
{
    return cache.get(stage(GL_VERTEX_SHADER, vs), stage(GL_FRAGMENT_SHADER, fs)).release();
}

void set_sampler(unsigned program, const char* name, int unit)
{
    gl::glUseProgram(program);
    gl::glUniform1i(gl::glGetUniformLocation(program, name), unit);
}
} // namespace

shader_set::shader_set(shader::program_cache& cache)
{
    try
    {
        depth = build(cache, glsl::depth_vs, glsl::depth_fs);
        depth_mvp = gl::glGetUniformLocation(depth, "mvp");
        depth_origin = gl::glGetUniformLocation(depth, "origin");
        depth_origin_low = gl::glGetUniformLocation(depth, "origin_low");
        accumulate_tex = build(cache, glsl::accumulate_tex_vs, glsl::accumulate_tex_fs);
        accumulate_tex_mvp = gl::glGetUniformLocation(accumulate_tex, "mvp");
        accumulate_tex_mv = gl::glGetUniformLocation(accumulate_tex, "mv");
        accumulate_tex_origin = gl::glGetUniformLocation(accumulate_tex, "origin");
        accumulate_tex_origin_low = gl::glGetUniformLocation(accumulate_tex, "origin_low");
        accumulate_vert = build(cache, glsl::quad_vs, glsl::accumulate_vert_fs);
        accumulate_vert_mvp = gl::glGetUniformLocation(accumulate_vert, "mvp");
        accumulate_vert_mv = gl::glGetUniformLocation(accumulate_vert, "mv");
        accumulate_vert_origin = gl::glGetUniformLocation(accumulate_vert, "origin");
        accumulate_vert_origin_low = gl::glGetUniformLocation(accumulate_vert, "origin_low");
        overlap_mask = build(cache, glsl::overlap_mask_vs, glsl::overlap_mask_fs);
        overlap_normalize = build(cache, glsl::quad_vs, glsl::overlap_normalize_fs);
        edge_flood = build(cache, glsl::quad_vs, glsl::edge_flood_fs);
        resolve_average = build(cache, glsl::quad_texel_vs, glsl::resolve_average_fs);
        resolve_average_samples = gl::glGetUniformLocation(resolve_average, "aa_samples");
        resolve_max = build(cache, glsl::quad_texel_vs, glsl::resolve_max_fs);
        resolve_max_samples = gl::glGetUniformLocation(resolve_max, "aa_samples");
        gl::glGenVertexArrays(1, &quad_vertex_array);
    }
    catch (...)
    {
        release();
        throw;
    }
    set_sampler(accumulate_tex, "occlusion_map", 0);
    set_sampler(accumulate_vert, "occlusion_map", 0);
    set_sampler(accumulate_vert, "vertex_map", 1);
    set_sampler(overlap_normalize, "overlap_count", 0);
    set_sampler(edge_flood, "prev_state", 0);
    set_sampler(resolve_average, "aa_tex", 0);
    set_sampler(resolve_max, "aa_tex", 0);
    set_sampler(resolve_average, "overlap_count", 1);
    gl::glUseProgram(0);
}

shader_set::~shader_set() { release(); }

void shader_set::release()
{
    if (quad_vertex_array)
        gl::glDeleteVertexArrays(1, &quad_vertex_array);
    quad_vertex_array = 0;
    for (unsigned* p : {&resolve_max, &resolve_average, &edge_flood, &overlap_normalize, &overlap_mask,
                        &accumulate_vert, &accumulate_tex, &depth})
    {
        if (*p)
            gl::glDeleteProgram(*p);
        *p = 0;
    }
}
} // namespace ostrel
