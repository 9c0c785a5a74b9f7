#pragma once

// Writer for every model format the system does not write itself, picked by the output path's
// extension: ".fbx" as binary FBX 7.4 by the project's own writer (fbx_document.hpp), the other
// formats Assimp exports through Assimp. Open starts an empty scene, write adds one node per
// object, close writes the file.

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Starts a new scene for path (NUL-terminated) with ao_format (vertex_ao_format: 0 vertex
// colour, 1 U texture coordinate, 2 not written), dropping any unwritten earlier one.
// No file is touched yet.
void fbx_writer_open(const char* path, int ao_format);

// Adds one object (copied; the record may go away after the call): its positions, normals,
// UVs, per-vertex AO as ao_format says, and the "ao" material naming mesh->texture when that
// is not empty. Does nothing without an open state or with a null mesh.
void fbx_writer_write(const exchange_mesh* mesh);

// Writes the scene to the path given at open (".fbx" binary FBX 7.4, else through the Assimp
// exporter for its extension; ".3ds" with every object in world space under an unmoved node, as
// the 3DS exporter misplaces moved ones), then frees the state. A one-file format is written beside the
// path and renamed over it, so a failure leaves an existing file untouched. Returns true when
// the file was written; false for an extension no exporter takes, a path that cannot be
// written, or no open state (fbx_writer_error says why).
bool fbx_writer_close();

// Why the last close wrote nothing (e.g. the system's reason a file could not be created);
// "" after a close that wrote its file, and before any.
const char* fbx_writer_error();

} // namespace kelvor3
