#include "kelvor3/formats/fbx_writer.hpp"

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/fbx_document.hpp"

#include "utils/replace_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

namespace kelvor3 {
namespace {

struct fbx_writer_state
{
    std::string path;
    int ao_format = 0;
    std::vector<std::unique_ptr<aiMesh>> meshes;
    std::vector<std::unique_ptr<aiMaterial>> materials;
    std::vector<std::unique_ptr<aiNode>> nodes; // one per object, in write order
    int default_material = -1;                  // index of the plain material, once made
};

std::unique_ptr<fbx_writer_state> g_state;

// ".fbx" is written by the project's own binary FBX writer, everything else through Assimp.
struct fbx_file_state
{
    std::string path;
    fbx_document document;
};

std::unique_ptr<fbx_file_state> g_fbx_file;
std::string g_error; // why the last close wrote nothing

struct corner_key_hash
{
    std::size_t operator()(const std::array<std::uint32_t, 4>& k) const
    {
        std::uint64_t h = 0;
        for (std::uint32_t v : k)
            h = (h ^ v) * 0x100000001B3ull;
        return std::size_t(h ^ (h >> 31));
    }
};

// Index i of a list of count entries, or the last entry when i is past it.
std::uint32_t bounded(const std::uint32_t* indices, std::uint32_t corner, std::uint32_t count)
{
    std::uint32_t i = indices[corner];
    return i < count ? i : count - 1;
}

bool ends_with_nocase(const std::string& s, const std::string& suffix)
{
    if (suffix.size() > s.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The Assimp exporter for the path's extension; empty when none takes it.
std::string pick_exporter(Assimp::Exporter& exporter, const std::string& path)
{
    for (std::size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
        if (d && d->fileExtension && ends_with_nocase(path, std::string(".") + d->fileExtension))
            return d->id;
    }
    return {};
}

aiMaterial* make_ao_material(const char* texture)
{
    auto* m = new aiMaterial;
    aiString name("ao");
    m->AddProperty(&name, AI_MATKEY_NAME);
    int shading = aiShadingMode_Phong;
    m->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    aiColor3D black(0, 0, 0), white(1, 1, 1);
    m->AddProperty(&black, 1, AI_MATKEY_COLOR_EMISSIVE);
    m->AddProperty(&black, 1, AI_MATKEY_COLOR_AMBIENT);
    m->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
    m->AddProperty(&black, 1, AI_MATKEY_COLOR_SPECULAR);
    float zero = 0, one = 1;
    m->AddProperty(&zero, 1, AI_MATKEY_SHININESS);
    m->AddProperty(&zero, 1, AI_MATKEY_SHININESS_STRENGTH);
    m->AddProperty(&zero, 1, AI_MATKEY_TRANSPARENCYFACTOR);
    m->AddProperty(&one, 1, AI_MATKEY_OPACITY);
    aiString file(texture); // a bare file name: the texture lies beside the model
    m->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
    int channel = 0;
    m->AddProperty(&channel, 1, AI_MATKEY_UVWSRC_DIFFUSE(0));
    return m;
}

int default_material(fbx_writer_state& st)
{
    if (st.default_material < 0) {
        auto* m = new aiMaterial;
        aiString name("default");
        m->AddProperty(&name, AI_MATKEY_NAME);
        st.default_material = int(st.materials.size());
        st.materials.emplace_back(m);
    }
    return st.default_material;
}

// Moves the mesh's vertices and normals to where its node places them and leaves the node
// unmoved: Assimp's 3DS writer puts the mesh of a moved node mirrored through the origin.
void place_in_world(aiMesh& mesh, aiNode& node)
{
    const aiMatrix4x4 placement = node.mTransformation;
    const aiMatrix3x3 turn(placement);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        mesh.mVertices[v] = placement * mesh.mVertices[v];
        if (mesh.mNormals)
            mesh.mNormals[v] = turn * mesh.mNormals[v];
    }
    node.mTransformation = aiMatrix4x4();
}

// Assimp's PLY writers declare the vertex colours of the first colour set for every vertex when
// any mesh has them, but write short lines for the vertices of the meshes without: those get
// white (AO 1) colours, so every vertex has the fields the header declares. The colours are
// written as bytes, 255 times their value: an AO above 1 (overbright) is written as 1.
void colour_every_mesh(std::vector<std::unique_ptr<aiMesh>>& meshes)
{
    if (std::none_of(meshes.begin(), meshes.end(), [](const auto& m) { return m->HasVertexColors(0); }))
        return;
    for (const auto& m : meshes) {
        if (m->mNumVertices == 0)
            continue;
        if (!m->HasVertexColors(0)) {
            m->mColors[0] = new aiColor4D[m->mNumVertices];
            std::fill(m->mColors[0], m->mColors[0] + m->mNumVertices, aiColor4D(1, 1, 1, 1));
        }
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            aiColor4D& c = m->mColors[0][v];
            c = aiColor4D(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                          std::clamp(c.a, 0.0f, 1.0f));
        }
    }
}

} // namespace

void fbx_writer_open(const char* path, int ao_format)
{
    g_state.reset();
    g_fbx_file.reset();
    g_error.clear();
    if (path && ends_with_nocase(path, ".fbx")) {
        g_fbx_file = std::make_unique<fbx_file_state>();
        g_fbx_file->path = path;
        g_fbx_file->document.ao_format = ao_format;
        return;
    }
    g_state = std::make_unique<fbx_writer_state>();
    g_state->path = path ? path : "";
    g_state->ao_format = ao_format;
}

void fbx_writer_write(const exchange_mesh* in)
{
    if (g_fbx_file) {
        if (in)
            add_fbx_object(g_fbx_file->document, *in);
        return;
    }
    if (!g_state || !in)
        return;
    fbx_writer_state& st = *g_state;
    const exchange_mesh& m = *in;

    bool has_ao = m.ao_count != 0 && m.ao && m.ao_indices;
    bool ao_as_uv = has_ao && st.ao_format == u_texcoord;
    bool ao_as_colour = has_ao && st.ao_format == vertex_color;
    bool normals = m.normal_count != 0 && m.normals && m.normal_indices;
    bool uvs = m.uv_count != 0 && m.uvs && m.uv_indices && !ao_as_uv;
    bool positions = m.position_count != 0 && m.positions && m.position_indices;

    auto mesh = std::make_unique<aiMesh>();
    mesh->mName = aiString(m.name ? m.name : "");

    // Assimp keeps every attribute per vertex: one vertex per distinct corner combination.
    std::unordered_map<std::array<std::uint32_t, 4>, unsigned, corner_key_hash> vertex_of;
    std::vector<std::array<std::uint32_t, 4>> vertices;
    std::vector<unsigned> corner_vertex(positions ? m.corner_count : 0);
    for (std::uint32_t c = 0; c < corner_vertex.size(); ++c) {
        std::array<std::uint32_t, 4> key{bounded(m.position_indices, c, m.position_count),
                                         normals ? bounded(m.normal_indices, c, m.normal_count) : 0,
                                         uvs ? bounded(m.uv_indices, c, m.uv_count) : 0,
                                         has_ao ? bounded(m.ao_indices, c, m.ao_count) : 0};
        auto [it, added] = vertex_of.emplace(key, unsigned(vertices.size()));
        if (added)
            vertices.push_back(key);
        corner_vertex[c] = it->second;
    }

    unsigned n = unsigned(vertices.size());
    if (n > 0) {
        mesh->mNumVertices = n;
        mesh->mVertices = new aiVector3D[n];
        if (normals)
            mesh->mNormals = new aiVector3D[n];
        if (uvs || ao_as_uv) {
            mesh->mTextureCoords[0] = new aiVector3D[n];
            mesh->mNumUVComponents[0] = 2;
            mesh->SetTextureCoordsName(0, aiString("DiffuseUV"));
        }
        if (ao_as_colour)
            mesh->mColors[0] = new aiColor4D[n];
        for (unsigned v = 0; v < n; ++v) {
            const auto& k = vertices[v];
            const vmath::t_vec3& p = m.positions[k[0]];
            mesh->mVertices[v] = aiVector3D(p.x, p.y, p.z);
            if (normals) {
                const vmath::t_vec3& nn = m.normals[k[1]];
                mesh->mNormals[v] = aiVector3D(nn.x, nn.y, nn.z);
            }
            if (uvs)
                mesh->mTextureCoords[0][v] = aiVector3D(m.uvs[k[2]][0], m.uvs[k[2]][1], 0);
            if (ao_as_uv)
                mesh->mTextureCoords[0][v] = aiVector3D(m.ao[k[3]], 0, 0);
            if (ao_as_colour)
                mesh->mColors[0][v] = aiColor4D(m.ao[k[3]], m.ao[k[3]], m.ao[k[3]], 1);
        }
    }

    // Faces in order; points and lines are no faces, and a polygon past the corners has
    // nothing to write.
    auto walk_polygons = [&](auto&& take) {
        std::uint64_t corner = 0;
        for (std::uint32_t p = 0; p < m.polygon_count && m.polygons; ++p) {
            std::uint32_t count = m.polygons[p].vertex_count;
            if (is_face(m.polygons[p]) && corner + count <= corner_vertex.size())
                take(count, corner_vertex.data() + corner);
            corner += count;
        }
    };
    unsigned face_count = 0;
    walk_polygons([&](std::uint32_t, const unsigned*) { ++face_count; });
    if (face_count > 0) {
        mesh->mNumFaces = face_count;
        mesh->mFaces = new aiFace[face_count];
        unsigned f = 0;
        walk_polygons([&](std::uint32_t count, const unsigned* corners) {
            aiFace& face = mesh->mFaces[f++];
            face.mNumIndices = count;
            face.mIndices = new unsigned[count];
            std::memcpy(face.mIndices, corners, count * sizeof(unsigned));
            mesh->mPrimitiveTypes |= count == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
        });
    }

    if (m.texture && m.texture[0]) {
        mesh->mMaterialIndex = unsigned(st.materials.size());
        st.materials.emplace_back(make_ao_material(m.texture));
    } else {
        mesh->mMaterialIndex = unsigned(default_material(st));
    }

    auto node = std::make_unique<aiNode>(m.name ? m.name : "");
    const vmath::transform& t = m.transform;
    node->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z),
                                        aiVector3D(t.translation.x, t.translation.y, t.translation.z));
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{unsigned(st.meshes.size())};
    st.meshes.push_back(std::move(mesh));
    st.nodes.push_back(std::move(node));
}

