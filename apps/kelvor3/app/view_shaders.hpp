#pragma once
// GLSL texts of the view programs: the 3D and UV views, each for objects without and with AO,
// and their wireframe variants, which add a geometry stage measuring each fragment's distance
// to the triangle's edges.

#include <cstdint>
#include <string_view>

namespace kelvor3 {

// Index of a view program (and of its wireframe counterpart).
enum class view_program : unsigned {
    solid = 0,  // 3D view, object without AO: lit by a fixed light
    ao = 1,     // 3D view, object with AO
    uv = 2,     // UV view, object without AO: checker
    uv_ao = 3,  // UV view, object with AO
};
inline constexpr unsigned view_program_count = 4;

// The std140 uniform block "view_block" at binding point 0, as uploaded: 72 bytes of data.
struct view_block {
    float projection[4];   // x scale, y scale, depth a, depth b
    float rotation[4];     // world-to-view rotation quaternion (x, y, z, w)
    float translation[4];  // world-to-view translation; w unused
    float color_tint[4];
    float wire_scale[2];   // from normalised device coordinates to the wire distance unit
};
static_assert(sizeof(view_block) == 72, "the view block's data is 72 bytes");

// Bytes of the uniform buffer holding the block.
inline constexpr unsigned view_block_buffer_size = 80;

// The stage texts of one view program. Texts are "#version 330 core" and live for the run.
struct view_stage_texts {
    std::string_view vertex;
    std::string_view fragment;       // the plain program's fragment stage
    std::string_view geometry;       // the wireframe program's geometry stage
    std::string_view wire_fragment;  // the wireframe program's fragment stage
};

// The texts of program p.
const view_stage_texts& view_shader_texts(view_program p);

}  // namespace kelvor3
