// Makes the GUI atlas of kelvor: a 256 x 256 RGBA image holding the glyphs of the GUI font, the
// box frames, the icons and the two progress-dial squares, together with the font's glyph-metrics
// table (characters 32..126) and kerning table. Writes two C++ sources and, when asked, a PNG of
// the atlas to look at:
//
//   font_atlas REGULAR.ttf BOLD.ttf OUT_DIR [PREVIEW.png]
//
// scripts/make_font_atlas.sh builds and runs it over DejaVu Sans (Debian's fonts-dejavu-core).
//
// The glyphs are drawn from the outlines: every outline point goes through a vertical zone map
// (x-height 8, capitals 11, descenders 4 pixels) and a uniform horizontal scale, the outline is
// rendered at 8 x 8 samples per pixel and the samples are averaged into the glyph's box. Rows
// whose metrics are fixed for the program (the figures are old-style: 3, 4, 5, 7, 9 descend,
// 6 and 8 ascend, 0, 1, 2 stand on the baseline at x-height) are fitted into their box.
// The tool fails (exit code 1) when any two regions of the atlas overlap or one leaves it.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int atlas_size = 256;
constexpr int oversample = 8;

struct region {
    std::string name;
    int u, v, w, h;  // bottom-left texel (v counts rows from the image's first row) and size
};

struct glyph_row {
    int off_x = 0, off_y = 0, w = 0, h = 0, u = 0, v = 0, advance = 0;
};

// Coverage image of the atlas, one float per texel, row 0 first.
struct canvas {
    std::vector<float> cover = std::vector<float>(atlas_size * atlas_size, 0.0f);
    float& at(int u, int v) { return cover[static_cast<std::size_t>(v * atlas_size + u)]; }
};

// ---------------------------------------------------------------------------------------------
// Glyph outlines

struct face_set {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
};

// Font-unit heights of the zones of DejaVu Sans.
constexpr double x_height_units = 1120.0;
constexpr double cap_units = 1493.0;
constexpr double descender_units = 426.0;

enum class zone_map { text, figure_low, figure_high, figure_descending, uniform };

// Pixel height of font-unit height y under the zone map (uniform: y times uniform_scale).
double map_y(double y, zone_map zones, double uniform_scale)
{
    switch (zones) {
    case zone_map::uniform: return y * uniform_scale;
    case zone_map::figure_low: return y * 8.0 / cap_units;
    case zone_map::figure_high: return y * 11.0 / cap_units;
    case zone_map::figure_descending: return y * 12.0 / cap_units - 4.0;
    case zone_map::text: break;
    }
    if (y < 0.0) return y * 4.0 / descender_units;
    if (y <= x_height_units) return y * 8.0 / x_height_units;
    if (y <= cap_units) return 8.0 + (y - x_height_units) * 3.0 / (cap_units - x_height_units);
    return 11.0 + (y - cap_units) * 11.0 / cap_units;
}

// A glyph rendered at oversample x oversample samples per pixel: samples[row][col], row 0 at the
// bottom; the sample grid starts at pixel (origin_x, origin_y) relative to the pen.
struct hires_glyph {
    int origin_x = 0, origin_y = 0;
    int cols = 0, rows = 0;
    std::vector<float> samples;
    double advance_px = 0.0;
    float at(int c, int r) const { return samples[static_cast<std::size_t>(r * cols + c)]; }
};

