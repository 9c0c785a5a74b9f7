#pragma once

// Writer for every model format the system does not write itself: the formats Assimp exports,
// through Assimp, the exporter picked by the output path's extension. ".fbx" belongs to the binary
// FBX writer (fbx_file_writer.hpp); format_modules never picks this module for it. Open starts an
// empty scene, write adds one node per object, close writes the file (and the side files of a
// format that has them, e.g. a glTF's buffer). Names and texture references are handed to the
// exporter as assimp_export_names spells them for its format, so that its file stays well-formed;
// what no scene makes an exporter write right is mended in its text (a glTF's buffer reference,
// x_material_lists, step_text).

#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Starts a new scene for path (NUL-terminated) with ao_format (vertex_ao_format: 0 vertex
// colour, 1 U texture coordinate, 2 not written), dropping any unwritten earlier one.
// No file is touched yet.
void assimp_writer_open(const char* path, int ao_format);

// Adds one object (copied; the record may go away after the call): its positions, normals,
// UVs, per-vertex AO as ao_format says, and the "ao" material naming mesh->texture when that
// is not empty. Does nothing without an open state or with a null mesh.
void assimp_writer_write(const exchange_mesh* mesh);

// Writes the scene to the path given at open through the Assimp exporter for its extension
// (".3ds" with every object in world space under an unmoved node, as the 3DS exporter misplaces
// moved ones), then frees the state. Every file is built in memory, written beside its target and
// renamed over it, all of them together (the model last), so a failure leaves every existing file
// untouched; a file assimp_writer_files does not list is never written. Returns true when the files
// were written; false for a path assimp_writer_refusal refuses, a path that cannot be written, or
// no open state (assimp_writer_error says why).
bool assimp_writer_close();

// Why close cannot write a model at path, "" when it can: "no writer takes the file's extension"
// (no exporter takes it, or it is ".3mf" or ".pbrt"), or, for a format with side files, that the
// model would refer to one by another name than its own: the exporter names a glTF's buffer
// after the whole path ("sub\\x.gltf": "sub\\x.bin") but refers to it by the part after the last
// '/' or '\\' ("x.bin"). Touches no file.
std::string assimp_writer_refusal(const std::string& path);

// The files close writes for path, the model (path itself) first: its side files are named
// after it by the exporter for its extension (a glTF's buffer, path's stem + ".bin"). Just path
// for an extension no exporter takes. Touches no file.
std::vector<std::string> assimp_writer_files(const std::string& path);

// Why the last close wrote nothing (e.g. the system's reason a file could not be created);
// "" after a close that wrote its file, and before any.
const char* assimp_writer_error();

} // namespace kelvor3
