#pragma once

// Where a 3DS file puts its objects. A 3DS file holds every object's vertices where the object
// stands, with the object's matrix beside them. Assimp moves the vertices back by that matrix and
// places the object by the tracks of its keyframer node instead; an object whose node has no
// tracks (as Assimp's own 3DS writer and other converters write them) thus loses its matrix:
// turned on its side, moved to the origin.

#include <unordered_map>

#include <assimp/scene.h>

namespace kelvor3 {

// For each node of scene (Assimp's import of the 3DS file at path) that holds the meshes of the
// 3DS object of its own name, the matrix in the scene's space (the root's transformation
// included) that puts them where the file's vertex lists hold them. Empty for a file that is no
// 3DS file or whose chunks do not nest soundly, and for a scene Assimp built without the
// keyframer's hierarchy (it then keeps the vertices as the file holds them).
std::unordered_map<const aiNode*, aiMatrix4x4> placements_3ds(const char* path, const aiScene& scene);

} // namespace kelvor3
