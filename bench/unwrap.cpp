// Unwraps a 100k-triangle mesh (a bumpy torus of 50k quads) and reports the time.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kelvor3/unwrap/unwrap.hpp"

int main()
{
    constexpr int segments = 250, sides = 200;
    constexpr double pi = 3.14159265358979323846;
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> corners, sizes;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * pi * i / segments, b = 2 * pi * j / sides;
            const double small = 0.35 + 0.03 * std::sin(7 * a) * std::cos(5 * b);
            const double r = 1.0 + small * std::cos(b);
            positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)), float(small * std::sin(b))});
        }
    auto at = [&](int i, int j) { return std::uint32_t((i % segments) * sides + (j % sides)); };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            corners.insert(corners.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            sizes.push_back(4);
        }

    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = kelvor3::uv_unwrap(positions, corners, sizes, uvs, uv_indices);
    const auto end = std::chrono::steady_clock::now();
    std::printf("unwrap of %zu triangles: %s, %zu UVs, %.3f s\n", sizes.size() * 2, ok ? "ok" : "failed", uvs.size(),
                std::chrono::duration<double>(end - start).count());
    return ok ? 0 : 1;
}
