#pragma once

// Wavefront OBJ reader module: positions, texture coordinates, normals, faces, groups and objects
// and smoothing groups; material libraries are read only for the texture files they name. A "g"
// or an "o" line goes on with the part of its name (so a group named again collects its faces),
// except that an "o" line repeating an earlier "o" line's name starts an object of its own. One
// record per part that has faces, each attribute cut down to the elements that part uses.

#include <cstddef>
#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/formats/obj_model.hpp"

namespace kelvor3 {

// Maps the file at path and parses it into the module state (an earlier state is freed first).
// A missing, empty or unreadable file leaves a state that yields no records.
void obj_reader_open(const char* path);

// The next part's record, or null when none is left or the module holds no state. The record
// and its arrays stay valid until the next obj_reader_next or obj_reader_close; the name stays
// valid until obj_reader_close. Every record keeps the exchange index rule.
const exchange_mesh* obj_reader_next();

// Frees the module state; obj_reader_next returns null afterwards. Closing twice is harmless.
void obj_reader_close();

// Appends the files the model of the last open uses (obj_side_files.hpp): its material libraries
// and the textures they name. Nothing without a state.
void obj_reader_side_files(std::vector<std::string>& out);

// Appends what the user should be told about the model of the last open (a material library
// too large to read). Nothing without a state.
void obj_reader_warnings(std::vector<std::string>& out);

// Parses size bytes of OBJ text (need not be NUL-terminated; text may be null when size is 0;
// UTF-16 or UTF-32 with its byte-order mark is read as the text it holds, see text_encoding.hpp)
// into a model whose parts all have faces, in the order the text introduces them. Large texts are
// parsed in pieces on several threads: pieces 0 picks their count from the size and the
// processors, any other value asks for that many (cut at line ends, so fewer when lines are few).
// The model is the same for any count.
obj_model parse_obj(const char* text, std::size_t size, unsigned pieces = 0);

} // namespace kelvor3
