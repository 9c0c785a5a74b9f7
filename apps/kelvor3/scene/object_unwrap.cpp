// scene::unwrap_uvs: one object through the UV unwrap (unwrap/) and rebuilt.

#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/unwrap/unwrap.hpp"

namespace kelvor3 {

// New texture coordinates for one object, then a rebuild into a buffer set of its own. The
// object is replaced only once the unwrap succeeded and its new buffers exist; until then any
// failure (an unwrap that gives up, an exception from the build or from GL) leaves it as it was.
void scene::unwrap_uvs(unsigned object)
{
    if (object >= objects.size() || !objects[object].second.geometry)
        return;
    scene_part& part = objects[object].second;
    const part_geometry& geometry = *part.geometry;

    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> corner_vertices;
    weld_without_uvs(geometry, positions, corner_vertices);
    std::vector<std::uint32_t> polygon_sizes;
    polygon_sizes.reserve(geometry.polygons.size());
    for (const exchange_polygon& polygon : geometry.polygons)
        polygon_sizes.push_back(polygon.vertex_count);

    std::vector<uv_pair> uvs;
    std::vector<std::uint32_t> uv_indices;
    if (!uv_unwrap(positions, corner_vertices, polygon_sizes, uvs, uv_indices))
        return;

    // The rebuilt object, made beside the old one.
    scene_object fresh;
    fresh.second.geometry = std::make_unique<part_geometry>(geometry);
    fresh.second.geometry->uvs = std::move(uvs);
    fresh.second.geometry->uv_indices = std::move(uv_indices);
    fresh.second.name = part.name;
    std::vector<scene_file::vertex> vertices;
    std::vector<std::uint32_t> indices;
    build_part(vertices, indices, fresh.second, 0, 0);
    // The user's choices stay; an object that had no texture coordinates keeps vertex mode.
    fresh.second.settings = part.settings;

    files.reserve(files.size() + 1);
    scene_file buffers(vertices, indices, fresh);

    // Commit; nothing below throws. The AO texture goes along for the caller to drop. A per-vertex
    // AO result belongs to the old vertices (count and order) and would be read against the new
    // ones, so it goes with the old part.
    const unsigned old_array = objects[object].first;
    fresh.second.ao_texture = std::move(part.ao_texture);
    files.push_back(std::move(buffers));
    objects[object] = std::move(fresh);

    // The old buffer set goes when no object uses it any more.
    if (old_array == 0)
        return;
    for (const scene_object& o : objects)
        if (o.first == old_array)
            return;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].vertex_array.name != old_array)
            continue;
        {
            scene_file doomed = std::move(files[i]);
        }
        if (i + 1 != files.size())
            files[i] = std::move(files.back());
        files.pop_back();
        break;
    }
}

} // namespace kelvor3
