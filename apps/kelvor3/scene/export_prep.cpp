#include "kelvor3/scene/export_prep.hpp"

#include "kelvor3/scene/part_build.hpp"

#include <boost/algorithm/string/case_conv.hpp>
#include <algorithm>

namespace kelvor3 {

namespace {

// The longest file name the file systems take, in bytes (NAME_MAX).
constexpr std::size_t file_name_max = 255;

// stem followed by tail, the stem cut so that the whole fits file_name_max bytes. The cut never
// splits a UTF-8 sequence: one that would not fit whole is left out.
std::string fitted_file_name(const std::string& stem, const std::string& tail)
{
    if (stem.size() + tail.size() <= file_name_max)
        return stem + tail;
    const std::size_t keep = file_name_max > tail.size() ? file_name_max - tail.size() : 0;
    const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(stem[i]) & 0xC0) == 0x80; };
    std::size_t cut = keep;
    while (cut > 0 && keep - cut < 3 && continuation(cut))
        --cut;
    if (continuation(cut) || static_cast<unsigned char>(stem[cut]) < 0xC0)
        cut = keep; // not the start of a sequence (bytes that are no UTF-8): cut where it fits
    return stem.substr(0, cut) + tail;
}

} // namespace

std::string take_texture_file_name(texture_file_names& names, const std::string& object_name,
                                   std::size_t object_number, const std::string& extension)
{
    const std::string stem = object_name.empty() ? "object_" + std::to_string(object_number) : safe_file_name(object_name);
    std::string file = fitted_file_name(stem, extension);
    for (unsigned n = 2; !names.taken.insert(boost::algorithm::to_lower_copy(file)).second; ++n)
        file = fitted_file_name(stem, "_" + std::to_string(n) + extension);
    return file;
}

void scene_part::to_exchange_mesh(exchange_mesh& out, bool y_up) const
{
    // Every field is set, so nothing of what the record held before survives: the AO texture
    // name and the AO values are the caller's to add after this call.
    out = exchange_mesh{};
    out.name = name.c_str();
    out.texture = "";
    out.transform = {{0, 0, 0, 1}, {0, 0, 0}};
    if (!geometry)
        return;
    const part_geometry& g = *geometry;

    if (!g.positions.empty()) {
        out.positions = g.positions.data();
        out.position_count = static_cast<std::uint32_t>(g.positions.size());
    }
    out.position_indices = g.position_indices.empty() ? nullptr : g.position_indices.data();
    if (!g.normals.empty()) {
        out.normals = g.normals.data();
        out.normal_count = static_cast<std::uint32_t>(g.normals.size());
        out.normal_indices = g.normal_indices.data();
    }
    if (!g.uvs.empty()) {
        static_assert(sizeof(uv_pair) == 2 * sizeof(float));
        out.uvs = reinterpret_cast<const float(*)[2]>(g.uvs.data());
        out.uv_count = static_cast<std::uint32_t>(g.uvs.size());
        out.uv_indices = g.uv_indices.data();
    }
    // Per-vertex AO comes in the order of the welded vertices, so each corner's vertex is its
    // AO index.
    if (vertex_ao_texture && !g.corner_vertices.empty()) {
        out.ao_count = vertex_count;
        out.ao_indices = g.corner_vertices.data();
    }
    out.corner_count = static_cast<std::uint32_t>(g.corner_vertices.size());
    if (!g.polygons.empty()) {
        out.polygons = g.polygons.data();
        out.polygon_count = static_cast<std::uint32_t>(g.polygons.size());
    }
    out.transform = y_up ? vmath::rotate_transform(y_down_turn, g.transform) : g.transform;
}

void export_record(const scene_part& part, exchange_mesh& out, bool y_up, export_normals& storage)
{
    part.to_exchange_mesh(out, y_up);
    storage.normals.clear();
    storage.indices.clear();
    if (out.normal_count != 0 || out.corner_count == 0 || !part.geometry)
        return;
    computed_normals(*part.geometry, storage.normals, storage.indices);
    out.normals = storage.normals.data();
    out.normal_count = static_cast<std::uint32_t>(storage.normals.size());
    out.normal_indices = storage.indices.data();
}

void weld_without_uvs(const part_geometry& g, std::vector<vmath::t_vec3>& positions,
                      std::vector<std::uint32_t>& corner_vertices)
{
    const std::size_t corners = g.position_indices.size();
    corner_vertices.assign(corners, 0);
    weld_map vertices;
    vertices.reserve(corners);

    if (!g.normals.empty()) {
        for (std::size_t k = 0; k < corners; ++k)
            corner_vertices[k] = vertices.insert(g.position_indices[k], g.normal_indices[k], 0);
    } else {
        // Normal slots as the build numbers them (normal_slot_key), in corner order.
        weld_map slots;
        slots.reserve(corners);
        std::size_t k = 0;
        for (std::size_t p = 0; p < g.polygons.size(); ++p) {
            const exchange_polygon& polygon = g.polygons[p];
            for (std::uint32_t i = 0; i < polygon.vertex_count && k < corners; ++i, ++k) {
                const weld_map::key key =
                    normal_slot_key(g.position_indices[k], static_cast<std::uint32_t>(p), polygon.smoothing_group);
                const std::uint32_t slot = slots.insert(key[0], key[1], key[2]);
                corner_vertices[k] = vertices.insert(g.position_indices[k], slot, 0);
            }
        }
    }

    positions.resize(vertices.size());
    for (std::uint32_t v = 0; v < vertices.size(); ++v)
        positions[v] = g.positions[vertices[v][0]];
}

} // namespace kelvor3
