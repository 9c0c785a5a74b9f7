#pragma once
// The GL resources of the 3D and UV views and the passes that draw the scene's objects with
// them: objects without AO, unselected then selected, then objects with AO, unselected then
// selected; selected objects tinted with the selection colour.

#include <array>
#include <optional>
#include <vector>

#include "gl/objects.hpp"
#include "kelvor3/app/view_shaders.hpp"
#include "shader/program.hpp"
#include "vmath/vmath.hpp"

namespace shader {
class program_cache;
}

namespace kelvor3 {

struct scene;

// Slots of view_resources::uniform_locations: each pair holds the plain program's location,
// then its wireframe counterpart's.
namespace uniform_slot {
enum : unsigned {
    ao_overbright = 0,
    uv_scale_offset = 2,
    uv_ao_overbright = 4,
    uv_ao_scale_offset = 6,
    ao_base_index = 8,
    uv_ao_base_index = 10,
};
}

// Programs, uniform locations, the zero texture and the view block's buffer. Move-only; destroy
// it while its context is current.
struct view_resources {
    std::array<shader::program, view_program_count> view_programs;
    std::array<std::optional<shader::program>, view_program_count> wire_programs;
    std::array<int, 12> uniform_locations{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    gl::texture zero_texture;
    gl::buffer view_block_buffer;
};

// Builds the four plain programs through the cache in the order solid, ao, uv, uv_ao and looks
// up their uniform locations. Throws what the cache throws.
void build_view_programs(view_resources& views, shader::program_cache& cache);

// Builds the wireframe programs in the order solid, ao, uv, uv_ao (with their locations), through
// the cache, or compiled directly when `vendor` is exactly "Intel". A program that fails to build
// ends the sequence: it and every later one stay empty (the shader layer has logged why).
void build_wire_programs(view_resources& views, shader::program_cache& cache, const char* vendor);

// The rest: the view block's buffer (80 bytes) bound to binding point 0, every program's
// "view_block" bound to it and the AO programs' samplers set (ao_tex unit 0, ao_vert unit 1), and
// the 1 x 1 zero texture.
void finish_view_resources(view_resources& views);

// Sets "wire_color" of every wireframe program that exists (ao, solid, uv_ao, uv).
void set_wire_color(const view_resources& views, const vmath::t_vec4& color);

// What one view frame draws with beyond the scene.
struct view_pass_input {
    unsigned width = 0, height = 0;        // client size in pixels
    bool wire_mode = false;
    vmath::t_vec4 select_color{1, 1, 1, 1};
    // 3D view: the camera's projection coefficients and world-to-view transform.
    float projection[4] = {1, 1, -1, 0};
    vmath::transform view{{0, 0, 0, 1}, {0, 0, 0}};
    // UV view: per object (scene order) its scale_offset; only entries of objects with UVs are read.
    std::vector<std::array<float, 4>> placements;
};

// The UV view's passes (after the caller's clear): culling, depth test and depth writes are off
// while it draws and on again at its end. Objects without UVs are not drawn.
void draw_uv_view(const view_resources& views, const scene& scene, const view_pass_input& in);

// The 3D view's passes (after the caller's clear and camera advance), every object drawn.
void draw_3d_view(const view_resources& views, const scene& scene, const view_pass_input& in);

// The view block of the 3D view (uv = false) or the UV view with the given tint.
view_block make_view_block(const view_pass_input& in, bool uv, const vmath::t_vec4& tint);

}  // namespace kelvor3
