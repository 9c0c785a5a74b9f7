// Draws the window icon of kelvor: a ball resting on a floor, lit by the sky alone, so that its
// shading is its ambient occlusion, on a rounded tile. Writes it as a C++ source and, when asked,
// as a PNG to look at:
//
//   window_icon OUT.cpp [PREVIEW.png]
//
// scripts/make_window_icon.sh builds and runs it.
//
// The scene is seen along a parallel projection from 30 degrees above the floor. The occlusion is
// exact for both surfaces: a point of the ball with normal n sees the sky above its horizontal
// plane, (1 + n.y) / 2 of its cosine-weighted hemisphere; a floor point at distance d from the
// ball's centre (radius r) loses r^3 / d^3 of its sky to the ball. Every pixel averages 8 x 8
// samples; the tile's rounded edge is its alpha.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int icon_size = 48;
constexpr int samples = 8;

struct vec3 {
    double x, y, z;
};
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The tile: its corners and corner radius in pixels, and the width of its dark rim.
constexpr double tile_min = 1.0, tile_max = 47.0, tile_radius = 9.0, rim_width = 1.5;

// The ball (radius in pixels of the projection) and where its centre shows on the icon.
constexpr double ball_radius = 12.5;
constexpr double ball_x = 24.0, ball_y = 21.0;  // from the top-left corner, y down

// Colours of full occlusion, of the ball and of the floor under open sky, and of the tile's rim.
// The floor is a little darker and cooler than the ball, so that the ball's lit top stands out.
constexpr vec3 shadow_colour{34, 44, 66};
constexpr vec3 ball_colour{250, 248, 240};
constexpr vec3 floor_colour{214, 220, 230};
constexpr vec3 rim_colour{36, 44, 60};

// Distance from (x, y) to the tile's rounded rectangle (negative inside).
double tile_distance(double x, double y)
{
    const double inner_min = tile_min + tile_radius, inner_max = tile_max - tile_radius;
    const double dx = std::max({inner_min - x, 0.0, x - inner_max});
    const double dy = std::max({inner_min - y, 0.0, y - inner_max});
    if (dx > 0 || dy > 0)
        return std::sqrt(dx * dx + dy * dy) - tile_radius;
    return -std::min({x - tile_min, tile_max - x, y - tile_min, tile_max - y});
}

// What the ray through icon point (x, y), y down, meets first.
struct surface_point {
    bool ball;   // the ball, else the floor
    double sky;  // the sky it sees: 1 open, 0 fully occluded
};

surface_point first_hit(double x, double y)
{
    const double elevation = 30.0 * 3.14159265358979 / 180.0;
    const vec3 centre{0, ball_radius, 0};
    // Parallel rays looking down at the floor; the ball's centre projects to (ball_x, ball_y).
    const vec3 direction{0, -std::sin(elevation), -std::cos(elevation)};
    const vec3 right{1, 0, 0};
    const vec3 up{0, std::cos(elevation), -std::sin(elevation)};
    const vec3 origin = centre + right * (x - ball_x) + up * (ball_y - y) - direction * 100.0;

    // The ball first: it stands in front of the floor wherever the ray meets it.
    const vec3 to_centre = centre - origin;
    const double along = dot(to_centre, direction);
    const double miss = dot(to_centre, to_centre) - along * along;
    if (miss <= ball_radius * ball_radius) {
        const double t = along - std::sqrt(ball_radius * ball_radius - miss);
        const vec3 normal = (origin + direction * t - centre) * (1.0 / ball_radius);
        return {true, (1.0 + normal.y) / 2.0};
    }
    const double t = -origin.y / direction.y;
    const vec3 floor = origin + direction * t;
    const vec3 d = floor - centre;
    const double distance = std::sqrt(dot(d, d));
    return {false, 1.0 - std::pow(ball_radius / distance, 3.0)};
}

std::vector<unsigned char> draw_icon()
{
    std::vector<unsigned char> rgba(icon_size * icon_size * 4, 0);
    for (int py = 0; py < icon_size; ++py)
        for (int px = 0; px < icon_size; ++px) {
            vec3 colour{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = px + (sx + 0.5) / samples, y = py + (sy + 0.5) / samples;
                    const double edge = tile_distance(x, y);
                    if (edge > 0)
                        continue;
                    ++covered;
                    if (edge > -rim_width) {
                        colour = colour + rim_colour;
                        continue;
                    }
                    const surface_point hit = first_hit(x, y);
                    const vec3 lit = hit.ball ? ball_colour : floor_colour;
                    colour = colour + shadow_colour + (lit - shadow_colour) * hit.sky;
                }
            unsigned char* p = &rgba[static_cast<std::size_t>((py * icon_size + px) * 4)];
            if (covered == 0)
                continue;  // transparent black outside the tile
            for (int c = 0; c < 3; ++c) {
                const double value = (c == 0 ? colour.x : c == 1 ? colour.y : colour.z) / covered;
                p[c] = static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
            }
            p[3] = static_cast<unsigned char>(std::lround(255.0 * covered / (samples * samples)));
        }
    return rgba;
}

std::string icon_source(const std::vector<unsigned char>& rgba)
{
    std::string s =
        "// Generated by tools/window_icon.cpp (scripts/make_window_icon.sh). Do not edit.\n\n"
        "#include \"kelvor3/app/window_icon.hpp\"\n\nnamespace kelvor3 {\n\n";
    s += "// " + std::to_string(icon_size) + " x " + std::to_string(icon_size) +
         " pixels, R G B A, the top row first.\n";
    s += "alignas(4) const unsigned char window_icon_image[" + std::to_string(rgba.size()) + "] = {\n";
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (i % 48 == 0)
            s += " ";
        for (std::size_t c = 0; c < 4; ++c)
            s += (c == 0 ? " " : "") + std::to_string(rgba[i + c]) + ",";
        if (i % 48 == 44)
            s += "\n";
    }
    s += "};\n\n} // namespace kelvor3\n";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_icon OUT.cpp [PREVIEW.png]\n");
        return 1;
    }
    const std::vector<unsigned char> rgba = draw_icon();
    std::ofstream out(argv[1], std::ios::binary);
    out << icon_source(rgba);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc > 2 && !stbi_write_png(argv[2], icon_size, icon_size, 4, rgba.data(), icon_size * 4)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
