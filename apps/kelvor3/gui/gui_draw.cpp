/*
 * Turns the GUI's record lists into GL draws: boxes expand to 16 vertices and quads to 4, written
 * into mappings of a shared stream buffer and drawn with a static index buffer whose sets number
 * each record's vertices from zero, so a base vertex places each piece. resources builds the GL
 * objects once; flush and draw_progress_dials each bind their whole state through bind_gui_state
 * before drawing. The index sets limit one draw to 32 boxes or 4096 quads, which is why a frame is
 * split into pieces.
 */
#include "kelvor3/gui/gui_draw.hpp"

#include "gl/gl_api.hpp"
#include "kelvor3/gui/atlas_image.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace gui {

namespace {

// Two triangles per cell of the 3 x 3 nine-patch, in the box vertex numbering.
constexpr std::uint16_t box_pattern[box_index_count] = {
    0, 1, 2,  2, 1, 3,   3, 1, 4,   2, 3, 5,   3, 4, 6,   3, 7, 5,
    3, 6, 7,  4, 8, 6,   5, 7, 9,   7, 6, 10,  8, 11, 6,  9, 7, 12,
    6, 11, 10, 7, 10, 12, 11, 13, 10, 12, 10, 14, 10, 13, 14, 14, 13, 15,
};

// (column, row) of the box vertices in their order.
constexpr std::uint8_t box_corners[16][2] = {
    {0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2},
    {3, 0}, {0, 3}, {2, 2}, {3, 1}, {1, 3}, {3, 2}, {2, 3}, {3, 3},
};

// A box is 16 vertices of 8 bytes, 128 bytes; a quad is 4 of them, 32 bytes.
constexpr unsigned box_bytes = 16 * sizeof(vertex);
constexpr unsigned quad_bytes = 4 * sizeof(vertex);

// One draw of a flush: `count` records of one list from `first`.
struct piece {
    int list;  // 0 boxes, 1 icons, 2 glyphs
    std::size_t first;
    std::size_t count;
    unsigned bytes() const { return unsigned(count) * (list == 0 ? box_bytes : quad_bytes); }
};

void write_piece(const draw_lists& lists, const piece& p, vertex* out)
{
    if (p.list == 0) {
        for (std::size_t i = 0; i < p.count; ++i, out += 16)
            expand_box(lists.boxes[p.first + i], out);
        return;
    }
    const std::vector<quad>& quads = p.list == 1 ? lists.icons : lists.glyphs;
    for (std::size_t i = 0; i < p.count; ++i, out += 4)
        expand_quad(quads[p.first + i], out);
}

void draw_piece(const piece& p, unsigned base, bool dark_background)
{
    using namespace gl;
    const GLsizei count = GLsizei(p.count);
    if (p.list == 0) {
        // Box indices sit at the buffer's start and reach 16 * count - 1; the base vertex adds the
        // piece's first vertex in the stream buffer.
        glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, 16 * count - 1, box_index_count * count, GL_UNSIGNED_SHORT,
                                      nullptr, GLint(base));
        return;
    }
    if (p.list == 2) {
        // The constant used by flush's GL_CONSTANT_COLOR factor, changed for glyphs only; boxes
        // and icons keep flush's grey.
        const float c = dark_background ? 0.0f : 1.0f;
        glBlendColor(c, c, c, 1.0f);
    }
    glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, 4 * count - 1, 6 * count, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(std::uintptr_t(quad_index_offset)), GLint(base));
}

// What both GUI paths draw with, whatever the work before them left: the program in use with its
// scale uploaded (its offset is kept), the atlas on texture unit 0, blending on, no depth test or
// culling, and the viewport of the program's pixel scale.
void bind_gui_state(const resources& gui)
{
    using namespace gl;
    glUseProgram(gui.program.name.get());
    gui.program.upload_scale();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gui.font_texture.get());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The viewport size is 2 / scale, so a scale of 0.0025 gives 800 pixels; a scale of zero or
    // below leaves the viewport as it was.
    if (gui.program.scale[0] > 0.0f && gui.program.scale[1] > 0.0f)
        glViewport(0, 0, GLsizei(std::lround(2.0f / gui.program.scale[0])),
                   GLsizei(std::lround(2.0f / gui.program.scale[1])));
}

