/*
 * Imports a file through Assimp in one call and collects its mesh records with fbx_reader_collect.
 * Both outputs are cleared first, so a failed import leaves no records and reason holds the
 * importer's message or a fallback.
 */
#include "kelvor3/formats/fbx_import.hpp"

#include <assimp/Importer.hpp>
#include <assimp/config.h>

namespace kelvor3 {

bool fbx_import_file(const char* path, std::vector<fbx_mesh_record>& records, std::string& reason)
{
    records.clear();
    reason.clear();
    Assimp::Importer importer;
    // The scene computes missing normals itself.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Flags 0 run no post-processing steps, so faces are kept as read.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
        reason = importer.GetErrorString();
        if (reason.empty())
            reason = "the importer gave no scene";
        return false;
    }
    fbx_reader_collect(*scene, records);
    return true;
}

} // namespace kelvor3
