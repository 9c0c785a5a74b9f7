// Unwrap times of large meshes: a bumpy torus of 50k quads, and three meshes whose every face is
// a chart of its own (flat shading welds nothing) next to a smooth mesh of the same size.
//
// Measured on the development machine (RelWithDebInfo, best of three runs, 8 cores busy with
// other builds):
//   bumpy torus, 100,000 triangles                               1.29 s
//   flat-shaded sphere, 48,896 triangles (48,896 charts)         0.09 s   smooth: 0.23 s
//   flat-shaded sphere, 24,576 quads and triangles (as many)     0.10 s   smooth: 0.32 s
//   soup of 20,000 separate triangles (20,000 charts)            0.04 s   smooth grid of 20,000 triangles: 0.12 s

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "kelvor3/unwrap/unwrap.hpp"

namespace {

using u32 = std::uint32_t;
constexpr double pi = 3.14159265358979323846;

struct poly_mesh {
    std::vector<vmath::t_vec3> positions;
    std::vector<u32> corners, sizes;

    void add(std::initializer_list<u32> polygon)
    {
        corners.insert(corners.end(), polygon);
        sizes.push_back(u32(polygon.size()));
    }
};

poly_mesh bumpy_torus(int segments, int sides)
{
    poly_mesh m;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * pi * i / segments, b = 2 * pi * j / sides;
            const double small = 0.35 + 0.03 * std::sin(7 * a) * std::cos(5 * b);
            const double r = 1.0 + small * std::cos(b);
            m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), float(small * std::sin(b))});
        }
    auto at = [&](int i, int j) { return u32((i % segments) * sides + (j % sides)); };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            m.add({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return m;
}

// A sphere of quad bands between rings and triangle fans at the poles: segments * (rings - 2)
// quads and 2 * segments triangles; with split_quads every quad is two triangles.
poly_mesh sphere(int segments, int rings, bool split_quads)
{
    poly_mesh m;
    for (int i = 1; i < rings; ++i) {
        const double a = pi * i / rings;
        for (int s = 0; s < segments; ++s) {
            const double b = 2.0 * pi * s / segments;
            m.positions.push_back({float(std::sin(a) * std::cos(b)), float(std::sin(a) * std::sin(b)), float(-std::cos(a))});
        }
    }
    const u32 south = u32(m.positions.size()), north = south + 1;
    m.positions.push_back({0, 0, -1});
    m.positions.push_back({0, 0, 1});
    auto at = [&](int ring, int s) { return u32(ring * segments + (s % segments)); };
    for (int i = 0; i + 2 < rings; ++i)
        for (int s = 0; s < segments; ++s) {
            const u32 a = at(i, s), b = at(i, s + 1), c = at(i + 1, s + 1), d = at(i + 1, s);
            if (split_quads) {
                m.add({a, b, c});
                m.add({a, c, d});
            } else {
                m.add({a, b, c, d});
            }
        }
    for (int s = 0; s < segments; ++s) {
        m.add({south, at(0, s + 1), at(0, s)});
        m.add({at(rings - 2, s), at(rings - 2, s + 1), north});
    }
    return m;
}

// Flat shading: every polygon gets vertices of its own.
poly_mesh flat(const poly_mesh& smooth)
{
    poly_mesh m;
    m.sizes = smooth.sizes;
    for (const u32 v : smooth.corners) {
        m.corners.push_back(u32(m.positions.size()));
        m.positions.push_back(smooth.positions[v]);
    }
    return m;
}

// Triangles of similar size, each on vertices of its own, scattered through a cube.
poly_mesh soup(int count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-1.0f, 1.0f), offset(-0.03f, 0.03f);
    poly_mesh m;
    for (int t = 0; t < count; ++t) {
        const float x = place(random), y = place(random), z = place(random);
        const u32 first = u32(m.positions.size());
        for (int k = 0; k < 3; ++k)
            m.positions.push_back({x + offset(random), y + offset(random), z + offset(random)});
        m.add({first, first + 1, first + 2});
    }
    return m;
}

// A grid of quads joined along their edges (two triangles each).
poly_mesh grid(int nx, int ny)
{
    poly_mesh m;
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x)
            m.positions.push_back({float(x) * 0.01f, float(y) * 0.01f, 0.02f * float(std::sin(x * 0.1) * std::cos(y * 0.1))});
    auto at = [&](int x, int y) { return u32(y * (nx + 1) + x); };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            m.add({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    return m;
}

std::size_t triangles(const poly_mesh& m)
{
    std::size_t n = 0;
    for (const u32 size : m.sizes)
        n += size >= 3 ? size - 2 : 0;
    return n;
}

bool run(const char* name, const poly_mesh& m)
{
    std::vector<std::array<float, 2>> uvs;
    std::vector<u32> uv_indices;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = kelvor3::uv_unwrap(m.positions, m.corners, m.sizes, uvs, uv_indices);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%-34s %6zu faces %6zu triangles: %-6s %6zu UVs %7.3f s\n", name, m.sizes.size(), triangles(m),
                ok ? "ok" : "failed", uvs.size(), std::chrono::duration<double>(end - start).count());
    return ok;
}

} // namespace

int main()
{
    bool ok = run("bumpy torus", bumpy_torus(250, 200));
    ok = run("flat-shaded sphere (triangles)", flat(sphere(128, 192, true))) && ok;
    ok = run("smooth sphere (triangles)", sphere(128, 192, true)) && ok;
    ok = run("flat-shaded sphere (quads)", flat(sphere(128, 192, false))) && ok;
    ok = run("smooth sphere (quads)", sphere(128, 192, false)) && ok;
    ok = run("triangle soup", soup(20000)) && ok;
    ok = run("smooth grid", grid(100, 100)) && ok;
    return ok ? 0 : 1;
}
