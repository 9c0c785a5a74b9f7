#include "kelvor3/scene/export_prep.hpp"

#include "kelvor3/mesh/polygon_split.hpp"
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
        file = fitted_file_name(stem, '_' + std::to_string(n) + extension);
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

namespace {

// Whether the n corners at positions name one position twice; scratch is working room.
bool repeats_a_position(const std::uint32_t* positions, std::uint32_t n, std::vector<std::uint32_t>& scratch)
{
    scratch.assign(positions, positions + n);
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

// Whether the polygon whose corners start at corner is written as triangles: four or more corners,
// all within the record and its positions, one position named twice.
bool to_split(const exchange_mesh& m, const exchange_polygon& polygon, std::size_t corner,
              std::vector<std::uint32_t>& scratch)
{
    const std::uint32_t n = polygon.vertex_count;
    if (n < 4 || n > m.corner_count - corner)
        return false;
    for (std::uint32_t k = 0; k < n; ++k)
        if (m.position_indices[corner + k] >= m.position_count)
            return false;
    return repeats_a_position(m.position_indices + corner, n, scratch);
}

// Replaces every polygon of m that to_split picks by the triangles the object build makes of it
// (object space, the same rules) but those that name one position twice, keeping the other
// polygons and the corner lists' order; the new lists are held in storage.
void split_repeating_polygons(exchange_mesh& m, export_normals& storage)
{
    storage.polygons.clear();
    storage.position_indices.clear();
    storage.normal_indices.clear();
    storage.uv_indices.clear();
    storage.ao_indices.clear();
    if (!m.polygons || !m.position_indices || !m.positions)
        return;
    std::vector<std::uint32_t> scratch;
    bool any = false;
    std::size_t corner = 0;
    for (std::uint32_t p = 0; p < m.polygon_count && corner < m.corner_count && !any; ++p) {
        any = to_split(m, m.polygons[p], corner, scratch);
        corner += m.polygons[p].vertex_count;
    }
    if (!any)
        return;

    const auto take_corner = [&](std::size_t k) {
        storage.position_indices.push_back(m.position_indices[k]);
        if (m.normal_indices)
            storage.normal_indices.push_back(m.normal_indices[k]);
        if (m.uv_indices)
            storage.uv_indices.push_back(m.uv_indices[k]);
        if (m.ao_indices)
            storage.ao_indices.push_back(m.ao_indices[k]);
    };
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> local, triangles;
    corner = 0;
    for (std::uint32_t p = 0; p < m.polygon_count; ++p) {
        const exchange_polygon& polygon = m.polygons[p];
        if (corner >= m.corner_count || !to_split(m, polygon, corner, scratch)) {
            storage.polygons.push_back(polygon);
            for (std::size_t k = corner; k < std::min<std::size_t>(corner + polygon.vertex_count, m.corner_count); ++k)
                take_corner(k);
            corner += polygon.vertex_count;
            continue;
        }
        // The build triangulates by the positions of the corners alone: numbering the corners
        // 0 .. n - 1 gives its triangles as corners of this polygon.
        const std::uint32_t n = polygon.vertex_count;
        positions.resize(n);
        local.resize(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            positions[k] = m.positions[m.position_indices[corner + k]];
            local[k] = k;
        }
        triangles.clear();
        if (n == 4)
            split_quad(positions.data(), local.data(), triangles);
        else
            ear_clip(positions, local.data(), n, triangles);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            // A triangle that names one position twice covers nothing: it is left out.
            const std::uint32_t a = m.position_indices[corner + triangles[t]],
                                b = m.position_indices[corner + triangles[t + 1]],
                                c = m.position_indices[corner + triangles[t + 2]];
            if (a == b || b == c || c == a)
                continue;
            storage.polygons.push_back({3, polygon.smoothing_group});
            for (int k = 0; k < 3; ++k)
                take_corner(corner + triangles[t + std::size_t(k)]);
        }
        corner += n;
    }
    // Corners past the last polygon stay, as the record had them.
    for (std::size_t k = corner; k < m.corner_count; ++k)
        take_corner(k);

    m.polygons = storage.polygons.data();
    m.polygon_count = static_cast<std::uint32_t>(storage.polygons.size());
    m.corner_count = static_cast<std::uint32_t>(storage.position_indices.size());
    m.position_indices = storage.position_indices.data();
    if (m.normal_indices)
        m.normal_indices = storage.normal_indices.data();
    if (m.uv_indices)
        m.uv_indices = storage.uv_indices.data();
    if (m.ao_indices)
        m.ao_indices = storage.ao_indices.data();
}

} // namespace

void export_record(const scene_part& part, exchange_mesh& out, bool y_up, export_normals& storage)
{
    part.to_exchange_mesh(out, y_up);
    storage.normals.clear();
    storage.indices.clear();
    if (out.normal_count == 0 && out.corner_count != 0 && part.geometry) {
        computed_normals(*part.geometry, storage.normals, storage.indices);
        out.normals = storage.normals.data();
        out.normal_count = static_cast<std::uint32_t>(storage.normals.size());
        out.normal_indices = storage.indices.data();
    }
    split_repeating_polygons(out, storage);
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