hires_glyph render_outline(FT_Face face, unsigned long code, double x_scale, zone_map zones, double uniform_scale)
{
    hires_glyph out;
    if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return out;
    out.advance_px = static_cast<double>(face->glyph->advance.x) * x_scale;
    FT_Outline& outline = face->glyph->outline;
    if (outline.n_points == 0) return out;
    std::vector<FT_Vector> saved(outline.points, outline.points + outline.n_points);
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (int i = 0; i < outline.n_points; ++i) {
        const double x = static_cast<double>(saved[static_cast<std::size_t>(i)].x) * x_scale;
        const double y = map_y(static_cast<double>(saved[static_cast<std::size_t>(i)].y), zones, uniform_scale);
        min_x = std::min(min_x, x); max_x = std::max(max_x, x);
        min_y = std::min(min_y, y); max_y = std::max(max_y, y);
        outline.points[i].x = std::lround(x * oversample * 64.0);
        outline.points[i].y = std::lround(y * oversample * 64.0);
    }
    out.origin_x = static_cast<int>(std::floor(min_x)) - 1;
    out.origin_y = static_cast<int>(std::floor(min_y)) - 1;
    out.cols = (static_cast<int>(std::ceil(max_x)) + 1 - out.origin_x) * oversample;
    out.rows = (static_cast<int>(std::ceil(max_y)) + 1 - out.origin_y) * oversample;
    FT_Outline_Translate(&outline, -out.origin_x * oversample * 64, -out.origin_y * oversample * 64);

    std::vector<unsigned char> gray(static_cast<std::size_t>(out.cols * out.rows), 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(out.rows);
    bitmap.width = static_cast<unsigned>(out.cols);
    bitmap.pitch = -out.cols;  // negative pitch: the buffer's first row is the bottom one
    bitmap.buffer = gray.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(face->glyph->library, &outline, &bitmap);
    out.samples.resize(gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i) out.samples[i] = gray[i] / 255.0f;
    return out;
}

// The ink box of a glyph in whole pixels relative to the pen: pixels whose coverage reaches
// `threshold`.
std::optional<glyph_row> ink_box(const hires_glyph& g, float threshold)
{
    const int pw = g.cols / oversample, ph = g.rows / oversample;
    int x0 = pw, y0 = ph, x1 = -1, y1 = -1;
    for (int py = 0; py < ph; ++py)
        for (int px = 0; px < pw; ++px) {
            float sum = 0;
            for (int r = 0; r < oversample; ++r)
                for (int c = 0; c < oversample; ++c) sum += g.at(px * oversample + c, py * oversample + r);
            if (sum / (oversample * oversample) >= threshold) {
                x0 = std::min(x0, px); x1 = std::max(x1, px);
                y0 = std::min(y0, py); y1 = std::max(y1, py);
            }
        }
    if (x1 < 0) return std::nullopt;
    glyph_row row;
    row.off_x = g.origin_x + x0;
    row.off_y = g.origin_y + y0;
    row.w = x1 - x0 + 1;
    row.h = y1 - y0 + 1;
    return row;
}

// Draws the glyph's ink into box (u, v, w, h) of the canvas: the sample rectangle of `ink` (pixel
// box relative to the pen) is spread over the box, each sample landing in the texel under it.
void place_glyph(canvas& atlas, const hires_glyph& g, const glyph_row& ink, int u, int v, int w, int h)
{
    std::vector<float> sum(static_cast<std::size_t>(w * h), 0.0f), count(sum.size(), 0.0f);
    const int c0 = (ink.off_x - g.origin_x) * oversample, r0 = (ink.off_y - g.origin_y) * oversample;
    const int cn = ink.w * oversample, rn = ink.h * oversample;
    for (int r = 0; r < rn; ++r)
        for (int c = 0; c < cn; ++c) {
            const int tx = c * w / cn, ty = r * h / rn;
            const int sc = c0 + c, sr = r0 + r;
            const float s = (sc >= 0 && sr >= 0 && sc < g.cols && sr < g.rows) ? g.at(sc, sr) : 0.0f;
            sum[static_cast<std::size_t>(ty * w + tx)] += s;
            count[static_cast<std::size_t>(ty * w + tx)] += 1.0f;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            atlas.at(u + x, v + y) = count[i] > 0 ? std::min(1.0f, sum[i] / count[i] * 1.15f) : 0.0f;
        }
}

// ---------------------------------------------------------------------------------------------
// Shapes for frames, icons and dials: coverage by 4 x 4 samples per texel of a predicate on the
// texel-space point (x, y) relative to the region's bottom-left corner.

using shape = std::function<bool(double, double)>;

void paint(canvas& atlas, const region& r, const shape& inside, float strength = 1.0f)
{
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
            float& t = atlas.at(r.u + x, r.v + y);
            t = std::max(t, strength * static_cast<float>(hits) / 16.0f);
        }
}

