#pragma once

// Writer for every model format the system does not write itself: FBX and the other formats
// Assimp exports, picked by the output path's extension. It writes through Assimp: open starts
// an empty scene declared Z-up in metres, write adds one node per object, close exports it.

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

// Exports the scene to the path given at open through the Assimp exporter for its extension
// (".fbx" as ASCII FBX; ".3ds" with every object in world space under an unmoved node, as the
// 3DS exporter misplaces moved ones), then frees the state. A one-file format is written beside the path and
// renamed over it, so a failure leaves an existing file untouched. Returns true when the file
// was written; false for an extension no exporter takes, a path that cannot be written, or no
// open state.
bool fbx_writer_close();

} // namespace kelvor3
