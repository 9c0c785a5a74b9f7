#include "kelvor3/formats/assimp_scene_walk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kelvor3 {
namespace {

bool meta_number(const aiMetadata* meta, const char* key, double& out)
{
    if (!meta)
        return false;
    for (unsigned i = 0; i < meta->mNumProperties; ++i) {
        if (std::strcmp(meta->mKeys[i].C_Str(), key) != 0 || !meta->mValues[i].mData)
            continue;
        const void* d = meta->mValues[i].mData;
        switch (meta->mValues[i].mType) {
        case AI_BOOL: out = *static_cast<const bool*>(d) ? 1 : 0; return true;
        case AI_INT32: out = *static_cast<const std::int32_t*>(d); return true;
        case AI_UINT64: out = double(*static_cast<const std::uint64_t*>(d)); return true;
        case AI_FLOAT: out = *static_cast<const float*>(d); return true;
        case AI_DOUBLE: out = *static_cast<const double*>(d); return true;
        default: return false;
        }
    }
    return false;
}

// Unit vector along axis (0 x, 1 y, 2 z) with sign.
aiVector3D axis_vector(int axis, double sign)
{
    aiVector3D v(0, 0, 0);
    v[unsigned(axis)] = sign < 0 ? -1.0f : 1.0f;
    return v;
}

// Rotation +90 degrees about X: +Y goes to +Z, +Z to -Y.
const aiMatrix4x4 y_up_turn(1, 0, 0, 0, //
                            0, 0, -1, 0, //
                            0, 1, 0, 0,  //
                            0, 0, 0, 1);

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The normal n scaled component by component by s, at unit length; a zero-length or
// non-finite result stays zero.
vmath::t_vec3 unit_or_zero(const aiVector3D& n, const double s[3])
{
    const double x = n.x * s[0], y = n.y * s[1], z = n.z * s[2];
    double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0) || !std::isfinite(length))
        return {0, 0, 0};
    return {float(x / length), float(y / length), float(z / length)};
}

struct position_key_hash {
    template <std::size_t n>
    std::size_t operator()(const std::array<std::uint32_t, n>& k) const
    {
        std::uint64_t h = 0;
        for (std::uint32_t v : k)
            h = h * 0x9E3779B97F4A7C15ull ^ v;
        return std::size_t(h ^ (h >> 29));
    }
};

// The unit normal the winding of the face whose corners are the mesh's vertices v[0..n-1] gives
// it (the sum of its fan's cross products), scaled as unit_or_zero does; zero for a face of no area.
vmath::t_vec3 winding_normal(const aiMesh& m, const unsigned* v, unsigned n, const double s[3])
{
    aiVector3D sum(0, 0, 0);
    for (unsigned k = 2; k < n; ++k)
        sum += (m.mVertices[v[k - 1]] - m.mVertices[v[0]]) ^ (m.mVertices[v[k]] - m.mVertices[v[0]]);
    return unit_or_zero(sum, s);
}

