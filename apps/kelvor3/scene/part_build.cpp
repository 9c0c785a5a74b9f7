// Object build: welding by index identity, normals per position and smoothing group,
// triangulation (mesh/polygon_split), world transform, bounds, bounding sphere, generator input.

#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/part_build.hpp"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

#include "kelvor3/mesh/polygon_split.hpp"
#include "utils/large_buffer.hpp"

namespace kelvor3 {

namespace {

using vmath::t_vec3;

inline t_vec3 add(const t_vec3& a, const t_vec3& b) { return a + b; }
inline t_vec3 mul(const t_vec3& a, float s) { return a * s; }

// Scales v to unit length, in double precision, so that no finite vector overflows or
// underflows on the way. A zero or non-finite vector gives (0, 0, 0), so a degenerate
// polygon adds nothing to its neighbours' normals instead of NaN.
t_vec3 unit_or_zero(double x, double y, double z)
{
    double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0.0) || !std::isfinite(len))
        return {0, 0, 0};
    return {float(x / len), float(y / len), float(z / len)};
}

t_vec3 unit_or_zero(const t_vec3& v) { return unit_or_zero(v.x, v.y, v.z); }

// The unit normal of polygon corners [first, first + count): fan sum of cross products,
// worked in double precision, so that any finite polygon of non-zero area gets its direction
// (edges of about 1e19 and more would square past the float range).
t_vec3 polygon_normal(const part_geometry& g, std::size_t first, std::uint32_t count)
{
    if (count < 3)
        return {0, 0, 0};
    const t_vec3& p0 = g.positions[g.position_indices[first]];
    double nx = 0, ny = 0, nz = 0;
    for (std::uint32_t k = 2; k < count; ++k) {
        const t_vec3& p1 = g.positions[g.position_indices[first + k - 1]];
        const t_vec3& p2 = g.positions[g.position_indices[first + k]];
        const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
        const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
        nx += ay * bz - az * by;
        ny += az * bx - ax * bz;
        nz += ax * by - ay * bx;
    }
    return unit_or_zero(nx, ny, nz);
}

