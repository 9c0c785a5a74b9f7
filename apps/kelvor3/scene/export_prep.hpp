#pragma once

// Going back from the scene to an object's source geometry: the record handed to the model
// writers (scene_part::to_exchange_mesh, declared in scene.hpp, and export_record), the new UVs of an unwrapped
// object (scene::unwrap_uvs, in object_unwrap.cpp) and the file names of AO textures.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "kelvor3/formats/safe_file_name.hpp"
#include "kelvor3/scene/scene.hpp"

namespace kelvor3 {

// The AO texture file names handed out so far in one save or batch run, lower-cased.
struct texture_file_names {
    std::unordered_set<std::string> taken;
};

// Hands out the AO texture file name of an object, unique within names ignoring ASCII case:
// safe_file_name(object_name) + extension, or "object_" + object_number + extension for a
// nameless object; on a clash "_2", "_3", ... follow the name. A name longer than a file name may
// be (255 bytes) is cut before its "_N" and extension, never inside a UTF-8 sequence. Records
// the name in names.
std::string take_texture_file_name(texture_file_names& names, const std::string& object_name,
                                   std::size_t object_number, const std::string& extension);

// What export_record adds to an object's record, kept for as long as the record: the normals an
// object whose reader gave none is written with, and the polygons and corner lists of an object
// some of whose polygons are written as triangles.
struct export_normals {
    std::vector<vmath::t_vec3> normals;
    std::vector<std::uint32_t> indices;
    std::vector<exchange_polygon> polygons;
    std::vector<std::uint32_t> position_indices, normal_indices, uv_indices, ao_indices;
};

// The record the model writers get for part: scene_part::to_exchange_mesh(out, y_up), and for an
// object without normals of its own the normals its build computed from its smoothing groups
// (object space, one index per corner), held in storage, so the writers that store normals keep
// its hard and smooth edges. A polygon of four or more corners that comes back to a position it
// has passed (a keyhole face: most readers drop such a polygon) is written as the triangles the
// build made of it, each corner with its own normal, UV and AO, held in storage too; a triangle
// of them that names one position twice covers nothing and is left out. Otherwise the object is
// described as it was read.
void export_record(const scene_part& part, exchange_mesh& out, bool y_up, export_normals& storage);

// The turn that undoes the Y-up turn of loading: -90 degrees about X.
inline constexpr vmath::t_quat y_down_turn{-0.7071068f, 0.0f, 0.0f, 0.7071068f};

// Welds the geometry's corners as the object build does, without regard to texture coordinates:
// by (position, normal) when it has normals, else by (position, normal slot of normal_slot_key).
// positions gets one object-space position per vertex, corner_vertices one vertex per corner.
void weld_without_uvs(const part_geometry& geometry, std::vector<vmath::t_vec3>& positions,
                      std::vector<std::uint32_t>& corner_vertices);

} // namespace kelvor3
