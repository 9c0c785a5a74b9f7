#include "kelvor3/formats/assimp_writer.hpp"

#include "kelvor3/formats/assimp_export_names.hpp"
#include "kelvor3/formats/assimp_memory_export.hpp"
#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/step_text.hpp"
#include "kelvor3/formats/x_material_lists.hpp"

#include "utils/path_parts.hpp"
#include "utils/replace_file.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

namespace kelvor3 {
namespace {

struct assimp_writer_state
{
    std::string path;
    std::string format; // the exporter's id, empty when none takes the path
    int ao_format = 0;
    std::vector<std::unique_ptr<aiMesh>> meshes;
    std::vector<std::unique_ptr<aiMaterial>> materials;
    std::vector<std::unique_ptr<aiNode>> nodes; // one per object, in write order
    int default_material = -1;                  // index of the plain material, once made
};

std::unique_ptr<assimp_writer_state> g_state;
std::string g_error; // why the last close wrote nothing

const char* const no_exporter = "no writer takes the file's extension";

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

// The Assimp exporter for the path's extension; empty when none takes it. Two are never used:
// the 3MF exporter writes its archive straight to disk past Assimp's file access (so it could
// be neither checked nor written whole), and the PBRT one writes its text under the name of the
// path's folder.
std::string pick_exporter(const std::string& path)
{
    Assimp::Exporter exporter;
    for (std::size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
        if (!d || !d->id || !d->fileExtension ||
            !boost::algorithm::iends_with(path, std::string(".") + d->fileExtension))
            continue;
        const std::string id = d->id;
        if (id == "3mf" || id == "pbrt")
            return {};
        return id;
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

int default_material(assimp_writer_state& st)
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

// Adds one object to the Assimp scene being built.
void add_object(assimp_writer_state& st, const exchange_mesh& m)
{
    bool has_ao = m.ao_count != 0 && m.ao && m.ao_indices;
    bool ao_as_uv = has_ao && st.ao_format == u_texcoord;
    bool ao_as_colour = has_ao && st.ao_format == vertex_color;
    bool normals = m.normal_count != 0 && m.normals && m.normal_indices;
    bool uvs = m.uv_count != 0 && m.uvs && m.uv_indices && !ao_as_uv;
    bool positions = m.position_count != 0 && m.positions && m.position_indices;

    auto mesh = std::make_unique<aiMesh>();
    const std::string name = export_name(st.format, m.name ? m.name : "");
    mesh->mName = aiString(name);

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
        st.materials.emplace_back(make_ao_material(export_texture(st.format, m.texture).c_str()));
    } else {
        mesh->mMaterialIndex = unsigned(default_material(st));
    }

    auto node = std::make_unique<aiNode>(name);
    const vmath::transform& t = m.transform;
    node->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z),
                                        aiVector3D(t.translation.x, t.translation.y, t.translation.z));
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{unsigned(st.meshes.size())};
    st.meshes.push_back(std::move(mesh));
    st.nodes.push_back(std::move(node));
}

// Moves the objects of st into scene, laid out as its exporter takes them.
void build_scene(assimp_writer_state& st, aiScene& scene)
{
    const std::string& format = st.format;
    scene.mRootNode = new aiNode("RootNode");
    // 3DS is Z-up, and STL and PLY, which state no axis, are Z-up as Blender writes and reads them:
    // Assimp writes their coordinates as given. Its other writers take Y-up scenes: turn Z-up back
    // by -90 degrees about X.
    const bool z_up = format == "3ds" || format == "stl" || format == "stlb" || format == "ply" || format == "plyb";
    if (!z_up)
        scene.mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    if (format == "3ds")
        for (std::size_t i = 0; i < st.nodes.size(); ++i)
            place_in_world(*st.meshes[i], *st.nodes[i]);
    if (format == "ply" || format == "plyb")
        colour_every_mesh(st.meshes);
    if (!st.materials.empty()) {
        scene.mNumMaterials = unsigned(st.materials.size());
        scene.mMaterials = new aiMaterial*[scene.mNumMaterials];
        for (unsigned i = 0; i < scene.mNumMaterials; ++i)
            scene.mMaterials[i] = st.materials[i].release();
    }
    if (!st.meshes.empty()) {
        scene.mNumMeshes = unsigned(st.meshes.size());
        scene.mMeshes = new aiMesh*[scene.mNumMeshes];
        for (unsigned i = 0; i < scene.mNumMeshes; ++i)
            scene.mMeshes[i] = st.meshes[i].release();
    }
    if (!st.nodes.empty()) {
        scene.mRootNode->mNumChildren = unsigned(st.nodes.size());
        scene.mRootNode->mChildren = new aiNode*[scene.mRootNode->mNumChildren];
        for (unsigned i = 0; i < scene.mRootNode->mNumChildren; ++i) {
            scene.mRootNode->mChildren[i] = st.nodes[i].release();
            scene.mRootNode->mChildren[i]->mParent = scene.mRootNode;
        }
    }
}

// Mends the model file the exporter format wrote for path, beside the side files, where the
// scene cannot make the exporter write what the file must say: a glTF's reference to its buffer
// as a URI, a material list for every DirectX mesh, the STEP header's file name as a STEP string.
void mend_model_file(const std::string& format, const std::string& path, std::string& model,
                     const std::vector<exported_file>& files)
{
    if (format == "gltf2") {
        // The exporter refers to a side file by the part of its name after the last '/' or '\\'.
        for (const exported_file& file : files)
            if (file.name != path)
                mend_gltf_buffer_uri(model, std::string_view(file.name).substr(
                                                utils::file_name_start(file.name, utils::any_slash)));
    } else if (format == "x") {
        add_plain_x_materials(model);
    } else if (format == "stp") {
        mend_step_file_name(model, path);
    }
}

// The files the export of st to path writes, in memory (with their text mended where the
// exporter cannot be given names that keep it well-formed, or leaves out what the file must
// say); false with error set when it fails.
bool export_files(assimp_writer_state& st, const std::string& path, std::vector<exported_file>& files,
                  std::string& error)
{
    aiScene scene;
    build_scene(st, scene);
    if (!export_to_memory(scene, st.format, path, files, error))
        return false;
    for (exported_file& file : files) {
        mend_exported_text(st.format, file.bytes);
        if (file.name == path)
            mend_model_file(st.format, path, file.bytes, files);
    }
    return true;
}

// The files the exporter format writes for path: the files of a one-triangle scene with a
// textured material, exported to memory. A side file's name follows from the path and the format
// (a glTF's buffer is the path's stem + ".bin"), not from what the scene holds.
std::vector<std::string> exporter_files(const std::string& format, const std::string& path)
{
    static const vmath::t_vec3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    static const float uvs[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    static const std::uint32_t corners[3] = {0, 1, 2};
    static const exchange_polygon triangle[1] = {{3, -1}};
    exchange_mesh record{};
    record.name = "placeholder";
    record.position_count = 3;
    record.positions = positions;
    record.position_indices = corners;
    record.uv_count = 3;
    record.uvs = uvs;
    record.uv_indices = corners;
    record.corner_count = 3;
    record.polygon_count = 1;
    record.polygons = triangle;
    record.texture = "placeholder.png";
    record.transform.rotation.w = 1;
    assimp_writer_state st;
    st.format = format;
    add_object(st, record);
    std::vector<exported_file> files;
    std::string ignored;
    std::vector<std::string> names = {path};
    if (export_files(st, path, files, ignored))
        for (const exported_file& file : files)
            if (file.name != path)
                names.push_back(file.name);
    return names;
}

// Why the files the exporter writes for path (named: exporter_files) cannot be written as they
// are named: the model refers to each side file by the part of its name after the last '/' or
// '\\' (Assimp takes both for folder separators), and a reader looks for it by that name beside
// the model; "" when every side file is that file.
std::string side_file_mismatch(const std::string& path, const std::vector<std::string>& named)
{
    const std::string folder = utils::folder_part(path);
    for (std::size_t i = 1; i < named.size(); ++i) {
        const std::string& file = named[i];
        const std::string reference = file.substr(utils::file_name_start(file, utils::any_slash));
        if (folder + reference != file)
            return "the model would refer to its file \"" + file + "\" as \"" + reference +
                   "\" (Assimp takes a '\\' in a file name for a folder separator)";
    }
    return {};
}

} // namespace

void assimp_writer_open(const char* path, int ao_format)
{
    g_error.clear();
    g_state = std::make_unique<assimp_writer_state>();
    g_state->path = path ? path : "";
    g_state->format = pick_exporter(g_state->path);
    g_state->ao_format = ao_format;
}

void assimp_writer_write(const exchange_mesh* in)
{
    if (g_state && in)
        add_object(*g_state, *in);
}

std::string assimp_writer_refusal(const std::string& path)
{
    const std::string format = pick_exporter(path);
    if (format.empty())
        return no_exporter;
    return side_file_mismatch(path, exporter_files(format, path));
}

std::vector<std::string> assimp_writer_files(const std::string& path)
{
    const std::string format = pick_exporter(path);
    if (format.empty())
        return {path};
    return exporter_files(format, path);
}

bool assimp_writer_close()
{
    g_error.clear();
    std::unique_ptr<assimp_writer_state> state = std::move(g_state);
    if (!state)
        return false;
    const std::string& format = state->format;
    if (format.empty()) {
        g_error = no_exporter;
        return false;
    }

    // Every file of the model is built in memory first. Only files named beforehand (the ones
    // assimp_writer_files lists, which the saves check against their inputs) are written; then all
    // of them are put in place together, the model last, so that a failed write leaves every
    // existing file as it was.
    std::vector<exported_file> files;
    if (!export_files(*state, state->path, files, g_error))
        return false;
    const std::vector<std::string> named = exporter_files(format, state->path);
    g_error = side_file_mismatch(state->path, named);
    if (!g_error.empty())
        return false;
    std::vector<std::pair<std::string, std::string_view>> contents;
    const exported_file* model = nullptr;
    for (const exported_file& file : files) {
        if (file.name == state->path) {
            model = &file;
            continue;
        }
        if (std::find(named.begin(), named.end(), file.name) == named.end()) {
            g_error = "the exporter writes a file not named beforehand: " + file.name;
            return false;
        }
        contents.emplace_back(file.name, file.bytes);
    }
    if (!model) {
        g_error = "the exporter wrote no file at the path";
        return false;
    }
    contents.emplace_back(model->name, model->bytes);
    if (utils::replace_files(contents))
        return true;
    g_error = std::string(contents.size() > 1 ? "cannot write the files: " : "cannot write the file: ") +
              std::strerror(errno);
    return false;
}

const char* assimp_writer_error() { return g_error.c_str(); }

} // namespace kelvor3
