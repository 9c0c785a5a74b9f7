#pragma once
// Finds the object under a window pixel: every object is drawn in a flat colour encoding its
// index into a 1 x 1 framebuffer whose one pixel is the chosen window pixel, and that pixel is
// read back. Works for the 3D view and the UV view.

#include <array>
#include <cstdint>
#include <vector>

#include "gl/objects.hpp"
#include "shader/program.hpp"
#include "vmath/vmath.hpp"

namespace shader {
class program_cache;
}

namespace kelvor3 {

struct scene;

// What a pick returns when no object covers the pixel.
inline constexpr std::uint32_t no_object = 0xFFFFFFFFu;

// A window position or size in pixels (x, y), origin at the bottom-left corner.
using pixel_pair = std::array<std::int16_t, 2>;

// The pick colour of object index i: byte k of i (k = 0 red .. 3 alpha) times 1/255.
vmath::t_vec4 index_color(std::uint32_t i);

// The matrix mapping the centre of window pixel (x, y) of a w x h window's clip space onto the
// centre of a 1 x 1 viewport; its fourth row is (0, 0, 1, 1).
vmath::t_mat4 pick_matrix(int x, int y, int w, int h);

// The 3D view's view-projection matrix of projection coefficients (x scale, y scale, depth a,
// depth b) and world-to-view transform.
vmath::t_mat4 view_projection(const float projection[4], const vmath::transform& view);

// A pick program and the locations of its "mvp" and "color" uniforms.
struct pick_program {
    shader::program program;
    int mvp = -1;
    int color = -1;

    pick_program() = default;
    // Takes the program over and looks its uniforms up.
    explicit pick_program(shader::program linked);
};

class mouse_pick {
public:
    // Builds both programs through the cache, then the framebuffer with its two 1 x 1
    // renderbuffers. Throws std::runtime_error "Failed to create pick frame buffer, status: "
    // and the status name when the framebuffer is incomplete, and what the cache throws.
    explicit mouse_pick(shader::program_cache& cache);

    // The scene index of the nearest object under `position` in the 3D view, or no_object.
    // Sets the depth, culling, blending and scissor state it needs; leaves depth test, depth
    // writes and culling on, blending and scissor off, the window viewport (0, 0, size) and
    // framebuffer 0 bound.
    std::uint32_t pick(pixel_pair position, pixel_pair size, const scene& scene, const float projection[4],
                       const vmath::transform& view) const;

    // The same in the UV view. placements holds per object (scene order) its UV view placement
    // (scale x, scale y, offset x, offset y); objects without UVs are skipped. Where objects
    // overlap, the highest index wins. Leaves the same state as pick.
    std::uint32_t pick_uv(pixel_pair position, pixel_pair size, const scene& scene,
                          const std::vector<std::array<float, 4>>& placements) const;

private:
    gl::framebuffer framebuffer;
    gl::renderbuffer color_buffer;  // GL_RGBA8
    gl::renderbuffer depth_buffer;  // GL_DEPTH_COMPONENT24
    pick_program uv_program;
    pick_program program_3d;
};

// The selection change of a click whose pick gave `id`: on an object (id < object count) Alt
// clears its bit, else Shift sets it, else Ctrl toggles it, else it becomes the only selected
// object; on no object the selection is cleared unless a modifier is held. Then
// scene::update_selection.
void change_selection(scene& scene, std::uint32_t id, bool alt, bool shift, bool ctrl);

}  // namespace kelvor3
