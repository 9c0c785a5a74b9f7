// Split times of polygons of five corners and more (ear clipping): many small polygons, where
// the per-polygon work shows, and single large ones, where clipping's quadratic cost does; each
// without and with repeated positions (rings around holes through a bridge).
//
//   bench_polygon_split
//
// Every figure is the best of five runs, in process CPU time. Measured on the development machine
// (RelWithDebInfo, one core of a busy machine); in brackets the split before it handled holes,
// which gave up on the rings at once and covered their holes:
//   200,000 pentagons                                  0.04 s  (0.04 s)
//   100,000 12-gons                                    0.10 s  (0.11 s)
//   100,000 square rings around square holes           0.08 s  (0.06 s)
//   10,000 32-gon rings around 32-gon holes            0.33 s  (0.17 s)
//   one 4000-corner star                               0.08 s  (0.08 s)
//   one 3000-gon ring around a 3000-gon hole           0.22 s  (0.18 s)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "kelvor3/mesh/polygon_split.hpp"

namespace {

using u32 = std::uint32_t;
using vmath::t_vec3;
constexpr double pi = 3.14159265358979323846;

struct polygons {
    std::vector<t_vec3> positions;
    std::vector<u32> corners, sizes;
};

double cpu_now()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Appends a regular polygon of n corners of radius r around (x, y), walked clockwise or not,
// and returns the number of its first position.
u32 add_circle(polygons& p, int n, double r, double x, double y, bool clockwise, double wobble = 0)
{
    const u32 first = u32(p.positions.size());
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -2 : 2) * pi * i / n;
        const double ri = r * (1 + wobble * ((i % 2) ? -1 : 1));
        p.positions.push_back({float(x + ri * std::cos(a)), float(y + ri * std::sin(a)), 0});
    }
    return first;
}

// count polygons of n corners each, side by side.
polygons small(int count, int n)
{
    polygons p;
    for (int k = 0; k < count; ++k) {
        const u32 first = add_circle(p, n, 0.4, k % 1000, k / 1000, false, 0.1);
        for (int i = 0; i < n; ++i)
            p.corners.push_back(first + u32(i));
        p.sizes.push_back(u32(n));
    }
    return p;
}

// count rings, each of n corners around a hole of n, joined by a bridge: 2n + 2 corners.
polygons rings(int count, int n, double hole)
{
    polygons p;
    for (int k = 0; k < count; ++k) {
        const double x = k % 1000, y = k / 1000;
        const u32 outer = add_circle(p, n, 0.4, x, y, false);
        const u32 inner = add_circle(p, n, 0.4 * hole, x, y, true);
        for (int i = 0; i <= n; ++i)
            p.corners.push_back(outer + u32(i % n));
        for (int i = 0; i <= n; ++i)
            p.corners.push_back(inner + u32(i % n));
        p.sizes.push_back(u32(2 * n + 2));
    }
    return p;
}

void run(const char* name, const polygons& p)
{
    double best = 1e30;
    std::vector<u32> triangles;
    for (int round = 0; round < 5; ++round) {
        triangles.clear();
        const double start = cpu_now();
        std::size_t cursor = 0;
        for (const u32 n : p.sizes) {
            kelvor3::ear_clip(p.positions, p.corners.data() + cursor, n, triangles);
            cursor += n;
        }
        best = std::min(best, cpu_now() - start);
    }
    std::printf("%-40s %8zu polygons %9zu triangles %9.3f s\n", name, p.sizes.size(), triangles.size() / 3, best);
}

} // namespace

int main()
{
    run("pentagons", small(200000, 5));
    run("12-gons", small(100000, 12));
    run("square rings around square holes", rings(100000, 4, 0.5));
    run("32-gon rings around 32-gon holes", rings(10000, 32, 0.96));
    run("4000-corner star", small(1, 4000));
    run("3000-gon ring around a 3000-gon hole", rings(1, 3000, 0.96));
    return 0;
}
