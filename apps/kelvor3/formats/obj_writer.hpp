#pragma once

// Wavefront OBJ writer module with its ".mtl" material library. Objects are gathered in world
// space into an obj_model; nothing reaches the disk before obj_writer_close. Each object's faces
// follow an "o" and then a "g" line of their own, for readers that split a file at either (the "o"
// line gives the object's name; the "g" line too, but for an object whose name came before, which
// gets the name with ".001", ".002", ...; readers that name an object by the later line, as Assimp
// does, take the "g" name whole), and a "usemtl" line: its AO texture's material, the AO
// material of the format, or else a plain material without a map, so that no object wears the
// material of the one before it.

#include <string>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Starts a new model for path (copied). ao_format is a vertex_ao_format value. A model still
// open from an earlier call is dropped without writing anything. No file is opened.
void obj_writer_open(const char* path, int ao_format);

// Adds one object to the model, moved to world space by its transform. mesh must be non-null
// with a valid name and index lists; it is read only during the call. Without an open model
// nothing happens. Objects of one name stay apart.
void obj_writer_write(const exchange_mesh* mesh);

// Writes the material library and the OBJ file, and frees the state. The library holds the AO
// material of the format, one material per texture named, and the plain material ("default", or
// "default_2", ... when a texture is called so) when an object uses it. Both are written beside
// their targets and renamed over them together once both are complete, so a failure leaves the
// existing model and library as they were. Returns true when both files were written; false
// when no model was open or a file could not be written.
bool obj_writer_close();

// Why the last obj_writer_close wrote nothing when a file could not be written ("cannot write the
// files: " and the system's reason, such as "File too large"); "" otherwise.
const char* obj_writer_error();

// path with everything after the last '.' of its file name replaced by extension, or with '.'
// and extension appended when the file name has no '.'. A '.' in a folder name is not an
// extension.
std::string replace_extension(const std::string& path, const std::string& extension);

// Where the material library of the model at model_path goes: beside it, named as the model
// with the extension "mtl" and made a safe file name (so a line break or other control
// character in the model's name never reaches the model's mtllib line).
std::string material_library_path(const std::string& model_path);

// The part of path after its last '/' (on this system a '\\' is part of a name); the whole path
// when it has none.
std::string path_file_name(const std::string& path);

} // namespace kelvor3
