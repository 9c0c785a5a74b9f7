#pragma once
// The GUI atlas: 256 x 256 RGBA texels, 8 bits each, row 0 first (the texture's v = 0). RGB is a
// grey coverage, A is 255 on the texels of a glyph, frame, icon or dial and 0 elsewhere.
// Generated with the font tables by scripts/make_font_atlas.sh.

namespace gui {

inline constexpr int atlas_size = 256;
extern const unsigned char atlas_image[262144];

} // namespace gui
