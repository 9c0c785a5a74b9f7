#pragma once

// Reader for every model format the system does not read itself (FBX, COLLADA, 3DS, DXF, glTF,
// PLY, STL, ...). It reads through Assimp, in the import helper process (kelvor_import, beside the
// program): the file is imported whole at open, converted to Z-up metres and split into one record
// per mesh node (assimp_scene_walk.hpp), under time and memory limits that grow with the file's
// size (import_limits.hpp), so that no file can hang the program or exhaust the machine's memory.

#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Imports the file at path (NUL-terminated) and keeps one record per mesh node, replacing any
// earlier state. A file that cannot be imported (Assimp cannot parse it, its header shows it would
// hang or flood the importer, the import passes its limits or crashes) yields no records and
// leaves the reason in assimp_reader_error. When open returns, the import's process is gone.
void assimp_reader_open(const char* path);

// The next mesh node as a read-only record, or null when no state exists or none is left.
// The record is overwritten by the next call; its arrays stay valid until close.
const exchange_mesh* assimp_reader_next();

// Frees the state. Closing without an open does nothing.
void assimp_reader_close();

// Why the last open read nothing, e.g. the importer's message; "" when it read the file (even
// with no mesh in it) and when there is no state.
const char* assimp_reader_error();

// Appends the files besides the model that the last open read (buffers, external parts, all
// inside the model's folder) or found named by the model's materials (textures). Nothing without
// a state or after a failed open.
void assimp_reader_side_files(std::vector<std::string>& out);

} // namespace kelvor3