bool fbx_writer_close()
{
    g_error.clear();
    if (std::unique_ptr<fbx_file_state> file = std::move(g_fbx_file))
        return write_fbx_document(std::move(file->document), file->path, g_error);
    std::unique_ptr<fbx_writer_state> state = std::move(g_state);
    if (!state)
        return false;
    Assimp::Exporter exporter;
    std::string format = pick_exporter(exporter, state->path);
    if (format.empty()) {
        g_error = "no writer takes the file's extension";
        return false;
    }

    aiScene scene;
    scene.mRootNode = new aiNode("RootNode");
    // 3DS is Z-up and written as given; Assimp's other writers take Y-up scenes: turn Z-up back
    // by -90 degrees about X.
    if (format != "3ds")
        scene.mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    if (format == "3ds")
        for (std::size_t i = 0; i < state->nodes.size(); ++i)
            place_in_world(*state->meshes[i], *state->nodes[i]);
    if (format == "ply" || format == "plyb")
        colour_every_mesh(state->meshes);
    if (!state->materials.empty()) {
        scene.mNumMaterials = unsigned(state->materials.size());
        scene.mMaterials = new aiMaterial*[scene.mNumMaterials];
        for (unsigned i = 0; i < scene.mNumMaterials; ++i)
            scene.mMaterials[i] = state->materials[i].release();
    }
    if (!state->meshes.empty()) {
        scene.mNumMeshes = unsigned(state->meshes.size());
        scene.mMeshes = new aiMesh*[scene.mNumMeshes];
        for (unsigned i = 0; i < scene.mNumMeshes; ++i)
            scene.mMeshes[i] = state->meshes[i].release();
    }
    if (!state->nodes.empty()) {
        scene.mRootNode->mNumChildren = unsigned(state->nodes.size());
        scene.mRootNode->mChildren = new aiNode*[scene.mRootNode->mNumChildren];
        for (unsigned i = 0; i < scene.mRootNode->mNumChildren; ++i) {
            scene.mRootNode->mChildren[i] = state->nodes[i].release();
            scene.mRootNode->mChildren[i]->mParent = scene.mRootNode;
        }
    }
    // One file is built in memory and put in place whole, so a failed write leaves an existing
    // file as it was. A format that splits its output over several files names them from the
    // path: the exporter writes those itself.
    const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, format, 0);
    if (!blob) {
        g_error = exporter.GetErrorString();
        return false;
    }
    if (!blob->next) {
        if (utils::replace_file(state->path, std::string_view(static_cast<const char*>(blob->data), blob->size)))
            return true;
        g_error = std::string("cannot write the file: ") + std::strerror(errno);
        return false;
    }
    if (exporter.Export(&scene, format, state->path, 0) == aiReturn_SUCCESS)
        return true;
    g_error = exporter.GetErrorString();
    return false;
}

const char* fbx_writer_error() { return g_error.c_str(); }

} // namespace kelvor3
