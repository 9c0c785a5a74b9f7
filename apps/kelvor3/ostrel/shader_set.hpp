#pragma once
// The generator's GL programs and the uniform locations its passes set on every step.

namespace shader
{
class program_cache;
}

namespace ostrel
{
// Built once per GL context, destroyed on that context. Program names are owned (0 for none);
// locations are glGetUniformLocation results.
struct shader_set
{
    unsigned depth = 0;
    int depth_mvp = -1;
    int depth_origin = -1; // "origin": positions are taken relative to the baked object's centre
    int depth_origin_low = -1; // "origin_low": the part of the centre single precision left off origin
    unsigned accumulate_tex = 0;
    int accumulate_tex_mvp = -1;
    int accumulate_tex_mv = -1;
    int accumulate_tex_origin = -1;
    int accumulate_tex_origin_low = -1;
    unsigned accumulate_vert = 0;
    int accumulate_vert_mvp = -1;
    int accumulate_vert_mv = -1;
    int accumulate_vert_origin = -1;
    int accumulate_vert_origin_low = -1;
    unsigned overlap_mask = 0;
    unsigned overlap_normalize = 0;
    unsigned edge_flood = 0;
    unsigned resolve_average = 0;
    int resolve_average_samples = -1;
    unsigned resolve_max = 0;
    int resolve_max_samples = -1;
    // No attributes: the quad programs make a full-viewport strip of 4 vertices from gl_VertexID.
    unsigned quad_vertex_array = 0;

    // Builds the eight programs through the cache and sets their sampler units. A compile or link
    // failure throws what the cache throws, after the programs built so far are deleted.
    explicit shader_set(shader::program_cache& cache);
    ~shader_set();

    shader_set(const shader_set&) = delete;
    shader_set& operator=(const shader_set&) = delete;

  private:
    void release();
};
} // namespace ostrel