// The pieces of a frame: boxes by whole nine-patch index sets, quads by whole quad index sets.
std::vector<piece> pieces_of(const draw_lists& lists)
{
    std::vector<piece> out;
    const std::size_t sizes[3] = {lists.boxes.size(), lists.icons.size(), lists.glyphs.size()};
    for (int list = 0; list < 3; ++list) {
        // Each piece stays within the index sets: 5000 glyphs become (2, 0, 4096) and (2, 4096,
        // 904).
        const std::size_t step = list == 0 ? box_sets : quad_sets;
        for (std::size_t first = 0; first < sizes[list]; first += step)
            out.push_back({list, first, std::min(step, sizes[list] - first)});
    }
    return out;
}

} // namespace

std::vector<std::uint16_t> index_data()
{
    std::vector<std::uint16_t> out;
    out.reserve(index_count);
    // Set k numbers box vertices 16k to 16k + 15, up to 511, so the first count sets index count
    // boxes written one after another.
    for (unsigned k = 0; k < box_sets; ++k)
        for (std::uint16_t i : box_pattern)
            out.push_back(std::uint16_t(i + 16 * k));
    for (unsigned q = 0; q < quad_sets; ++q) {
        // Triangles in expand_quad's order: bottom-left, bottom-right, top-left, then top-left,
        // bottom-right, top-right; the last index, 4 * 4095 + 3 = 16383, fits 16 bits.
        const auto e = std::uint16_t(4 * q);
        for (std::uint16_t i : {e, std::uint16_t(e + 1), std::uint16_t(e + 2), std::uint16_t(e + 2),
                                std::uint16_t(e + 1), std::uint16_t(e + 3)})
            out.push_back(i);
    }
    return out;
}

void expand_box(const box& b, vertex* out)
{
    const box_texture& t = b.texture;
    // Texels p0.u = 10, p1.u = 14, p2.u = 20, p3.u = 24 on a box at x 100 of width 50 give columns
    // 100, 104, 146, 150: corner widths in from each side.
    const std::int16_t xs[4] = {b.x, std::int16_t(b.x + (t.p[1].u - t.p[0].u)),
                                std::int16_t(b.x + b.w - (t.p[3].u - t.p[2].u)), std::int16_t(b.x + b.w)};
    const std::int16_t ys[4] = {b.y, std::int16_t(b.y + (t.p[1].v - t.p[0].v)),
                                std::int16_t(b.y + b.h - (t.p[3].v - t.p[2].v)), std::int16_t(b.y + b.h)};
    for (int i = 0; i < 16; ++i) {
        const int c = box_corners[i][0], r = box_corners[i][1];
        // Vertex (c, r) takes u from corner c and v from corner r, so texels 14..20 stretch over
        // pixels 104..146 while the corners stay 4 pixels wide.
        out[i] = {xs[c], ys[r], t.p[c].u, t.p[r].v};
    }
}

void expand_quad(const quad& q, vertex* out)
{
    const auto x1 = std::int16_t(q.x + q.w), y1 = std::int16_t(q.y + q.h);
    // The texel rectangle is as big as the pixel rectangle, so atlas texels land one to one on
    // pixels.
    const auto u1 = std::int16_t(q.u + q.w), v1 = std::int16_t(q.v + q.h);
    out[0] = {q.x, q.y, q.u, q.v};
    out[1] = {x1, q.y, u1, q.v};
    out[2] = {q.x, y1, q.u, v1};
    out[3] = {x1, y1, u1, v1};
}

