/*
 * Lays text out as glyph quads in a draw list: each character's metrics come from glyph_table, the
 * pen moves by its advance, and kerning looked up in the sorted kerning_table shifts the pen
 * between neighbours. The clipped path cuts each quad to a rectangle and moves its atlas origin by
 * the same amount; the centred path lays text out normally, then shifts the quads it added by half
 * the width.
 */
#include "kelvor3/gui/font.hpp"

#include <algorithm>

namespace gui {

std::int16_t add_clamped(std::int16_t a, std::int16_t b)
{
    const int sum = int(a) + int(b);
    return std::int16_t(std::clamp(sum, -32768, 32767));
}

glyph glyph_metrics(signed char c)
{
    if (c < 32 || c > 126)
        return {};
    return glyph_table[std::size_t(c - 32)];
}

std::int16_t kerning(int prev, int next)
{
    // Both are known non-negative once past the OR, so the OR exceeds 127 exactly when one of them
    // does.
    if ((prev | next) > 127 || prev < 0 || next < 0)
        return 0;
    // 'V' after 'A' gives (86 * 128 + 65) * 4 = 44292; the largest code, 65532, still fits 16
    // bits, with the low two bits left for the amount.
    const auto code = std::uint16_t(((next << 7) | prev) << 2);
    // The key's low bits are zero, so it sorts at or before any entry of the same pair; the mask
    // then confirms the pair.
    const auto found = std::lower_bound(kerning_table.begin(), kerning_table.end(), code);
    if (found != kerning_table.end() && (*found & 0xfffc) == code)
        return std::int16_t(-1 - (*found & 3));
    return 0;
}

void draw_glyph(text_cursor& cursor, char c)
{
    const glyph g = glyph_metrics(static_cast<signed char>(c));
    if (g.w != 0 && g.h != 0)
        cursor.glyphs->push_back({add_clamped(cursor.x, g.off_x), add_clamped(cursor.y, g.off_y), g.w, g.h, g.u, g.v});
    cursor.x = add_clamped(cursor.x, g.advance);
}

void draw_glyph_clipped(text_cursor& cursor, const clip_rect& clip, char c)
{
    const glyph g = glyph_metrics(static_cast<signed char>(c));
    std::int16_t x0 = add_clamped(cursor.x, g.off_x), y0 = add_clamped(cursor.y, g.off_y);
    std::int16_t x1 = add_clamped(x0, g.w), y1 = add_clamped(y0, g.h);
    std::int16_t u = g.u, v = g.v;
    // Cutting k pixels off the left moves u by k, keeping pixels and texels one to one.
    if (x0 < clip.x0) {
        u = std::int16_t(u + (clip.x0 - x0));
        x0 = clip.x0;
    }
    if (y0 < clip.y0) {
        v = std::int16_t(v + (clip.y0 - y0));
        y0 = clip.y0;
    }
    x1 = std::min(x1, clip.x1);
    y1 = std::min(y1, clip.y1);
    if (x1 - x0 > 0 && y1 - y0 > 0)
        cursor.glyphs->push_back({x0, y0, std::int16_t(x1 - x0), std::int16_t(y1 - y0), u, v});
    cursor.x = add_clamped(cursor.x, g.advance);
}

namespace {

// Kerning between two characters as the text functions pass them (signed char widened).
std::int16_t kerning_of(char prev, char next)
{
    return kerning(static_cast<signed char>(prev), static_cast<signed char>(next));
}

} // namespace

void draw_text(text_cursor& cursor, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            cursor.x = std::int16_t(cursor.x + kerning_of(text[i - 1], text[i]));
        draw_glyph(cursor, text[i]);
    }
}

void draw_text_centred(text_cursor cursor, std::string_view text)
{
    const std::size_t first = cursor.glyphs->size();
    const std::int16_t start_x = cursor.x;
    draw_text(cursor, text);
    // A pen that ran from 100 to 140 gives shift -20, centring the 40-pixel run on 100; cursor is
    // a copy, so the caller's pen stays put.
    const auto shift = std::int16_t((int(start_x) - int(cursor.x)) / 2);
    for (std::size_t i = first; i < cursor.glyphs->size(); ++i)
        (*cursor.glyphs)[i].x = std::int16_t((*cursor.glyphs)[i].x + shift);
}

void draw_text_clipped(text_cursor& cursor, const clip_rect& clip, const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            cursor.x = std::int16_t(cursor.x + kerning_of(text[i - 1], text[i]));
        draw_glyph_clipped(cursor, clip, text[i]);
    }
}

} // namespace gui
