#pragma once

// Turns a scene imported by Assimp into one record per mesh node, in Z-up, right-handed metres.
// (The reader module, assimp_reader.hpp, reads every file through Assimp and hands these records
// out.)

#include <string>
#include <unordered_map>
#include <vector>

#include <assimp/scene.h>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// One mesh node: the node's meshes merged, with the node's global scale folded into the
// positions and its global rotation and translation kept in transform.
struct fbx_mesh_record
{
    std::string name;
    std::vector<vmath::t_vec3> positions;       // shared control points
    std::vector<std::uint32_t> position_indices; // one per corner
    std::vector<vmath::t_vec3> normals;          // unit length (a zero-length one stays zero)
    std::vector<std::uint32_t> normal_indices;   // one per corner, or empty with normals
    std::vector<float> uvs;                      // u, v per texture coordinate
    std::vector<std::uint32_t> uv_indices;       // one per corner, or empty with uvs
    std::vector<exchange_polygon> polygons;      // smoothing group always -1
    vmath::transform transform{};
};

// The matrix that takes the scene's world space to Z-up metres. A scene with FBX axis and unit
// metadata (UpAxis, FrontAxis, CoordAxis with their signs, UnitScaleFactor in centimetres) is
// converted by that; any other scene is taken as Assimp delivers it, Y-up in metres, and turned
// +90 degrees about X (unless the walk is told it is Z-up: fbx_walk_options::z_up).
aiMatrix4x4 fbx_world_conversion(const aiScene& scene);

// What a walk takes from the file beyond the scene Assimp made of it.
struct fbx_walk_options
{
    // Every face's normal from its winding, the file's normals set aside (STL: its facet normals
    // say nothing the winding does not, and are often wrong); a face of no area keeps the file's.
    bool normals_from_winding = false;
    // The scene is Z-up as Assimp delivers it (a format whose importer hands over the file's own
    // coordinates, the file being Z-up): it is taken as it stands, in metres, not turned.
    bool z_up = false;
    // Nodes whose meshes stand where this matrix, in place of the node chain, puts them (3DS
    // objects where their file's vertex lists hold them). For assimp_reader_collect the matrices are
    // in the scene's space (the root's transformation included); for assimp_reader_walk_node they
    // are converted, as its parent_global is.
    std::unordered_map<const aiNode*, aiMatrix4x4> placed;
};

// Collects node (when it holds meshes) into records, then its children in child order: depth
// first, parents before children. parent_global: the converted global matrix of the parent.
// Mesh indices past the scene's mesh array, faces indexing past a mesh's vertices and meshes
// without vertices are tolerated (clamped or skipped), never read out of bounds. Meshes without
// faces are left out; a node left with no mesh gives no record.
void assimp_reader_walk_node(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent_global,
                          std::vector<fbx_mesh_record>& records, const fbx_walk_options& options = {});

// Walks the whole scene from its root (the root's own meshes included) into records.
void assimp_reader_collect(const aiScene& scene, std::vector<fbx_mesh_record>& records,
                        const fbx_walk_options& options = {});

// The node name without the suffix Assimp appends to the helper nodes it makes
// ("name_$AssimpFbx$_Translation" gives "name").
std::string fbx_strip_helper_suffix(const std::string& name);

} // namespace kelvor3
