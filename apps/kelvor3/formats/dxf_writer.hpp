#pragma once

// AutoCAD DXF writer module: an ASCII DXF of release 12 whose ENTITIES hold every object's
// polygons as 3DFACE entities in world space, one layer per object. DXF has no place for
// normals, texture coordinates, materials or per-vertex AO; none is written.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Starts a new drawing for path (copied), dropping any unwritten earlier one. ao_format is taken
// and not used. No file is touched yet.
void dxf_writer_open(const char* path, int ao_format);

// Adds the object's faces, placed by its transform, on a layer of its own (dxf_layer_name).
// Triangles and quads become one 3DFACE each (a triangle repeats its last corner); a polygon of
// more corners is split into triangles as the object build splits it. Points, lines and polygons
// indexing past the record are left out. Does nothing without an open drawing or a null mesh.
void dxf_writer_write(const exchange_mesh* mesh);

// Writes the drawing to the path given at open and frees the state. The file is written beside
// the path and renamed over it, so a failure leaves an existing file untouched. True when the file
// was written; false without an open drawing or when it could not be written.
bool dxf_writer_close();

// Why the last dxf_writer_close wrote nothing when the file could not be written ("cannot write
// the file: " and the system's reason, such as "File too large"); "" otherwise.
const char* dxf_writer_error();

// The layer names one drawing has handed out (lower-cased), and for each name before its number
// the next "_N" to try.
struct dxf_layer_names {
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, unsigned> next_number;
};

// The layer name of an object, unique among names (which records it) ignoring ASCII case: the
// object's name with every byte other than an ASCII letter, digit, '$', '-' or '_' replaced by
// '_' (what release 12 allows in a layer name), cut to 31 bytes; "object_" and object_number
// for an empty name; on a clash "_2", "_3", ... follow (the first that is free), the name cut to
// keep 31 bytes. Many objects of one name take time in proportion to their number, not its square.
std::string dxf_layer_name(dxf_layer_names& names, const char* name, std::size_t object_number);

} // namespace kelvor3