void collect_node(const aiScene& scene, const aiNode& node, const aiMatrix4x4& global,
                  std::vector<fbx_mesh_record>& records, bool normals_from_winding)
{
    // The meshes this node may use; indices past the scene's array are passed over, and so are
    // meshes without faces, before any welding (a file may declare millions of vertices and no face).
    std::vector<const aiMesh*> meshes;
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        if (node.mMeshes && node.mMeshes[i] < scene.mNumMeshes && scene.mMeshes && scene.mMeshes[node.mMeshes[i]] &&
            scene.mMeshes[node.mMeshes[i]]->mNumFaces > 0 && scene.mMeshes[node.mMeshes[i]]->mFaces)
            meshes.push_back(scene.mMeshes[node.mMeshes[i]]);
    if (meshes.empty())
        return;

    fbx_mesh_record& rec = records.emplace_back();
    rec.name = fbx_strip_helper_suffix(node.mName.C_Str());

    aiVector3D scale, translation;
    aiQuaternion rotation;
    global.Decompose(scale, rotation, translation);
    double qlen = std::sqrt(double(rotation.x) * rotation.x + double(rotation.y) * rotation.y +
                            double(rotation.z) * rotation.z + double(rotation.w) * rotation.w);
    if (qlen > 0 && std::isfinite(qlen))
        rec.transform.rotation = {float(rotation.x / qlen), float(rotation.y / qlen), float(rotation.z / qlen),
                                  float(rotation.w / qlen)};
    else
        rec.transform.rotation = {0, 0, 0, 1};
    rec.transform.translation = {translation.x, translation.y, translation.z};
    if (!finite(scale))
        scale = aiVector3D(1, 1, 1);
    // A mirroring transform (negative determinant) turns the polygons inside out: their corner
    // order is reversed below, and normals take the inverse transpose of the scale folded into
    // the positions, so a mirrored object faces out like its unmirrored twin. The decomposition
    // puts any mirror into the scale, so the determinant's sign is the scale's.
    const double det = double(scale.x) * scale.y * scale.z;
    const bool mirrored = det < 0;
    // Cofactors of the scale: its inverse transpose times det, whose sign is made positive.
    const double sign = mirrored ? -1.0 : 1.0;
    const double normal_scale[3] = {sign * scale.y * scale.z, sign * scale.x * scale.z, sign * scale.x * scale.y};

    bool all_normals = true, any_uvs = false;
    for (const aiMesh* m : meshes) {
        all_normals = all_normals && (m->mNormals || m->mNumVertices == 0 || normals_from_winding);
        any_uvs = any_uvs || (m->mTextureCoords[0] && m->mNumVertices > 0);
    }
    bool missing_uv_added = false;
    std::uint32_t missing_uv = 0;

    // Assimp splits vertices per corner; identical positions become one control point again.
    std::unordered_map<std::array<std::uint32_t, 3>, std::uint32_t, position_key_hash> welded;
    std::unordered_map<std::array<std::uint32_t, 4>, std::uint32_t, position_key_hash> welded_normals;
    const auto normal_index = [&](std::uint32_t point, const vmath::t_vec3& n) {
        std::array<std::uint32_t, 4> key{point};
        std::memcpy(key.data() + 1, &n, sizeof n);
        auto [it, added] = welded_normals.emplace(key, std::uint32_t(rec.normals.size()));
        if (added)
            rec.normals.push_back(n);
        return it->second;
    };
    for (const aiMesh* m : meshes) {
        if (m->mNumVertices == 0 || !m->mVertices)
            continue; // nothing to index: the mesh adds no polygons
        std::vector<std::uint32_t> point_of(m->mNumVertices);
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const aiVector3D& p = m->mVertices[v];
            std::array<std::uint32_t, 3> key;
            std::memcpy(key.data(), &p.x, 4);
            std::memcpy(key.data() + 1, &p.y, 4);
            std::memcpy(key.data() + 2, &p.z, 4);
            auto [it, added] = welded.emplace(key, std::uint32_t(rec.positions.size()));
            if (added)
                rec.positions.push_back({float(double(p.x) * scale.x), float(double(p.y) * scale.y),
                                         float(double(p.z) * scale.z)});
            point_of[v] = it->second;
        }
        // Assimp gives each corner a normal of its own: corners at one position with the same
        // normal share one normal index again, so smooth regions weld into shared vertices.
        std::vector<std::uint32_t> normal_of;
        if (all_normals && !normals_from_winding) {
            normal_of.resize(m->mNumVertices);
            for (unsigned v = 0; v < m->mNumVertices; ++v)
                normal_of[v] = normal_index(point_of[v], unit_or_zero(m->mNormals[v], normal_scale));
        }
        std::uint32_t uv_base = std::uint32_t(rec.uvs.size() / 2);
        bool has_uvs = m->mTextureCoords[0] != nullptr;
        if (any_uvs && has_uvs)
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                rec.uvs.push_back(m->mTextureCoords[0][v].x);
                rec.uvs.push_back(m->mTextureCoords[0][v].y);
            }
        if (any_uvs && !has_uvs && !missing_uv_added) {
            missing_uv = std::uint32_t(rec.uvs.size() / 2);
            rec.uvs.push_back(0);
            rec.uvs.push_back(0);
            missing_uv_added = true;
        }

        std::vector<unsigned> corners;
        for (unsigned f = 0; f < m->mNumFaces && m->mFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices == 0 || !face.mIndices)
                continue;
            rec.polygons.push_back({face.mNumIndices, -1});
            corners.resize(face.mNumIndices);
            for (unsigned c = 0; c < face.mNumIndices; ++c)
                corners[c] = std::min(face.mIndices[c], m->mNumVertices - 1);
            // The face's own normal, where the winding decides it (a face of no area keeps the
            // file's normals).
            const vmath::t_vec3 face_normal = normals_from_winding
                                                  ? winding_normal(*m, corners.data(), face.mNumIndices, normal_scale)
                                                  : vmath::t_vec3{0, 0, 0};
            const bool face_has_normal = face_normal.x != 0 || face_normal.y != 0 || face_normal.z != 0;
            for (unsigned c = 0; c < face.mNumIndices; ++c) {
                // Mirrored: corner 0 stays first, the others come in reverse order.
                const unsigned v = corners[mirrored && c != 0 ? face.mNumIndices - c : c];
                rec.position_indices.push_back(point_of[v]);
                if (all_normals && !normals_from_winding)
                    rec.normal_indices.push_back(normal_of[v]);
                else if (all_normals)
                    rec.normal_indices.push_back(normal_index(
                        point_of[v], face_has_normal || !m->mNormals ? face_normal
                                                                     : unit_or_zero(m->mNormals[v], normal_scale)));
                if (any_uvs)
                    rec.uv_indices.push_back(has_uvs ? uv_base + v : missing_uv);
            }
        }
    }
    if (!all_normals || rec.position_indices.empty()) {
        rec.normals.clear();
        rec.normal_indices.clear();
    }
    if (rec.position_indices.empty()) {
        rec.uvs.clear();
        rec.uv_indices.clear();
    }
}

} // namespace

