#include "kelvor3/ostrel/sample_directions.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace ostrel
{
const std::array<vmath::t_vec3, 12> icosahedron = {{
    {0.0f, 0.0f, 1.0f},
    {0.894427f, 0.0f, 0.447214f},
    {0.276393f, 0.850651f, 0.447214f},
    {-0.723607f, 0.525731f, 0.447214f},
    {-0.723607f, -0.525731f, 0.447214f},
    {0.276393f, -0.850651f, 0.447214f},
    {0.276393f, 0.850651f, -0.447214f},
    {-0.723607f, 0.525731f, -0.447214f},
    {-0.723607f, -0.525731f, -0.447214f},
    {0.276393f, -0.850651f, -0.447214f},
    {0.894427f, 0.0f, -0.447214f},
    {0.0f, 0.0f, -1.0f},
}};

namespace
{
struct edge
{
    unsigned a, b;
};

// The 30 edges in the order their inner points are stored.
constexpr edge edges[30] = {
    {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},                 // around the zenith
    {1, 2},  {2, 3},  {3, 4},  {4, 5},  {5, 1},                 // upper ring
    {1, 6},  {2, 7},  {3, 8},  {4, 9},  {5, 10},                // upper to lower, one way
    {1, 10}, {2, 6},  {3, 7},  {4, 8},  {5, 9},                 // upper to lower, the other way
    {6, 7},  {7, 8},  {8, 9},  {9, 10}, {10, 6},                // lower ring
    {11, 6}, {11, 7}, {11, 8}, {11, 9}, {11, 10},               // around the nadir
};

struct face
{
    unsigned apex;
    edge first, second;
};

// The 20 faces in the order their inner points are stored: apex and the two edges leaving it.
constexpr face faces[20] = {
    {0, {0, 1}, {0, 2}},   {0, {0, 2}, {0, 3}},   {0, {0, 3}, {0, 4}},
    {0, {0, 4}, {0, 5}},   {0, {0, 5}, {0, 1}},
    {1, {1, 10}, {1, 6}},  {2, {2, 6}, {2, 7}},   {3, {3, 7}, {3, 8}},
    {4, {4, 8}, {4, 9}},   {5, {5, 9}, {5, 10}},
    {6, {2, 6}, {1, 6}},   {7, {3, 7}, {2, 7}},   {8, {4, 8}, {3, 8}},
    {9, {5, 9}, {4, 9}},   {10, {1, 10}, {5, 10}},
    {11, {11, 7}, {11, 6}}, {11, {11, 8}, {11, 7}}, {11, {11, 9}, {11, 8}},
    {11, {11, 10}, {11, 9}}, {11, {11, 6}, {11, 10}},
};

unsigned edge_index(edge e)
{
    for (unsigned i = 0; i < 30; ++i)
        if ((edges[i].a == e.a && edges[i].b == e.b) || (edges[i].a == e.b && edges[i].b == e.a))
            return i;
    throw std::logic_error("unknown icosahedron edge");
}

// Index of the point r edge steps away from apex along edge e (one end of e is apex), for
// subdivision level s with m = s - 1 inner points per edge.
unsigned point_from_apex(edge e, unsigned apex, unsigned r, unsigned s)
{
    const unsigned m = s - 1;
    const unsigned i = edge_index(e);
    const unsigned k = edges[i].a == apex ? r : s - r; // k-th point from the edge's first vertex
    return 12 + i * m + k - 1;
}
} // namespace

uint32_t direction_count(unsigned segments)
{
    if (segments == 0 || segments > max_segments)
        throw std::runtime_error("invalid subdivision level " + std::to_string(segments) +
                                 " (must be 1 to " + std::to_string(max_segments) + ")");
    return 10u * segments * segments + 2u;
}

unsigned arc_points(unsigned a, unsigned b, unsigned next, unsigned n, vmath::t_vec3* array)
{
    if (n < 2)
        return next;
    const vmath::t_vec3 pa = array[a];
    const vmath::t_vec3 pb = array[b];
    const float omega = std::acos(pa.x * pb.x + pa.y * pb.y + pa.z * pb.z);
    const float k = 1.0f / std::sin(omega);
    const vmath::t_vec3 ka{pa.x * k, pa.y * k, pa.z * k};
    const vmath::t_vec3 kb{pb.x * k, pb.y * k, pb.z * k};
    const float step = omega / static_cast<float>(n);
    float t = 0.0f;
    for (unsigned i = 1; i < n; ++i)
    {
        t += step; // accumulated, not i * step
        const float wa = std::sin(omega - t);
        const float wb = std::sin(t);
        array[next++] = vmath::t_vec3{wa * ka.x + wb * kb.x, wa * ka.y + wb * kb.y, wa * ka.z + wb * kb.z};
    }
    return next;
}

void geodesic_directions(unsigned segments, vmath::t_vec3* out)
{
    const unsigned s = segments;
    for (unsigned i = 0; i < 12; ++i)
        out[i] = icosahedron[i];
    unsigned next = 12;
    for (const edge& e : edges)
        next = arc_points(e.a, e.b, next, s, out);
    for (const face& f : faces)
        for (unsigned r = 2; r + 1 <= s; ++r)
            next = arc_points(point_from_apex(f.first, f.apex, r, s), point_from_apex(f.second, f.apex, r, s),
                              next, r, out);
}

std::unique_ptr<vmath::t_vec3[]> make_directions(unsigned segments)
{
    auto out = std::make_unique<vmath::t_vec3[]>(direction_count(segments));
    geodesic_directions(segments, out.get());
    return out;
}
} // namespace ostrel
