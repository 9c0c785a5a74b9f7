#pragma once
// Records of the immediate-mode GUI: what widgets and text append during a frame, and the vertex
// layouts they become in the stream buffer. Positions are client pixels (origin bottom-left, y up),
// texture coordinates whole atlas texels.

#include <cstdint>
#include <vector>

namespace gui {

// 8 bytes: position and atlas texel, read as four GL_SHORT (attribute 0, stride 8).
struct vertex {
    std::int16_t x, y, u, v;
};
static_assert(sizeof(vertex) == 8);

// 20 bytes: float position and texel, then R, G, B, A bytes (attributes 0 and 3, stride 20).
struct color_vertex {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
};
static_assert(sizeof(color_vertex) == 20);

// A w x h rectangle at (x, y) showing the atlas rectangle of the same size at (u, v).
struct quad {
    std::int16_t x, y, w, h, u, v;
};
static_assert(sizeof(quad) == 12);

struct texel {
    std::int16_t u, v;
};

// The four atlas points of a nine-patch frame: corners P0..P3 along the diagonal.
struct box_texture {
    texel p[4];
};

// A nine-patch frame at (x, y) of size w x h: its corners keep their texel size, the edges and
// the centre stretch.
struct box {
    std::int16_t x, y, w, h;
    box_texture texture;
};
static_assert(sizeof(box) == 24);

// The three record lists of a frame, drawn in the order boxes, icons, glyphs and emptied by flush.
struct draw_lists {
    std::vector<box> boxes;
    std::vector<quad> icons;
    std::vector<quad> glyphs;

    bool empty() const { return boxes.empty() && icons.empty() && glyphs.empty(); }
};

} // namespace gui
