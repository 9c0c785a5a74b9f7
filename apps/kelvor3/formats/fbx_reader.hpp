#pragma once

// Reader for every model format the system does not read itself (FBX, COLLADA, 3DS, DXF, glTF,
// PLY, STL, ...). It reads through Assimp: the file is imported whole at open, converted to
// Z-up metres and split into one record per mesh node (fbx_scene_walk.hpp).

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Imports the file at path (NUL-terminated) and keeps one record per mesh node, replacing any
// earlier state. Reports nothing: a file Assimp cannot import yields no records. Every Assimp
// object is gone when open returns.
void fbx_reader_open(const char* path);

// The next mesh node as a read-only record, or null when no state exists or none is left.
// The record is overwritten by the next call; its arrays stay valid until close.
const exchange_mesh* fbx_reader_next();

// Frees the state. Closing without an open does nothing.
void fbx_reader_close();

} // namespace kelvor3