unsigned dial_fan(float f, float radius, float cu, float cv, color_vertex* out)
{
    const float R = radius;
    unsigned n = 0;
    const auto put = [&](float x, float y, bool opaque) {
        out[n++] = opaque ? color_vertex{x, y, x + cu, y + cv, 0, 255, 63, 191}
                          : color_vertex{x, y, x + cu, y + cv, 0, 0, 0, 0};
    };
    // Centre, top middle, then the corners clockwise from top-right; the wedge's edge points along
    // (sin a, cos a), clockwise from straight up.
    const float fixed[6][2] = {{0, 0}, {0, R}, {R, R}, {R, -R}, {-R, -R}, {-R, R}};
    const float a = 2.0f * 3.14159265f * f;
    const float s = std::sin(a), c = std::cos(a);
    unsigned fixed_count;
    float px, py, qx, qy, zx, zy;
    // Each branch finds where that ray meets a side of the square and keeps the fixed points
    // before it; q lies one unit further along that side, z one unit from the centre. For f =
    // 0.25, s = 1 and c is near 0, so p = (R, 0) follows three fixed points.
    if (f < 0.125f) {
        fixed_count = 2; px = R * s / c; py = R; qx = px + 1; qy = R; zx = 1; zy = 0;
    } else if (f < 0.375f) {
        fixed_count = 3; px = R; py = R * c / s; qx = R; qy = py - 1; zx = 0; zy = -1;
    } else if (f < 0.625f) {
        fixed_count = 4; px = -R * s / c; py = -R; qx = px - 1; qy = -R; zx = -1; zy = 0;
    } else if (f < 0.875f) {
        fixed_count = 5; px = -R; py = -R * c / s; qx = -R; qy = py + 1; zx = 0; zy = 1;
    } else {
        fixed_count = 6; px = R * s / c; py = R; qx = px + 1; qy = R; zx = 1; zy = 0;
    }
    for (unsigned i = 0; i < fixed_count; ++i)
        put(fixed[i][0], fixed[i][1], true);
    // p is opaque and q, z transparent, so the fan's last two triangles fade the wedge's leading
    // edge out instead of ending in a hard step.
    put(px, py, true);
    put(qx, qy, false);
    put(zx, zy, false);
    return n;
}

namespace {
gl::vertex_array new_vertex_array()
{
    gl::vertex_array made;
    gl::glGenVertexArrays(1, &made.name);
    return made;
}
} // namespace

