#pragma once

// One Assimp import in the calling process: the work of the import helper (kelvor_import), which
// the reader module runs under limits in a process of its own (assimp_reader.hpp).

#include <string>
#include <vector>

#include "kelvor3/formats/assimp_scene_walk.hpp"

namespace kelvor3 {

// Imports the file at path through Assimp (no animation, no pivot helper nodes, nothing
// triangulated, no normals generated) and walks the scene into records (cleared first): a path
// ending in ".stl" (any case) takes every face's normal from its winding, a file read by the
// STL, PLY, OFF, AMF or 3MF importer is taken Z-up as it stands, and the objects of a 3DS file
// stand where its vertex lists put them (placement_3ds.hpp). Besides
// the model, the import reads only regular files inside the model's folder (model_folder_io.hpp).
// side_files (cleared first) gets the files it read besides the model and the texture files the
// materials name (beside the model unless absolute; a glTF's or X3D's image URIs as
// uri_file_names reads them), and for an X3D model the files every value of its ImageTexture
// urls names, read from the model's text (x3d_image_urls.hpp). Returns false with the reason
// (Assimp's message, cut to a readable length, or the side file it was refused) when it could not
// import the file. Every Assimp object is gone when it returns.
bool fbx_import_file(const char* path, std::vector<fbx_mesh_record>& records, std::vector<std::string>& side_files,
                     std::string& reason);

} // namespace kelvor3
