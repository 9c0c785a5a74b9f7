#pragma once

// The files an OBJ model uses besides itself: the material libraries its "mtllib" lines name and
// the texture files those libraries name. Nothing of them is read into the scene; both programs
// only keep their outputs off these files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor3 {

// The library names of one "mtllib" line, given what follows the keyword: the whole rest
// without trailing blanks (a name may hold blanks) and, when it holds several words, each word.
std::vector<std::string> material_library_names(std::string_view rest);

// The texture files a material library's text names, in order: the file of every statement whose
// keyword starts with "map_" or is "bump", "disp", "decal", "refl" or "norm", in any case, after
// the statement's options ("-o 1 1 1", "-clamp on", ..., in any case); the name runs to the line's
// end, as written.
std::vector<std::string> mtl_texture_names(std::string_view text);

// Material libraries are small text files: one longer than this is not read.
inline constexpr std::size_t max_material_library_bytes = std::size_t(4) << 20;

// Appends to out the files of the OBJ at obj_path whose "mtllib" lines are libraries: every
// library (beside the model unless its name is absolute) and the textures named by each library
// that is a regular file (beside the library unless absolute). A name holding a '\\', as a
// library made on Windows writes it, means both the file of that name and the one with '/' in
// its place: both are added (and both read, for libraries). No name is added twice; a
// library that is not a regular file (missing, a folder, a FIFO, a device, a file of procfs or
// sysfs) is not opened. A library longer than max_material_library_bytes is read no further
// and named in a line appended to warnings: the textures it names are not known.
void obj_side_files(const std::string& obj_path, const std::vector<std::string>& libraries,
                    std::vector<std::string>& out, std::vector<std::string>& warnings);

} // namespace kelvor3
