#pragma once

// The content of one Wavefront OBJ file: shared vertex lists plus parts keyed by
// (group, material). The OBJ reader fills one; the OBJ writer builds one and writes it out.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "vmath/vmath.hpp"

namespace kelvor3 {

// One part: the faces of one (group, material) pair, in file order. Index lists are 0-based
// into the model's lists, one entry per corner. Texture-coordinate and normal lists hold one
// entry per corner or none at all. The key fields never change once the part is in a table;
// the lists are mutable so they can grow through the table's const access.
struct obj_part
{
    std::string group;
    std::string material; // always empty from the reader

    mutable std::vector<exchange_polygon> polygons;
    mutable std::vector<std::uint32_t> position_indices;
    mutable std::vector<std::uint32_t> texcoord_indices;
    mutable std::vector<std::uint32_t> normal_indices;
};

struct obj_by_group_material {};
struct obj_by_group {};

// Part table. Walking it (the default, sequenced view) gives the parts in the order they were
// first created; parts are found by (group, material), and all parts of one group are found
// through the obj_by_group view.
using obj_part_table = boost::multi_index_container<
    obj_part,
    boost::multi_index::indexed_by<
        boost::multi_index::sequenced<>,
        boost::multi_index::hashed_unique<
            boost::multi_index::tag<obj_by_group_material>,
            boost::multi_index::composite_key<
                obj_part,
                boost::multi_index::member<obj_part, std::string, &obj_part::group>,
                boost::multi_index::member<obj_part, std::string, &obj_part::material>>>,
        boost::multi_index::hashed_non_unique<
            boost::multi_index::tag<obj_by_group>,
            boost::multi_index::member<obj_part, std::string, &obj_part::group>>>>;

struct obj_model
{
    std::vector<vmath::t_vec3> positions;          // one per "v" line
    std::vector<std::array<float, 3>> texcoords;   // (u, v, w) per "vt" line; w 0 when not given
    std::vector<vmath::t_vec3> normals;            // one per "vn" line, not normalised
    obj_part_table parts;
    std::string material_library;                  // "mtllib" name for a writer; reader leaves it empty
    std::vector<std::string> material_libraries;   // what follows "mtllib" on each such line read, in order
};

// Finds the part of (group, material), appending an empty one at the end of the table when
// there is none. The reference stays valid while the part stays in the table.
inline const obj_part& find_or_add_part(obj_model& model, std::string_view group,
                                        std::string_view material)
{
    auto& by_key = model.parts.get<obj_by_group_material>();
    auto key = boost::make_tuple(std::string(group), std::string(material));
    auto found = by_key.find(key);
    if (found != by_key.end())
        return *found;
    obj_part part;
    part.group = std::move(boost::get<0>(key));
    part.material = std::move(boost::get<1>(key));
    return *model.parts.push_back(std::move(part)).first;
}

} // namespace kelvor3