// Whether no two of indices are equal; an index at or past count (never in a checked record)
// counts as a repeat.
bool all_distinct(const std::vector<std::uint32_t>& indices, std::size_t count)
{
    if (indices.size() > count)
        return false;
    std::vector<bool> seen(count, false);
    for (std::uint32_t i : indices) {
        if (i >= count || seen[i])
            return false;
        seen[i] = true;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// weld_map

std::uint32_t weld_map::insert(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if ((keys_.size() + 1) * 2 > table_.size())
        grow();
    std::size_t seed = 0;
    seed ^= a + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    seed ^= b + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    seed ^= c + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    std::size_t mask = table_.size() - 1;
    std::size_t i = mix(seed) & mask;
    for (;;) {
        std::uint32_t n = table_[i];
        if (n == empty) {
            auto number = std::uint32_t(keys_.size());
            keys_.push_back({a, b, c});
            table_[i] = number;
            return number;
        }
        const key& k = keys_[n];
        if (k[0] == a && k[1] == b && k[2] == c)
            return n;
        i = (i + 1) & mask;
    }
}

std::size_t weld_map::mix(std::size_t h)
{
    // Spread the combined hash over the table's low bits (open addressing needs it).
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

void weld_map::grow()
{
    rehash(table_.empty() ? 64 : table_.size() * 2);
}

void weld_map::rehash(std::size_t size)
{
    std::vector<std::uint32_t>().swap(table_);
    utils::reserve_large(table_, size);
    table_.assign(size, empty);
    std::size_t mask = size - 1;
    for (std::uint32_t n = 0; n < keys_.size(); ++n) {
        const key& k = keys_[n];
        std::size_t seed = 0;
        seed ^= k[0] + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        seed ^= k[1] + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        seed ^= k[2] + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        std::size_t i = mix(seed) & mask;
        while (table_[i] != empty)
            i = (i + 1) & mask;
        table_[i] = n;
    }
}

void weld_map::reserve(std::size_t count)
{
    utils::reserve_large(keys_, count);
    std::size_t size = 64;
    while (size < count * 2)
        size *= 2;
    if (size > table_.size())
        rehash(size);
}

// ---------------------------------------------------------------------------------------
// Ritter sphere

namespace {
using vmath::t_dvec3;
t_dvec3 to_double(const t_vec3& p) { return {p.x, p.y, p.z}; }
t_dvec3 operator-(const t_dvec3& a, const t_dvec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
t_dvec3 operator+(const t_dvec3& a, const t_dvec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
t_dvec3 operator*(const t_dvec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
double dot(const t_dvec3& a, const t_dvec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const t_dvec3& a) { return std::sqrt(dot(a, a)); }

// Ritter's sphere worked in double precision: far from the origin (large-world and georeferenced
// models) single precision cannot hold the centre's steps. The work is relative to base (c comes
// back relative to it too): with base a vertex, every difference taken is exact, so a moved copy
// of the vertices gives the same c and r. v must not be empty.
void ritter_double(const std::vector<scene_file::vertex>& v, const t_dvec3& base, t_dvec3& c, double& r)
{
    std::size_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (std::size_t i = 1; i < v.size(); ++i) {
        const t_vec3& p = v[i].position;
        const float cp[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            const t_vec3& l = v[lo[a]].position;
            const t_vec3& h = v[hi[a]].position;
            const float lc[3] = {l.x, l.y, l.z}, hc[3] = {h.x, h.y, h.z};
            if (cp[a] < lc[a])
                lo[a] = i;
            if (cp[a] > hc[a])
                hi[a] = i;
        }
    }
    double d[3];
    for (int a = 0; a < 3; ++a) {
        const t_dvec3 e = to_double(v[hi[a]].position) - to_double(v[lo[a]].position);
        d[a] = dot(e, e);
    }
    int axis = 2;
    if (d[0] > d[1] && d[0] > d[2])
        axis = 0;
    else if (d[1] > d[0] && d[1] > d[2])
        axis = 1;
    const t_dvec3 a = to_double(v[lo[axis]].position) - base;
    const t_dvec3 b = to_double(v[hi[axis]].position) - base;
    c = (a + b) * 0.5;
    r = length(a - c);
    for (const auto& vx : v) {
        const t_dvec3 pc = (to_double(vx.position) - base) - c;
        const double d2 = dot(pc, pc);
        if (d2 > r * r) {
            const double dist = std::sqrt(d2);
            const double r2 = (r + dist) * 0.5;
            c = c + pc * ((r2 - r) / dist);
            r = r2;
        }
    }
}

// grown as a float, rounded up.
float float_at_least(double grown)
{
    float f = float(grown);
    if (double(f) < grown)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}
}  // namespace

// The centre is rounded to single precision and the radius grown by what the rounding moved it,
// rounded up, so the sphere holds every vertex.
vmath::bsphere ritter_sphere(const std::vector<scene_file::vertex>& v)
{
    vmath::bsphere s{};
    s.center = {0, 0, 0};
    s.radius = 0;
    if (v.empty())
        return s;
    t_dvec3 c{};
    double r = 0;
    ritter_double(v, {0, 0, 0}, c, r);
    s.center = {float(c.x), float(c.y), float(c.z)};
    s.radius = float_at_least(r + length(to_double(s.center) - c));
    return s;
}

// The grid is the largest power of two not above r / 2^20: fine enough that the depth box barely
// grows, coarse enough that the centre of an object near the origin is exact in single precision.
// Ritter's sphere is worked relative to the first vertex, so it is the same for a moved copy of
// the vertices; its centre is then put on the grid in world terms, and a move by a multiple of the
// grid (any whole-number move of an object below 2^21 across) moves the result by exactly as much.
vmath::dsphere bake_sphere(const std::vector<scene_file::vertex>& v)
{
    vmath::dsphere s{};
    if (v.empty())
        return s;
    const t_dvec3 base = to_double(v[0].position);
    t_dvec3 c{};
    double r = 0;
    ritter_double(v, base, c, r);
    if (!(r > 0)) {
        s.center = base + c;
        return s;
    }
    int exponent = 0;
    std::frexp(r, &exponent);
    const double grid = std::ldexp(1.0, exponent - 21);
    const auto snap = [grid](double x) { return std::nearbyint(x / grid) * grid; };
    // base = grid_base + rest, both exact; the centre base + c goes to the grid point
    // grid_base + snap(rest + c), with the same snapped part wherever the vertices are.
    const t_dvec3 grid_base{snap(base.x), snap(base.y), snap(base.z)};
    const t_dvec3 from_base = (base - grid_base) + c;
    const t_dvec3 snapped{snap(from_base.x), snap(from_base.y), snap(from_base.z)};
    s.center = grid_base + snapped;
    const double grown = std::ceil((r + length(snapped - from_base)) / grid) * grid;
    s.radius = float_at_least(grown);
    return s;
}

// ---------------------------------------------------------------------------------------
// Generator input

float pack_normal(const t_vec3& given)
{
    t_vec3 n = unit_or_zero(given);
    float y = std::floor(n.y * 0.5f * 4095.0f + 2047.5f + 0.5f);
    float x = n.x * 0.5f * 4095.0f + 2047.5f;
    float w = y * 4096.0f + x;
    return std::copysign(w, n.z);
}

// ---------------------------------------------------------------------------------------
// Normals of objects without given ones

namespace {

// Normal slots numbered per normal_slot_key in corner order, each the normalised sum of its
// polygons' unit normals. With positions_distinct no two corners share a position: corner k is
// slot k and no map is needed.
void accumulate_normals(const part_geometry& g, bool positions_distinct, std::vector<t_vec3>& slot_normals,
                        std::vector<std::uint32_t>& corner_slot)
{
    const std::size_t corners = g.position_indices.size();
    slot_normals.clear();
    weld_map slot_map;
    if (!positions_distinct)
        slot_map.reserve(std::min(corners, g.positions.size()));
    const auto slot_number = [&](std::size_t k, std::uint32_t polygon, std::int32_t smoothing_group) {
        if (positions_distinct)
            return std::uint32_t(k);
        const weld_map::key key = normal_slot_key(g.position_indices[k], polygon, smoothing_group);
        return slot_map.insert(key[0], key[1], key[2]);
    };

    corner_slot.assign(corners, 0);
    std::size_t cursor = 0;
    for (std::size_t p = 0; p < g.polygons.size(); ++p) {
        const exchange_polygon& poly = g.polygons[p];
        std::uint32_t count = poly.vertex_count;
        if (count > corners - cursor)
            count = std::uint32_t(corners - cursor);
        t_vec3 n = polygon_normal(g, cursor, count);
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t slot = slot_number(cursor + k, std::uint32_t(p), poly.smoothing_group);
            if (slot == slot_normals.size())
                slot_normals.push_back(n);
            else
                slot_normals[slot] = add(slot_normals[slot], n);
            corner_slot[cursor + k] = slot;
        }
        cursor += count;
    }
    // Corners beyond the polygons' total (never the case for a checked record) still
    // weld, per position and without a normal of their own.
    for (std::size_t k = cursor; k < corners; ++k) {
        std::uint32_t slot = slot_number(k, 0, -1);
        if (slot == slot_normals.size())
            slot_normals.push_back({0, 0, 0});
        corner_slot[k] = slot;
    }
    for (t_vec3& n : slot_normals)
        n = unit_or_zero(n);
}

}  // namespace

void computed_normals(const part_geometry& g, std::vector<t_vec3>& normals, std::vector<std::uint32_t>& indices)
{
    accumulate_normals(g, all_distinct(g.position_indices, g.positions.size()), normals, indices);
}

// ---------------------------------------------------------------------------------------
// build_part

void build_part(std::vector<scene_file::vertex>& vertices, std::vector<std::uint32_t>& indices, scene_part& part,
                std::uint32_t base_vertex, std::uint32_t first_index)
{
    part_geometry& g = *part.geometry;
    vertices.clear();
    indices.clear();

    const std::size_t corners = g.position_indices.size();
    g.corner_vertices.clear();
    utils::reserve_large(g.corner_vertices, corners);
    g.corner_vertices.resize(corners, 0);
    const bool has_normals = !g.normals.empty() && g.normal_indices.size() == corners;
    const bool has_uvs = !g.uvs.empty() && g.uv_indices.size() == corners;

    // Weld. Keys are (position, normal-or-slot, uv); an absent uv is 0 in every key, which
    // numbers the vertices exactly as a two-component key would. When no two corners share a
    // position (models stored with unshared vertices), every key differs: corner k is slot k and
    // vertex k, and no map is needed.
    const bool positions_distinct = all_distinct(g.position_indices, g.positions.size());
    weld_map vertex_map;

    std::vector<t_vec3> slot_normals;
    std::vector<std::uint32_t> corner_slot;
    if (!has_normals)
        accumulate_normals(g, positions_distinct, slot_normals, corner_slot);

    const auto corner_key = [&](std::size_t k) -> weld_map::key {
        return {g.position_indices[k], has_normals ? g.normal_indices[k] : corner_slot[k],
                has_uvs ? g.uv_indices[k] : 0};
    };
    std::size_t vertex_count = corners;
    if (positions_distinct) {
        for (std::size_t k = 0; k < corners; ++k)
            g.corner_vertices[k] = std::uint32_t(k);
    } else {
        // Most objects weld to about as many vertices as their largest attribute list has elements.
        vertex_map.reserve(std::min(corners, std::max({g.positions.size(), has_normals ? g.normals.size() : 0,
                                                       has_uvs ? g.uvs.size() : 0})));
        for (std::size_t k = 0; k < corners; ++k) {
            const weld_map::key key = corner_key(k);
            g.corner_vertices[k] = vertex_map.insert(key[0], key[1], key[2]);
        }
        vertex_count = vertex_map.size();
    }
    // Vertices in welded order, each from its key (position, normal or slot, uv).
    utils::reserve_large(vertices, vertex_count);
    vertices.resize(vertex_count);
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
        const weld_map::key key = positions_distinct ? corner_key(i) : vertex_map[i];
        scene_file::vertex& v = vertices[i];
        v.position = g.positions[key[0]];
        v.normal = has_normals ? g.normals[key[1]] : slot_normals[key[1]];
        v.uv[0] = has_uvs ? g.uvs[key[2]][0] : 0.0f;
        v.uv[1] = has_uvs ? g.uvs[key[2]][1] : 0.0f;
    }

    // Triangulate in object space (the vertices are not placed yet). Ear clipping takes the
    // positions as a list of their own, made only for objects that need it.
    std::vector<t_vec3> object_positions;
    const auto polygon_positions = [&]() -> const std::vector<t_vec3>& {
        if (object_positions.empty()) {
            object_positions.resize(vertices.size());
            for (std::size_t i = 0; i < vertices.size(); ++i)
                object_positions[i] = vertices[i].position;
        }
        return object_positions;
    };
    utils::reserve_large(indices, corners * 3 / 2 + 3);
    std::size_t cursor = 0;
    for (const exchange_polygon& poly : g.polygons) {
        std::size_t count = poly.vertex_count;
        if (count > corners - cursor)
            count = corners - cursor;
        const std::uint32_t* c = g.corner_vertices.data() + cursor;
        if (count == 3) {
            indices.insert(indices.end(), c, c + 3);
        } else if (count == 4) {
            const t_vec3 p[4] = {vertices[c[0]].position, vertices[c[1]].position, vertices[c[2]].position,
                                 vertices[c[3]].position};
            split_quad(p, c, indices);
        } else if (count >= 5) {
            ear_clip(polygon_positions(), c, count, indices);
        }
        cursor += count;
    }

    // Whether any triangle covers area in UV space (an object whose triangles are all
    // degenerate there bakes no texel).
    bool uv_area = false;
    if (has_uvs) {
        for (std::size_t i = 0; i + 2 < indices.size() && !uv_area; i += 3) {
            const float* a = vertices[indices[i]].uv;
            const float* b = vertices[indices[i + 1]].uv;
            const float* c = vertices[indices[i + 2]].uv;
            const double cross_uv = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                                    (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
            uv_area = std::fabs(cross_uv) > 0;
        }
    }

    // World transform.
    const vmath::transform& tr = g.transform;
    for (scene_file::vertex& v : vertices) {
        v.position = add(vmath::quat_transform(tr.rotation, v.position), tr.translation);
        v.normal = vmath::quat_transform(tr.rotation, v.normal);
    }

    for (std::uint32_t& i : indices)
        i += base_vertex;

    part.max_index = std::uint32_t(vertices.size()) - 1;
    part.index_count = std::uint32_t(indices.size());
    part.base_vertex = base_vertex;
    part.index_offset = 4 * first_index;

    if (vertices.empty()) {
        std::memset(part.bounds, 0, sizeof part.bounds);
    } else {
        const t_vec3& p0 = vertices[0].position;
        float b[6] = {p0.x, p0.y, p0.z, p0.x, p0.y, p0.z};
        for (const scene_file::vertex& v : vertices) {
            const float c[3] = {v.position.x, v.position.y, v.position.z};
            for (int a = 0; a < 3; ++a) {
                b[a] = std::min(b[a], c[a]);
                b[a + 3] = std::max(b[a + 3], c[a]);
            }
        }
        std::memcpy(part.bounds, b, sizeof b);
    }

    part.sphere = ritter_sphere(vertices);
    part.bake_sphere = bake_sphere(vertices);

    part.has_uvs = has_uvs;
    part.uv_covers_area = uv_area;
    if (part.has_uvs && !vertices.empty()) {
        float u0 = vertices[0].uv[0], v0 = vertices[0].uv[1];
        float ub[4] = {u0, v0, u0, v0};
        for (const scene_file::vertex& v : vertices) {
            ub[0] = std::min(ub[0], v.uv[0]);
            ub[1] = std::min(ub[1], v.uv[1]);
            ub[2] = std::max(ub[2], v.uv[0]);
            ub[3] = std::max(ub[3], v.uv[1]);
        }
        std::memcpy(part.uv_bounds, ub, sizeof ub);
    } else {
        const float unit[4] = {0, 0, 1, 1};
        std::memcpy(part.uv_bounds, unit, sizeof unit);
    }
    part.settings = default_bake_settings(part.has_uvs);
    part.needs_bake = true;

    part.vertex_count = std::uint32_t(vertices.size());
    part.generator_input.reset();
    part.generator_input = std::make_unique_for_overwrite<vmath::t_vec4[]>(vertices.size());
    utils::prefer_huge_pages(part.generator_input.get(), vertices.size() * sizeof(vmath::t_vec4));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const scene_file::vertex& v = vertices[i];
        part.generator_input[i] = {v.position.x, v.position.y, v.position.z, pack_normal(v.normal)};
    }
}

bake_settings default_bake_settings(bool has_uvs)
{
    return {has_uvs ? std::int32_t(bake_mode::texture) : std::int32_t(bake_mode::vertex), 4, 4, 2, 16, 2, 100,
            1.0f, 1.0f};
}

bake_settings empty_selection_settings() { return {0, 0, 0, 0, 0, 0, -1, 0.0f, 0.0f}; }

}  // namespace kelvor3
