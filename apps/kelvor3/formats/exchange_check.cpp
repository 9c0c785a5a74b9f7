#include "kelvor3/formats/exchange_check.hpp"

#include <cstdint>

namespace kelvor3 {
namespace {

// An attribute with a non-zero count needs its array and one index below the count per corner.
// Returns null when sound, else the fault text.
const char* attribute_fault(const void* elements, std::uint32_t count, const std::uint32_t* indices,
                            std::uint32_t corner_count, const char* missing_array,
                            const char* missing_indices, const char* index_out_of_range)
{
    if (count == 0)
        return nullptr;
    if (!elements)
        return missing_array;
    if (corner_count == 0)
        return nullptr;
    if (!indices)
        return missing_indices;
    for (std::uint32_t k = 0; k < corner_count; ++k)
        if (indices[k] >= count)
            return index_out_of_range;
    return nullptr;
}

} // namespace

const char* find_exchange_mesh_fault(const exchange_mesh& mesh)
{
    if (!mesh.name)
        return "object without a name";

    std::uint64_t polygon_corners = 0;
    if (mesh.polygon_count != 0) {
        if (!mesh.polygons)
            return "polygon list missing";
        for (std::uint32_t i = 0; i < mesh.polygon_count; ++i)
            polygon_corners += mesh.polygons[i].vertex_count;
    }
    if (polygon_corners != mesh.corner_count)
        return "polygon corner counts do not add up to the corner count";

    if (mesh.corner_count != 0 && mesh.position_count == 0)
        return "corners without positions";
    if (const char* fault = attribute_fault(mesh.positions, mesh.position_count, mesh.position_indices,
                                            mesh.corner_count, "position list missing",
                                            "position index list missing", "position index out of range"))
        return fault;
    if (const char* fault = attribute_fault(mesh.normals, mesh.normal_count, mesh.normal_indices,
                                            mesh.corner_count, "normal list missing",
                                            "normal index list missing", "normal index out of range"))
        return fault;
    if (const char* fault = attribute_fault(mesh.uvs, mesh.uv_count, mesh.uv_indices, mesh.corner_count,
                                            "texture coordinate list missing",
                                            "texture coordinate index list missing",
                                            "texture coordinate index out of range"))
        return fault;
    if (const char* fault = attribute_fault(mesh.ao, mesh.ao_count, mesh.ao_indices, mesh.corner_count,
                                            "AO list missing", "AO index list missing",
                                            "AO index out of range"))
        return fault;
    return nullptr;
}

bool has_face(const exchange_mesh& mesh)
{
    if (!mesh.polygons)
        return false;
    for (std::uint32_t i = 0; i < mesh.polygon_count; ++i)
        if (is_face(mesh.polygons[i]))
            return true;
    return false;
}

} // namespace kelvor3
