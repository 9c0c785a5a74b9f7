#include "kelvor3/formats/assimp_import.hpp"

#include <algorithm>
#include <cctype>

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/material.h>

#include "kelvor3/formats/model_folder_io.hpp"
#include "kelvor3/formats/placement_3ds.hpp"
#include "kelvor3/formats/texture_uri.hpp"
#include "kelvor3/formats/x3d_image_urls.hpp"
#include "utils/path_parts.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

namespace {

// Appends file, relative to folder unless absolute, to side_files unless it is there.
void add_side_file(const std::string& folder, const std::string& file, std::vector<std::string>& side_files)
{
    const std::string path = file.front() == '/' ? file : folder + file;
    if (std::find(side_files.begin(), side_files.end(), path) == side_files.end())
        side_files.push_back(path);
}

// Appends the texture files the scene's materials name and the scene does not hold itself, each
// relative to the model's folder unless absolute, to side_files (each file once). With by_uri
// the names are URIs: each adds the files uri_file_names gives for it.
void add_texture_files(const aiScene& scene, const std::string& model_path, bool by_uri,
                       std::vector<std::string>& side_files)
{
    const std::string folder = utils::folder_part(model_path);
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial* material = scene.mMaterials ? scene.mMaterials[m] : nullptr;
        if (!material)
            continue;
        for (int type = aiTextureType_NONE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
            const unsigned count = material->GetTextureCount(aiTextureType(type));
            for (unsigned i = 0; i < count; ++i) {
                aiString name;
                if (material->GetTexture(aiTextureType(type), i, &name) != aiReturn_SUCCESS || name.length == 0)
                    continue;
                const std::string texture(name.C_Str());
                if (texture.front() == '*' || scene.GetEmbeddedTexture(texture.c_str()))
                    continue;
                for (const std::string& file : by_uri ? uri_file_names(texture) : std::vector<std::string>{texture})
                    add_side_file(folder, file, side_files);
            }
        }
    }
}

// Appends the files the ImageTexture urls of the X3D model at path name (each value of a url, as
// x3d_url_file_names reads it) to side_files, reading them from the model's own text through io.
void add_x3d_image_files(model_folder_io& io, const char* path, std::vector<std::string>& side_files)
{
    Assimp::IOStream* stream = io.Open(path, "rb");
    if (!stream)
        return;
    std::string text(stream->FileSize(), '\0');
    text.resize(stream->Read(text.data(), 1, text.size()));
    io.Close(stream);
    const std::string folder = utils::folder_part(path);
    for (const std::string& url : x3d_image_texture_urls(text))
        for (const std::string& file : x3d_url_file_names(url))
            add_side_file(folder, file, side_files);
}

// Whether path ends in ".stl", in any case.
bool ends_with_stl(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".stl";
}

// The first file extension of the importer that read the file (Assimp keeps its index in the
// property "importerIndex"): which format the file was read as, whatever its name. Empty when
// unknown.
std::string importer_format(const Assimp::Importer& importer)
{
    const int index = importer.GetPropertyInteger("importerIndex", -1);
    const aiImporterDesc* desc = index < 0 ? nullptr : importer.GetImporterInfo(std::size_t(index));
    if (!desc || !desc->mFileExtensions)
        return {};
    const std::string extensions = desc->mFileExtensions;
    return extensions.substr(0, extensions.find(' '));
}

// Whether the format names its textures by URI as it stands in the file: glTF (both versions)
// and X3D. (Assimp's COLLADA importer decodes its URIs itself.)
bool names_textures_by_uri(const std::string& format)
{
    return format == "gltf" || format == "x3d";
}

// Whether the importer that read the file hands over a Z-up file's own coordinates, by the
// format it read the file as:
// STL, PLY and OFF state no axis and are taken Z-up, as Blender takes STL and PLY (and as the
// tools that convert between the three keep them); AMF states none either and, like 3MF, whose
// specification makes +Z the build direction, describes parts for printing along +Z. Assimp
// turns the Z-up formats it knows the axes of (3DS, DXF, COLLADA, ...) to Y-up itself.
bool reads_z_up(const std::string& format)
{
    for (const char* z_up : {"stl", "ply", "off", "amf", "3mf"})
        if (format == z_up)
            return true;
    return false;
}

} // namespace

bool fbx_import_file(const char* path, std::vector<fbx_mesh_record>& records, std::vector<std::string>& side_files,
                     std::string& reason)
{
    records.clear();
    side_files.clear();
    reason.clear();
    Assimp::Importer importer;
    // The importer owns its IO system and deletes it with itself.
    model_folder_io* io = new model_folder_io(path);
    importer.SetIOHandler(io);
    // The scene computes missing normals itself.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!io->refusal().empty()) {
        reason = io->refusal();
        return false;
    }
    if (!scene) {
        reason = utils::cut_reason(importer.GetErrorString());
        if (reason.empty())
            reason = "the importer gave no scene";
        return false;
    }
    side_files = io->opened();
    const std::string format = importer_format(importer);
    add_texture_files(*scene, path, names_textures_by_uri(format), side_files);
    fbx_walk_options options;
    options.normals_from_winding = ends_with_stl(path);
    options.z_up = reads_z_up(format);
    options.placed = placements_3ds(path, *scene);
    assimp_reader_collect(*scene, records, options);
    if (format == "x3d") {
        // Assimp keeps one name of each url, spelled its own way; the model's text holds them all.
        importer.FreeScene();
        add_x3d_image_files(*io, path, side_files);
    }
    return true;
}

} // namespace kelvor3
