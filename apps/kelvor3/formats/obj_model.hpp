#pragma once

// The content of one Wavefront OBJ file: shared vertex lists plus one part per object, each with
// its name and material. The OBJ reader fills one; the OBJ writer builds one and writes it out.

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "vmath/vmath.hpp"

namespace kelvor3 {

// One part: the faces of one object, in file order. Index lists are 0-based into the model's
// lists, one entry per corner. Texture-coordinate and normal lists hold one entry per corner or
// none at all.
struct obj_part
{
    std::string group;    // the object's name
    std::string material; // always empty from the reader

    std::vector<exchange_polygon> polygons;
    std::vector<std::uint32_t> position_indices;
    std::vector<std::uint32_t> texcoord_indices;
    std::vector<std::uint32_t> normal_indices;
};

// Part table, in the order the parts were made. Several parts may have one name (objects of one
// name stay apart); a part keeps its place in memory while others are added or removed.
using obj_part_table = std::list<obj_part>;

struct obj_model
{
    std::vector<vmath::t_vec3> positions;          // one per "v" line
    std::vector<std::array<float, 3>> texcoords;   // (u, v, w) per "vt" line; w 0 when not given
    std::vector<vmath::t_vec3> normals;            // one per "vn" line, not normalised
    obj_part_table parts;
    std::string material_library;                  // "mtllib" name for a writer; reader leaves it empty
    std::vector<std::string> material_libraries;   // what follows "mtllib" on each such line read, in order
};

// Appends an empty part of (group, material) at the end of the table. The reference stays valid
// while the part stays in the table.
inline obj_part& add_part(obj_model& model, std::string_view group, std::string_view material)
{
    obj_part& part = model.parts.emplace_back();
    part.group = group;
    part.material = material;
    return part;
}

} // namespace kelvor3
