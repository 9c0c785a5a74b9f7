#pragma once

// FBX writer module: the project's own writer of binary FBX 7.4 (fbx_document.hpp), picked for
// ".fbx". Open starts an empty document, write adds one Model with its Geometry per object, close
// writes the file.

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Starts a new document for path (NUL-terminated; copied) with ao_format (vertex_ao_format:
// 0 vertex colour, 1 U texture coordinate, 2 not written), dropping any unwritten earlier one.
// No file is touched yet.
void fbx_file_writer_open(const char* path, int ao_format);

// Adds one object (copied; the record may go away after the call): its positions, normals,
// UVs, per-vertex AO as ao_format says, and the "ao" material naming mesh->texture when that
// is not empty. Does nothing without an open document or with a null mesh.
void fbx_file_writer_write(const exchange_mesh* mesh);

// Writes the document to the path given at open as one binary FBX 7.4 file, then frees it. The
// file is written beside its target and renamed over it, so a failure leaves an existing file
// untouched. Returns true when the file was written; false for a path that cannot be written
// (fbx_file_writer_error says why) or without an open document.
bool fbx_file_writer_close();

// Why the last close wrote nothing (e.g. the system's reason the file could not be created);
// "" after a close that wrote its file, and before any.
const char* fbx_file_writer_error();

} // namespace kelvor3
