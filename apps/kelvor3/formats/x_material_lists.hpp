#pragma once

// DirectX (.x) text as Assimp's exporter writes it gives a mesh its material list only when the
// mesh has texture coordinates; a reader gives a mesh without a list the file's first material,
// which is then another object's textured one. The meshes written without a list get one of
// their own, of a plain material. (Texture coordinates would make the exporter write the list,
// but the object would then come back with coordinates it does not have.)

#include <string>

namespace kelvor3 {

// Gives every mesh of text (a .x file from Assimp's exporter) that has faces but no
// MeshMaterialList one, where and as the exporter writes lists: one white material without a
// texture, worn by every face. Meshes with a list, and all other text, stay as they are.
void add_plain_x_materials(std::string& text);

} // namespace kelvor3