// Members are built in declaration order, the stream buffer first, so the body can bind its name.
resources::resources(shader::program_cache& cache) : color_vao(new_vertex_array()), program(cache)
{
    using namespace gl;
    // Colour vertices on the stream buffer.
    glBindVertexArray(color_vao.name);
    glBindBuffer(GL_ARRAY_BUFFER, stream.name.get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(color_vertex), nullptr);
    glEnableVertexAttribArray(3);
    // Colour bytes follow the four floats at offset 16 and arrive normalised to 0..1.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(color_vertex), reinterpret_cast<const void*>(16));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glGenTextures(1, &font_texture.name);
    glBindTexture(GL_TEXTURE_2D, font_texture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas_size, atlas_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas_image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    const std::vector<std::uint16_t> indices = index_data();
    glGenBuffers(1, &index_buffer.name);
    // Uploaded through GL_ARRAY_BUFFER because the element binding belongs to whichever vertex
    // array is bound; quad_vao takes the buffer below.
    glBindBuffer(GL_ARRAY_BUFFER, index_buffer.name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    // Checked right after the upload, so a failed upload throws instead of leaving draws without
    // indices.
    const bool out_of_memory = glGetError() == GL_OUT_OF_MEMORY;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (out_of_memory)
        BOOST_THROW_EXCEPTION(std::runtime_error("GL_OUT_OF_MEMORY in gui::resources::resources (index buffer)"));

    // GUI vertices on the stream buffer, with the index buffer as element buffer.
    glGenVertexArrays(1, &quad_vao.name);
    glBindVertexArray(quad_vao.name);
    glBindBuffer(GL_ARRAY_BUFFER, stream.name.get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, sizeof(vertex), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer.name);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    program.scale[2] = program.scale[3] = 1.0f / 256.0f;
}

void flush(resources& gui, draw_lists& lists, bool dark_background)
{
    using namespace gl;
    const std::vector<piece> pieces = pieces_of(lists);
    if (!pieces.empty()) {
        bind_gui_state(gui);
        // Records are in client pixels as they stand, whatever offset was set for the dials.
        gui.program.set_offset(0, 0);
        // quad_vao does not enable attribute 3, so every GUI vertex reads this constant white.
        glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
        glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_SRC_COLOR);
        const float grey = dark_background ? 0.8f : 0.2f;
        glBlendColor(grey, grey, grey, 1.0f);

        // As many pieces per mapping as the stream buffer holds; a usual frame is one mapping and
        // one draw per list.
        for (std::size_t begin = 0; begin < pieces.size();) {
            std::size_t end = begin;
            unsigned bytes = 0;
            // Greedy: with 524288 bytes, four full glyph pieces of 131072 bytes fill one mapping
            // and a fifth starts the next.
            while (end < pieces.size() && bytes + pieces[end].bytes() <= stream_buffer::capacity)
                bytes += pieces[end++].bytes();
            const geometry::stream_mapping mapped = gui.stream.map(bytes, sizeof(vertex));
            if (!mapped.data)
                break;  // the driver refused the mapping: nothing more can be drawn this frame
            auto* out = static_cast<vertex*>(mapped.data);
            for (std::size_t i = begin; i < end; ++i) {
                write_piece(lists, pieces[i], out);
                out += pieces[i].bytes() / sizeof(vertex);
            }
            // glUnmapBuffer acts on the buffer bound to the target, so the stream buffer is bound
            // first.
            glBindBuffer(GL_ARRAY_BUFFER, gui.stream.name.get());
            glUnmapBuffer(GL_ARRAY_BUFFER);
            glBindVertexArray(gui.quad_vao.get());
            // Pieces are drawn in the order they were written, so base keeps step with the write
            // position.
            unsigned base = mapped.first_vertex;
            for (std::size_t i = begin; i < end; ++i) {
                draw_piece(pieces[i], base, dark_background);
                base += pieces[i].bytes() / sizeof(vertex);
            }
            glBindVertexArray(0);
            begin = end;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // Cleared even when a mapping was refused, so unsent records never reach the next frame.
    lists.boxes.clear();
    lists.icons.clear();
    lists.glyphs.clear();
}

void draw_progress_dials(resources& gui, float current, float overall)
{
    using namespace gl;
    // Mapped before any state changes, so a refused mapping leaves GL state as it was; 18 is room
    // for two fans of at most 9.
    const geometry::stream_mapping mapped = gui.stream.map(18 * sizeof(color_vertex), sizeof(color_vertex));
    if (!mapped.data)
        return;
    bind_gui_state(gui);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    color_vertex fans[18];
    // Half-size 32 gives the 64 x 64 outer dial, 19 the 38 x 38 inner one, each around its own
    // atlas texel.
    const unsigned outer = dial_fan(current, 32.0f, 107.0f, 146.0f, fans);
    const unsigned inner = dial_fan(overall, 19.0f, 158.0f, 175.0f, fans + outer);
    std::memcpy(mapped.data, fans, sizeof fans);
    glBindBuffer(GL_ARRAY_BUFFER, gui.stream.name.get());
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(gui.color_vao.get());
    const GLint firsts[2] = {GLint(mapped.first_vertex), GLint(mapped.first_vertex + outer)};
    const GLsizei counts[2] = {GLsizei(outer), GLsizei(inner)};
    glMultiDrawArrays(GL_TRIANGLE_FAN, firsts, counts, 2);
    glBindVertexArray(0);
}

} // namespace gui