std::string fbx_strip_helper_suffix(const std::string& name)
{
    std::size_t at = name.find("_$AssimpFbx$");
    return at == std::string::npos ? name : name.substr(0, at);
}

aiMatrix4x4 fbx_world_conversion(const aiScene& scene)
{
    const aiMetadata* meta = scene.mMetaData;
    double up = 1, up_sign = 1, front = 2, front_sign = 1, coord = 0, coord_sign = 1, unit = 1;
    if (!meta_number(meta, "UpAxis", up))
        return y_up_turn;
    meta_number(meta, "UpAxisSign", up_sign);
    meta_number(meta, "FrontAxis", front);
    meta_number(meta, "FrontAxisSign", front_sign);
    meta_number(meta, "CoordAxis", coord);
    meta_number(meta, "CoordAxisSign", coord_sign);
    meta_number(meta, "UnitScaleFactor", unit);
    int u = int(up), f = int(front), c = int(coord);
    bool axes_valid = u >= 0 && u <= 2 && f >= 0 && f <= 2 && c >= 0 && c <= 2 && u != f && u != c && f != c &&
                      up == u && front == f && coord == c;
    if (!axes_valid) { // the FBX default: Y up, front +Z, right +X
        u = 1, f = 2, c = 0;
        up_sign = front_sign = coord_sign = 1;
    }
    if (!(unit > 0) || !std::isfinite(unit))
        unit = 1;

    // The file's right, front and up directions go to +X, -Y and +Z.
    aiVector3D right = axis_vector(c, coord_sign), fwd = axis_vector(f, front_sign), upv = axis_vector(u, up_sign);
    // Rows of the conversion: target x = right . v, target y = -(front . v), target z = up . v.
    float s = float(unit * 0.01);
    return aiMatrix4x4(s * right.x, s * right.y, s * right.z, 0, //
                       -s * fwd.x, -s * fwd.y, -s * fwd.z, 0,    //
                       s * upv.x, s * upv.y, s * upv.z, 0,       //
                       0, 0, 0, 1);
}

void assimp_reader_walk_node(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent_global,
                          std::vector<fbx_mesh_record>& records, const fbx_walk_options& options)
{
    aiMatrix4x4 global = parent_global * node.mTransformation;
    const auto placed = options.placed.find(&node);
    collect_node(scene, node, placed == options.placed.end() ? global : placed->second, records,
                 options.normals_from_winding);
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        if (node.mChildren && node.mChildren[i])
            assimp_reader_walk_node(scene, *node.mChildren[i], global, records, options);
}

void assimp_reader_collect(const aiScene& scene, std::vector<fbx_mesh_record>& records, const fbx_walk_options& options)
{
    if (!scene.mRootNode)
        return;
    const aiMatrix4x4 conversion = options.z_up ? aiMatrix4x4() : fbx_world_conversion(scene);
    fbx_walk_options converted{options.normals_from_winding, options.z_up, {}};
    for (const auto& [node, matrix] : options.placed)
        converted.placed.emplace(node, conversion * matrix);
    assimp_reader_walk_node(scene, *scene.mRootNode, conversion, records, converted);
}

} // namespace kelvor3
