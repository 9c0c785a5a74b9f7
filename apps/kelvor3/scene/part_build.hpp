#pragma once

// Pieces of the object build, exposed for the build's tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvor3/scene/scene.hpp"

namespace kelvor3 {

// Numbers keys of three u32 in the order they are first seen: insert returns a key's
// existing number, or the count of distinct keys so far when it is new. The numbers
// depend only on the order of insertion.
class weld_map {
public:
    using key = std::array<std::uint32_t, 3>;

    std::uint32_t insert(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Sizes the table for count keys without growing on the way.
    void reserve(std::size_t count);
    std::size_t size() const { return keys_.size(); }
    const key& operator[](std::uint32_t number) const { return keys_[number]; }

private:
    static constexpr std::uint32_t empty = 0xffffffffu;
    static std::size_t mix(std::size_t h);
    void grow();
    // Rebuilds the table at size slots (a power of two above twice the keys).
    void rehash(std::size_t size);

    std::vector<key> keys_;          // distinct keys in number order
    std::vector<std::uint32_t> table_;  // open-addressed numbers, empty = 0xffffffff
};

// The key of a corner's normal slot in an object without given normals: (position, smoothing
// group, 0), so that polygons of one group share the slot at a position; a polygon of group
// no_smoothing shares it with none: (position, its polygon number, 1).
inline weld_map::key normal_slot_key(std::uint32_t position, std::uint32_t polygon, std::int32_t smoothing_group)
{
    if (smoothing_group == no_smoothing)
        return {position, polygon, 1};
    return {position, static_cast<std::uint32_t>(smoothing_group), 0};
}

// The normals the object build gives an object without given normals: one unit normal per
// normal slot (normal_slot_key), the normalised sum of the unit normals of the polygons
// meeting there, slots numbered in corner order; indices gets each corner's slot.
void computed_normals(const part_geometry& geometry, std::vector<vmath::t_vec3>& normals,
                      std::vector<std::uint32_t>& indices);

// Ritter's bounding sphere of the vertices' positions, worked in double precision and rounded
// so that it holds every vertex at any distance from the origin; (0, 0, 0) radius 0 for none.
vmath::bsphere ritter_sphere(const std::vector<scene_file::vertex>& vertices);

// The same sphere as the bake's depth box is built around: its centre (kept in double precision)
// and its radius (rounded up) lie on a power-of-two grid set by the radius alone (radius / 2^20 or
// finer), so it holds every vertex and moving the vertices by a multiple of the grid moves it by
// exactly as much, wherever they are. (0, 0, 0) radius 0 for none.
vmath::dsphere bake_sphere(const std::vector<scene_file::vertex>& vertices);

}  // namespace kelvor3
