#pragma once
// GLSL source texts of the generator's programs, embedded in the program.

#include <string_view>

namespace ostrel::glsl
{
// Full-viewport quad made from gl_VertexID (4 vertices, GL_TRIANGLE_STRIP): uv runs over 0..1.
extern const std::string_view quad_vs;
// The same quad with uv in texels of the multisampled "aa_tex".
extern const std::string_view quad_texel_vs;

extern const std::string_view depth_vs;
extern const std::string_view depth_fs;
extern const std::string_view accumulate_tex_vs;
extern const std::string_view accumulate_tex_fs;
extern const std::string_view accumulate_vert_fs;
extern const std::string_view overlap_mask_vs;
extern const std::string_view overlap_mask_fs;
extern const std::string_view overlap_normalize_fs;
extern const std::string_view edge_flood_fs;
extern const std::string_view resolve_average_fs;
extern const std::string_view resolve_max_fs;
} // namespace ostrel::glsl
