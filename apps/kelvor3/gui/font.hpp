#pragma once
// The GUI font and text: glyph metrics and kerning of the bitmap font in the atlas, and the
// functions that lay text out as glyph quads. Positions are signed 16-bit pixels; glyph corners
// and pen advances clamp at the 16-bit limits instead of wrapping.

#include "kelvor3/gui/draw_lists.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

// Offset of the bottom-left pixel from the pen (y up, from the baseline), size (0 for a blank),
// bottom-left atlas texel and pen advance.
struct glyph {
    std::int16_t off_x, off_y, w, h, u, v, advance;
};

// Characters 32 (space) to 126 (tilde), in order.
extern const std::array<glyph, 95> glyph_table;
// Ascending entries: pair code ((next * 128 + prev) * 4) in the upper 14 bits, kerning amount - 1
// in the low 2 bits (the kerning is -amount pixels).
extern const std::array<std::uint16_t, 207> kerning_table;

// A glyph list and the pen (y is the baseline).
struct text_cursor {
    std::vector<quad>* glyphs;
    std::int16_t x, y;
};

// A clip rectangle of text: x0, y0 inclusive, x1, y1 exclusive.
struct clip_rect {
    std::int16_t x0, y0, x1, y1;
};

// a + b clamped to -32768..32767.
std::int16_t add_clamped(std::int16_t a, std::int16_t b);

// The metrics of characters 32..126; all zero for any other (control characters, bytes >= 128).
glyph glyph_metrics(signed char c);

// Kerning between prev and next (characters widened from signed char): 0 or -1..-4; 0 whenever
// either is outside 0..127.
std::int16_t kerning(int prev, int next);

// Appends the character's quad (when it has pixels) and advances the pen.
void draw_glyph(text_cursor& cursor, char c);

// Like draw_glyph, cutting the quad to the clip rectangle with its texels kept aligned; a glyph
// wholly outside appends nothing but still advances the pen.
void draw_glyph_clipped(text_cursor& cursor, const clip_rect& clip, char c);

// Draws text from the pen with kerning between neighbours; the pen ends behind it.
void draw_text(text_cursor& cursor, std::string_view text);

// Draws text centred on the pen's x (advances and kerning as its width); the pen is unchanged.
void draw_text_centred(text_cursor cursor, std::string_view text);

// Draws all of text (embedded zero bytes included) with draw_glyph_clipped and kerning.
void draw_text_clipped(text_cursor& cursor, const clip_rect& clip, const std::string& text);

} // namespace gui