bool in_rounded(double x, double y, double x0, double y0, double x1, double y1, double radius)
{
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

shape rounded_ring(double w, double h, double radius, double line)
{
    return [=](double x, double y) {
        return in_rounded(x, y, 0.5, 0.5, w - 0.5, h - 0.5, radius) &&
               !in_rounded(x, y, 0.5 + line, 0.5 + line, w - 0.5 - line, h - 0.5 - line,
                           std::max(0.0, radius - line));
    };
}

shape rounded_fill(double w, double h, double radius, double inset)
{
    return [=](double x, double y) { return in_rounded(x, y, inset, inset, w - inset, h - inset, radius); };
}

shape segment(double ax, double ay, double bx, double by, double half_width)
{
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= half_width * half_width;
    };
}

shape disc(double cx, double cy, double radius)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

shape ring(double cx, double cy, double inner, double outer)
{
    return [=](double x, double y) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

// Text label of an icon: glyph outlines at `cap` pixels capital height, centred in the region.
void paint_label(canvas& atlas, FT_Face face, const region& r, const std::string& text, double cap,
                 double dx = 0, double dy = 0)
{
    const double scale = cap / cap_units;
    struct piece { hires_glyph g; double pen; };
    std::vector<piece> pieces;
    double pen = 0;
    FT_UInt previous = 0;
    for (char ch : text) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
        if (previous != 0) {
            FT_Vector k{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &k);
            pen += static_cast<double>(k.x) * scale;
        }
        hires_glyph g = render_outline(face, static_cast<unsigned char>(ch), scale, zone_map::uniform, scale);
        const double advance = g.advance_px;
        pieces.push_back({std::move(g), pen});
        pen += advance;
        previous = index;
    }
    // A label wider than its region is narrowed to fit, keeping one pixel free on the right.
    const double squeeze = pen > r.w - 1 ? (r.w - 1) / pen : 1.0;
    const double start_x = std::round((r.w - pen * squeeze) / 2 + dx), base_y = std::round((r.h - cap) / 2 + dy);
    paint(atlas, r, [&](double x, double y) {
        for (const piece& p : pieces) {
            const double gx = ((x - start_x) / squeeze - std::round(p.pen) - p.g.origin_x) * oversample;
            const double gy = (y - base_y - p.g.origin_y) * oversample;
            const int c = static_cast<int>(gx), rr = static_cast<int>(gy);
            if (gx >= 0 && gy >= 0 && c < p.g.cols && rr < p.g.rows && p.g.at(c, rr) >= 0.5f) return true;
        }
        return false;
    });
}

// ---------------------------------------------------------------------------------------------
// Layout

// The regions whose place the program fixes: frames, icons, dial squares.
std::vector<region> fixed_regions()
{
    return {
        {"icon button, pressed", 0, 158, 29, 29},
        {"icon button, hot", 149, 43, 29, 29},
        {"highlight hot row", 149, 16, 21, 1},
        {"selected hot row", 149, 17, 21, 1},
        {"highlight pressed row", 149, 18, 21, 1},
        {"scroll-bar track", 29, 158, 15, 15},
        {"thumb dragged", 75, 36, 15, 7},
        {"thumb hot", 90, 36, 15, 7},
        {"thumb normal", 105, 36, 15, 7},
        {"panel frame", 149, 78, 29, 29},
        {"mode skip", 29, 184, 14, 14},
        {"mode texture", 52, 133, 14, 14},
        {"mode vertex", 52, 155, 14, 14},
        {"open", 0, 121, 52, 37},
        {"save", 139, 114, 42, 42},
        {"uv on", 75, 78, 74, 36},
        {"uv off", 75, 0, 74, 36},
        {"wire on", 75, 43, 74, 35},
        {"wire off", 0, 86, 74, 35},
        {"settings", 178, 43, 24, 24},
        {"settings toggle", 170, 16, 18, 18},
        {"list toggle", 177, 156, 26, 24},
        {"camera fly", 0, 0, 75, 43},
        {"camera orbit", 0, 43, 75, 43},
        {"mode button texture", 176, 8, 21, 8},
        {"mode button vertex", 149, 8, 27, 8},
        {"mode button skip", 180, 0, 21, 8},
        {"select all", 149, 19, 20, 8},
        {"select none", 149, 0, 31, 8},
        {"select invert", 149, 27, 18, 8},
        {"outer dial", 107 - 32, 146 - 32, 64, 64},
        {"inner dial", 158 - 19, 175 - 19, 38, 38},
    };
}

