#pragma once
// Drawing of the immediate-mode GUI: the GL resources, the expansion of records into vertices,
// the flush of a frame's lists and the two progress dials.

#include "geometry/geometry_buffers.hpp"
#include "gl/objects.hpp"
#include "kelvor3/gui/draw_lists.hpp"
#include "kelvor3/gui/gui_program.hpp"

#include <cstdint>
#include <vector>

namespace shader {
class program_cache;
}

namespace gui {

using stream_buffer = geometry::stream_buffer<524288>;

// Index data: 32 nine-patch sets of 54 indices, then 4096 quads of 6.
inline constexpr unsigned box_sets = 32;
inline constexpr unsigned box_index_count = 54;
inline constexpr unsigned quad_sets = 4096;
inline constexpr unsigned quad_index_offset = box_sets * box_index_count * 2;  // 3456 bytes
inline constexpr unsigned index_count = box_sets * box_index_count + quad_sets * 6;  // 26304

// The contents of the GUI index buffer.
std::vector<std::uint16_t> index_data();

// Writes the 16 vertices of a nine-patch box, numbered (column, row) (0,0), (1,0), (0,1), (1,1),
// (2,0), (0,2), (2,1), (1,2), (3,0), (0,3), (2,2), (3,1), (1,3), (3,2), (2,3), (3,3).
void expand_box(const box& b, vertex* out);
// Writes the 4 vertices of a quad: bottom-left, bottom-right, top-left, top-right.
void expand_quad(const quad& q, vertex* out);

// Writes the triangle fan of one dial for fraction f (a clockwise wedge from 12 o'clock) of a
// square of half-size radius whose centre shows atlas texel (cu, cv); returns its vertex count
// (5 to 9). out needs room for 9 vertices.
unsigned dial_fan(float f, float radius, float cu, float cv, color_vertex* out);

// Every GL object of the GUI, made in this order by the constructor (context current): the stream
// buffer, the colour vertex array, the program, the atlas texture, the index buffer, the quad
// vertex array. Throws std::runtime_error when GL memory runs out or the program cannot be made.
struct resources {
    stream_buffer stream;
    gl::vertex_array color_vao;
    gui::program program;
    gl::texture font_texture;
    gl::buffer index_buffer;
    gl::vertex_array quad_vao;

    explicit resources(shader::program_cache& cache);
};

// Draws and empties the lists: boxes in grey 0.8 on a dark background (0.2 on a light one), then
// icons the same, then glyphs in black (white on a light background). It binds everything it
// draws with: the program (scale uploaded, offset 0), the atlas on texture unit 0, the quad
// vertex array, the white vertex colour (generic attribute 3), the list blending (constant colour over one minus source colour), no depth test or
// culling, and the viewport of the program's scale. Frames of any size are drawn whole, in several
// mappings and draws when needed. Leaves vertex array 0 bound and the program in use.
void flush(resources& gui, draw_lists& lists, bool dark_background);

// Draws the two progress dials around the point set with program::set_offset: the outer 64 x 64
// one shows `current`, the inner 38 x 38 one `overall` (fractions 0..1). Like flush it binds what
// it draws with (program with its scale, atlas on unit 0, the dial blending one over one minus
// source alpha, no depth test or culling, the viewport), so the views' and the bake's state before
// it does not matter. Leaves vertex array 0 bound and the program in use.
void draw_progress_dials(resources& gui, float current, float overall);

} // namespace gui
