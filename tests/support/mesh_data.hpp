/*
 * Holds the storage that an exchange_mesh points into. record() returns a view whose pointers
 * refer to this object's strings and vectors, so the view stays usable only while the mesh_data
 * lives and its members are not changed in size.
 */
#pragma once
// An exchange record whose arrays the test owns.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace test_support {

using kelvor3::exchange_mesh;
using kelvor3::exchange_polygon;

// Owns the arrays of one record: one to hand to a writer, or a copy of one a reader gave.
struct mesh_data {
    std::string name = "obj";
    std::string texture;
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> position_indices;
    std::vector<vmath::t_vec3> normals;
    std::vector<std::uint32_t> normal_indices;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    std::vector<float> ao;
    std::vector<std::uint32_t> ao_indices;
    std::vector<exchange_polygon> polygons;
    vmath::transform transform{{0, 0, 0, 1}, {0, 0, 0}};

    exchange_mesh record() const
    {
        // Value-initialised, so the normals, UVs and AO keep null pointers and zero counts when
        // their vectors are empty.
        exchange_mesh m{};
        m.name = name.c_str();
        m.texture = texture.c_str();
        m.positions = positions.data();
        m.position_count = std::uint32_t(positions.size());
        m.position_indices = position_indices.data();
        if (!normals.empty()) {
            m.normals = normals.data();
            m.normal_count = std::uint32_t(normals.size());
            m.normal_indices = normal_indices.data();
        }
        if (!uvs.empty()) {
            // Each std::array<float, 2> is passed off as a float[2], one pair per UV.
            m.uvs = reinterpret_cast<const float(*)[2]>(uvs.data());
            m.uv_count = std::uint32_t(uvs.size());
            m.uv_indices = uv_indices.data();
        }
        if (!ao.empty()) {
            m.ao = ao.data();
            m.ao_count = std::uint32_t(ao.size());
            m.ao_indices = ao_indices.data();
        }
        // The corner count comes from position_indices, so each index array that is given is read
        // for that many corners.
        m.corner_count = std::uint32_t(position_indices.size());
        m.polygons = polygons.data();
        m.polygon_count = std::uint32_t(polygons.size());
        m.transform = transform;
        return m;
    }
};

} // namespace test_support