// Glyph rows the program fixes (character, off_x, off_y, w, h, u, v, advance).
std::map<int, glyph_row> fixed_glyphs()
{
    return {
        {' ', {0, 0, 0, 0, 180, 8, 3}},
        {'!', {1, 0, 3, 11, 72, 155, 4}},
        {'0', {0, 0, 9, 8, 122, 200, 9}},
        {'3', {0, -4, 8, 12, 195, 78, 8}},
        {'A', {0, 0, 11, 11, 199, 102, 11}},
        {'g', {0, -4, 9, 12, 52, 182, 9}},
        {'j', {-2, -4, 6, 15, 16, 187, 4}},
        {'<', {0, 0, 9, 9, 106, 200, 9}},
        {'>', {0, 0, 9, 9, 198, 114, 9}},
        {'~', {0, 2, 9, 3, 201, 27, 9}},
    };
}

// Kerning pairs the program fixes: (prev, next) -> amount.
std::map<std::pair<int, int>, int> fixed_kerning()
{
    return {
        {{'A', 'V'}, 1}, {{' ', 'A'}, 1}, {{'T', ','}, 1}, {{'V', 'A'}, 1},
        {{'T', 'a'}, 2}, {{'Y', 'o'}, 2}, {{'T', 'y'}, 2},
        {{'L', 'T'}, 3}, {{'P', '.'}, 3},
    };
}
constexpr int kerning_count = 207;
constexpr std::array<int, 4> kerning_amount_counts = {155, 48, 4, 0};  // amounts 1, 2, 3, 4

bool overlaps(const region& a, const region& b)
{
    return a.u < b.u + b.w && b.u < a.u + a.w && a.v < b.v + b.h && b.v < a.v + a.h;
}

// Every region inside the atlas and no two overlapping; prints each fault.
bool check_layout(const std::vector<region>& regions)
{
    bool ok = true;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const region& a = regions[i];
        if (a.u < 0 || a.v < 0 || a.u + a.w > atlas_size || a.v + a.h > atlas_size) {
            std::fprintf(stderr, "region %s leaves the atlas\n", a.name.c_str());
            ok = false;
        }
        for (std::size_t j = i + 1; j < regions.size(); ++j)
            if (overlaps(a, regions[j])) {
                std::fprintf(stderr, "regions %s and %s overlap\n", a.name.c_str(), regions[j].name.c_str());
                ok = false;
            }
    }
    return ok;
}

// The first free place (one texel of gap around it), scanning rows from the top of the atlas.
std::optional<std::pair<int, int>> find_place(const std::vector<region>& taken, int w, int h)
{
    for (int v = atlas_size - h - 1; v >= 1; --v)
        for (int u = 1; u + w + 1 <= atlas_size; ++u) {
            const region candidate{"", u - 1, v - 1, w + 2, h + 2};
            bool free = true;
            for (const region& r : taken)
                if (overlaps(candidate, r)) { free = false; break; }
            if (free) return std::make_pair(u, v);
        }
    return std::nullopt;
}

zone_map zones_of(int ch)
{
    switch (ch) {
    case '0': case '1': case '2': return zone_map::figure_low;
    case '6': case '8': return zone_map::figure_high;
    case '3': case '4': case '5': case '7': case '9': return zone_map::figure_descending;
    default: return zone_map::text;
    }
}

// ---------------------------------------------------------------------------------------------
// Frames, icons and dials

void paint_elements(canvas& atlas, const std::vector<region>& regions, const face_set& faces)
{
    std::map<std::string, region> by_name;
    for (const region& r : regions) by_name[r.name] = r;
    const auto& R = [&](const char* name) { return by_name.at(name); };

    // Nine-patch frames: a rounded rim and a lighter inside.
    for (const char* name : {"icon button, pressed", "icon button, hot", "panel frame"}) {
        const region r = R(name);
        const float fill = std::string(name) == "icon button, pressed" ? 0.55f
                           : std::string(name) == "icon button, hot" ? 0.3f : 0.4f;
        paint(atlas, r, rounded_fill(r.w, r.h, 10, 1.0), fill);
        paint(atlas, r, rounded_ring(r.w, r.h, 10, 1.6), 0.9f);
    }
    paint(atlas, R("scroll-bar track"), rounded_fill(15, 15, 6, 0.5), 0.25f);
    for (const auto& [name, strength] : {std::pair{"thumb dragged", 0.95f}, {"thumb hot", 0.8f}, {"thumb normal", 0.6f}})
        paint(atlas, R(name), [](double x, double) { return x >= 3 && x <= 12; }, strength);
    // Row strips: faded ends, solid middle.
    for (const auto& [name, strength] : {std::pair{"highlight hot row", 0.3f}, {"selected hot row", 0.7f},
                                         {"highlight pressed row", 0.5f}}) {
        const region r = R(name);
        for (int x = 0; x < r.w; ++x) {
            const float edge = std::min(1.0f, std::min(x + 0.5f, r.w - x - 0.5f) / 4.0f);
            atlas.at(r.u + x, r.v) = strength * edge;
        }
    }

    // Mode icons of the object list.
    {
        const region skip = R("mode skip");
        paint(atlas, skip, ring(7, 7, 4.5, 6.2));
        paint(atlas, skip, segment(2.5, 2.5, 11.5, 11.5, 0.9));
        const region tex = R("mode texture");
        paint(atlas, tex, [](double x, double y) {
            if (x < 1 || y < 1 || x > 13 || y > 13) return false;
            return ((static_cast<int>((x - 1) / 4) + static_cast<int>((y - 1) / 4)) & 1) == 0 ||
                   x < 1.8 || y < 1.8 || x > 12.2 || y > 12.2;
        });
        const region vert = R("mode vertex");
        paint(atlas, vert, segment(2.5, 2.5, 11.5, 2.5, 0.5), 0.6f);
        paint(atlas, vert, segment(2.5, 2.5, 7, 11.5, 0.5), 0.6f);
        paint(atlas, vert, segment(11.5, 2.5, 7, 11.5, 0.5), 0.6f);
        for (auto [x, y] : {std::pair{2.5, 2.5}, {11.5, 2.5}, {7.0, 11.5}}) paint(atlas, vert, disc(x, y, 2.2));
    }

    // Toolbar icons.
    {
        const region open = R("open");
        paint(atlas, open, [](double x, double y) {  // folder
            const bool body = in_rounded(x, y, 4, 3, 48, 28, 2) && !in_rounded(x, y, 6, 5, 46, 26, 1);
            const bool tab = in_rounded(x, y, 4, 26, 20, 33, 2) && !in_rounded(x, y, 6, 28, 18, 31, 1) && y > 27;
            return body || tab;
        });
        paint(atlas, open, segment(26, 9, 26, 21, 1.3));
        paint(atlas, open, segment(26, 21, 21, 16, 1.3));
        paint(atlas, open, segment(26, 21, 31, 16, 1.3));

        const region save = R("save");
        paint(atlas, save, [](double x, double y) {  // disk
            const bool outer = in_rounded(x, y, 5, 5, 37, 37, 3) && !in_rounded(x, y, 7.5, 7.5, 34.5, 34.5, 1.5);
            const bool label = x >= 11 && x <= 31 && y >= 7 && y <= 18 && !(x > 13 && x < 29 && y > 9 && y < 16);
            const bool shutter = x >= 13 && x <= 29 && y >= 26 && y <= 35 && !(x > 22 && x < 26 && y > 28 && y < 33);
            return outer || label || shutter;
        });

        paint_label(atlas, faces.bold, R("uv on"), "UV", 15, -10);
        paint(atlas, R("uv on"), [](double x, double y) {  // switch on: filled, knob right
            return in_rounded(x, y, 46, 11, 70, 25, 7) && (x - 63) * (x - 63) + (y - 18) * (y - 18) > 20;
        });
        paint_label(atlas, faces.bold, R("uv off"), "3D", 15, -10);
        paint(atlas, R("uv off"), [](double x, double y) {
            return in_rounded(x, y, 46, 11, 70, 25, 7) && !in_rounded(x, y, 48, 13, 68, 23, 5);
        });
        paint(atlas, R("uv off"), disc(53, 18, 4.5));
        paint_label(atlas, faces.bold, R("wire on"), "Wire", 12, -12);
        paint(atlas, R("wire on"), [](double x, double y) {
            return in_rounded(x, y, 48, 11, 70, 25, 7) && (x - 63) * (x - 63) + (y - 18) * (y - 18) > 20;
        });
        paint_label(atlas, faces.bold, R("wire off"), "Solid", 12, -12);
        paint(atlas, R("wire off"), [](double x, double y) {
            return in_rounded(x, y, 48, 11, 70, 25, 7) && !in_rounded(x, y, 50, 13, 68, 23, 5);
        });
        paint(atlas, R("wire off"), disc(55, 18, 4.5));

        const region settings = R("settings");  // gear
        paint(atlas, settings, [](double x, double y) {
            const double dx = x - 12, dy = y - 12, d = std::sqrt(dx * dx + dy * dy);
            const double angle = std::atan2(dy, dx);
            const double tooth = std::cos(angle * 8) > 0.2 ? 10.5 : 8.0;
            return d <= tooth && d >= 3.5;
        });
        const region toggle = R("settings toggle");  // sliders
        for (double y : {4.0, 9.0, 14.0}) paint(atlas, toggle, segment(2, y, 16, y, 0.7));
        for (auto [x, y] : {std::pair{6.0, 4.0}, {12.0, 9.0}, {8.0, 14.0}}) paint(atlas, toggle, disc(x, y, 2.2));
        const region list = R("list toggle");  // list lines
        for (double y : {5.0, 12.0, 19.0}) {
            paint(atlas, list, disc(4, y, 2));
            paint(atlas, list, segment(9, y, 23, y, 1.1));
        }
        paint_label(atlas, faces.bold, R("camera fly"), "Fly", 14);
        paint_label(atlas, faces.bold, R("camera orbit"), "Orbit", 14);
        paint_label(atlas, faces.bold, R("mode button texture"), "TEX", 7);
        paint_label(atlas, faces.bold, R("mode button vertex"), "VERT", 7);
        paint_label(atlas, faces.bold, R("mode button skip"), "SKIP", 7);
        paint_label(atlas, faces.bold, R("select all"), "ALL", 7);
        paint_label(atlas, faces.bold, R("select none"), "NONE", 7);
        paint_label(atlas, faces.bold, R("select invert"), "INV", 7);
    }

    // Dial squares: a disc the wedge shows through, with a rim and hour ticks.
    for (const auto& [name, radius] : {std::pair{"outer dial", 32.0}, {"inner dial", 19.0}}) {
        const region r = R(name);
        paint(atlas, r, disc(radius, radius, radius - 1.5), 0.75f);
        paint(atlas, r, ring(radius, radius, radius - 3.0, radius - 1.0), 1.0f);
        for (int hour = 0; hour < 12; ++hour) {
            const double a = hour * 3.14159265358979 / 6;
            paint(atlas, r, segment(radius + std::sin(a) * (radius - 7), radius + std::cos(a) * (radius - 7),
                                    radius + std::sin(a) * (radius - 3), radius + std::cos(a) * (radius - 3), 0.7),
                  1.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Output

bool write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

const char* generated_note =
    "// Generated by tools/font_atlas.cpp (scripts/make_font_atlas.sh) from DejaVu Sans\n"
    "// (Bitstream Vera licence, Debian package fonts-dejavu-core). Do not edit.\n";

std::string tables_source(const std::array<glyph_row, 95>& rows, const std::vector<std::uint16_t>& kerning)
{
    std::string s = generated_note;
    s += "\n#include \"kelvor3/gui/font.hpp\"\n\nnamespace gui {\n\n";
    s += "// off_x, off_y, w, h, u, v, advance of the characters 32 (space) to 126 (tilde).\n";
    s += "const std::array<glyph, 95> glyph_table = {{\n";
    for (int i = 0; i < 95; ++i) {
        const glyph_row& g = rows[static_cast<std::size_t>(i)];
        const int ch = i + 32;
        const std::string label = ch == ' ' ? "space" : ch == '\\' ? "backslash" : std::string(1, char(ch));
        char line[160];
        std::snprintf(line, sizeof line, "    {%d, %d, %d, %d, %d, %d, %d},  // %d %s\n", g.off_x, g.off_y, g.w, g.h,
                      g.u, g.v, g.advance, ch, label.c_str());
        s += line;
    }
    s += "}};\n\n";
    s += "// ((next * 128 + prev) * 4) | (amount - 1), ascending; the kerning is -amount pixels.\n";
    s += "const std::array<std::uint16_t, " + std::to_string(kerning.size()) + "> kerning_table = {{\n";
    for (std::size_t i = 0; i < kerning.size(); ++i) {
        if (i % 10 == 0) s += "   ";
        s += " " + std::to_string(kerning[i]) + ",";
        if (i % 10 == 9 || i + 1 == kerning.size()) s += "\n";
    }
    s += "}};\n\n} // namespace gui\n";
    return s;
}

std::string atlas_source(const std::vector<unsigned char>& rgba)
{
    std::string s = generated_note;
    s += "\n#include \"kelvor3/gui/atlas_image.hpp\"\n\nnamespace gui {\n\n";
    s += "// 256 x 256 texels, R G B A, row 0 first.\n";
    s += "alignas(4) const unsigned char atlas_image[262144] = {\n";
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (i % 64 == 0) s += " ";
        const unsigned char c = rgba[i], a = rgba[i + 3];
        // Texels are grey: R = G = B.
        s += " " + std::to_string(c) + "," + std::to_string(c) + "," + std::to_string(c) + "," + std::to_string(a) + ",";
        if (i % 64 == 60) s += "\n";
    }
    s += "};\n\n} // namespace gui\n";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: font_atlas REGULAR.ttf BOLD.ttf OUT_DIR [PREVIEW.png]\n");
        return 1;
    }
    face_set faces;
    if (FT_Init_FreeType(&faces.library) != 0 || FT_New_Face(faces.library, argv[1], 0, &faces.regular) != 0 ||
        FT_New_Face(faces.library, argv[2], 0, &faces.bold) != 0) {
        std::fprintf(stderr, "cannot open the fonts\n");
        return 1;
    }
    const double x_scale = 11.0 / cap_units;

    canvas atlas;
    std::vector<region> regions = fixed_regions();
    const std::size_t element_count = regions.size();
    const auto fixed = fixed_glyphs();

    // Render every character; fixed rows first take their places, then the others are packed
    // into the free space, tallest first.
    std::array<glyph_row, 95> rows{};
    std::array<hires_glyph, 95> renders;
    std::array<glyph_row, 95> inks{};
    for (int ch = 32; ch < 127; ++ch) {
        const std::size_t i = static_cast<std::size_t>(ch - 32);
        renders[i] = render_outline(faces.regular, static_cast<unsigned long>(ch), x_scale, zones_of(ch), x_scale);
        const auto box = ink_box(renders[i], 0.2f);
        glyph_row row;
        row.advance = static_cast<int>(std::lround(renders[i].advance_px));
        if (zones_of(ch) != zone_map::text) row.advance = 9;
        if (ch == 'V') row.advance = 10;
        if (box) {
            inks[i] = *box;
            row.off_x = box->off_x; row.off_y = box->off_y; row.w = box->w; row.h = box->h;
            const auto tight = ink_box(renders[i], 0.001f);  // the whole ink, spread into the box
            inks[i] = *tight;
            switch (zones_of(ch)) {  // old-style figures stand on their zones
            case zone_map::figure_low: row.off_y = 0; row.h = 8; break;
            case zone_map::figure_high: row.off_y = 0; row.h = 11; break;
            case zone_map::figure_descending: row.off_y = -4; row.h = 12; break;
            case zone_map::text: case zone_map::uniform: break;
            }
        }
        if (auto f = fixed.find(ch); f != fixed.end()) row = f->second;
        rows[i] = row;
        if (fixed.count(ch) && row.w > 0)
            regions.push_back({std::string("glyph ") + static_cast<char>(ch), row.u, row.v, row.w, row.h});
    }
    std::vector<int> order;
    for (int ch = 32; ch < 127; ++ch)
        if (!fixed.count(ch) && rows[static_cast<std::size_t>(ch - 32)].w > 0) order.push_back(ch);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rows[static_cast<std::size_t>(a - 32)].h > rows[static_cast<std::size_t>(b - 32)].h;
    });
    for (int ch : order) {
        glyph_row& row = rows[static_cast<std::size_t>(ch - 32)];
        const auto place = find_place(regions, row.w, row.h);
        if (!place) {
            std::fprintf(stderr, "no room for glyph %c\n", ch);
            return 1;
        }
        row.u = place->first;
        row.v = place->second;
        regions.push_back({std::string("glyph ") + static_cast<char>(ch), row.u, row.v, row.w, row.h});
    }
    if (!check_layout(regions)) return 1;
    std::printf("%zu regions (%zu elements), no overlaps\n", regions.size(), element_count);

    for (int ch = 33; ch < 127; ++ch) {
        const std::size_t i = static_cast<std::size_t>(ch - 32);
        const glyph_row& row = rows[i];
        if (row.w > 0 && renders[i].cols > 0) place_glyph(atlas, renders[i], inks[i], row.u, row.v, row.w, row.h);
    }
    paint_elements(atlas, regions, faces);

    // Kerning: the fixed pairs, then the font's strongest pairs among the printable characters,
    // their amounts given by rank so the table has its fixed count of each amount.
    const auto fixed_pairs = fixed_kerning();
    std::array<int, 4> remaining = kerning_amount_counts;
    for (const auto& [pair, amount] : fixed_pairs) --remaining[static_cast<std::size_t>(amount - 1)];
    struct candidate { double units; int prev, next; };
    std::vector<candidate> candidates;
    for (int a = 32; a < 127; ++a)
        for (int b = 32; b < 127; ++b) {
            if (fixed_pairs.count({a, b})) continue;
            FT_Vector k{};
            FT_Get_Kerning(faces.regular, FT_Get_Char_Index(faces.regular, static_cast<FT_ULong>(a)),
                           FT_Get_Char_Index(faces.regular, static_cast<FT_ULong>(b)), FT_KERNING_UNSCALED, &k);
            if (k.x < 0) candidates.push_back({static_cast<double>(-k.x), a, b});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const candidate& x, const candidate& y) { return x.units > y.units; });
    std::vector<std::uint16_t> kerning;
    for (const auto& [pair, amount] : fixed_pairs)
        kerning.push_back(static_cast<std::uint16_t>(((pair.second * 128 + pair.first) * 4) | (amount - 1)));
    std::size_t next = 0;
    for (int amount = 4; amount >= 1; --amount)
        for (int n = 0; n < remaining[static_cast<std::size_t>(amount - 1)]; ++n, ++next) {
            if (next >= candidates.size()) {
                std::fprintf(stderr, "the font has too few kerning pairs\n");
                return 1;
            }
            const candidate& c = candidates[next];
            kerning.push_back(static_cast<std::uint16_t>(((c.next * 128 + c.prev) * 4) | (amount - 1)));
        }
    std::sort(kerning.begin(), kerning.end());
    if (kerning.size() != kerning_count) {
        std::fprintf(stderr, "kerning table has %zu entries\n", kerning.size());
        return 1;
    }

    std::vector<unsigned char> rgba(atlas_size * atlas_size * 4, 0);
    for (int i = 0; i < atlas_size * atlas_size; ++i) {
        const auto c = static_cast<unsigned char>(std::lround(std::clamp(atlas.cover[static_cast<std::size_t>(i)], 0.0f, 1.0f) * 255));
        rgba[static_cast<std::size_t>(i) * 4 + 0] = c;
        rgba[static_cast<std::size_t>(i) * 4 + 1] = c;
        rgba[static_cast<std::size_t>(i) * 4 + 2] = c;
        rgba[static_cast<std::size_t>(i) * 4 + 3] = c > 0 ? 255 : 0;
    }
    const std::string out_dir = argv[3];
    if (!write_text(out_dir + "/font_tables.cpp", tables_source(rows, kerning)) ||
        !write_text(out_dir + "/atlas_image.cpp", atlas_source(rgba))) {
        std::fprintf(stderr, "cannot write into %s\n", out_dir.c_str());
        return 1;
    }
    if (argc > 4) {  // preview, flipped so that it reads upright, on a mid-grey ground
        std::vector<unsigned char> preview(atlas_size * atlas_size * 3);
        for (int y = 0; y < atlas_size; ++y)
            for (int x = 0; x < atlas_size; ++x) {
                const std::size_t src = static_cast<std::size_t>((atlas_size - 1 - y) * atlas_size + x) * 4;
                const std::size_t dst = static_cast<std::size_t>(y * atlas_size + x) * 3;
                const int c = rgba[src], a = rgba[src + 3];
                preview[dst] = static_cast<unsigned char>(a ? 255 - c : 200);
                preview[dst + 1] = static_cast<unsigned char>(a ? 255 - c : 220);
                preview[dst + 2] = static_cast<unsigned char>(a ? 255 - c : 255);
            }
        stbi_write_png(argv[4], atlas_size, atlas_size, 3, preview.data(), atlas_size * 3);
    }
    return 0;
}
