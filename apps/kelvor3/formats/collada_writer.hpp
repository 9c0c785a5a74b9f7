#pragma once

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// COLLADA 1.4.1 writer module (Z up, metres). The document is built in memory and reaches the
// disk only in dae_writer_close.

// Starts a new document for path (copied). ao_format is a vertex_ao_format value. A document
// still open from an earlier call is dropped without being written.
void dae_writer_open(const char* path, int ao_format);

// Appends one object's geometry and its scene node. mesh must be non-null with valid index lists;
// it is read only during the call. Does nothing when no document is open. The object's name is
// written as it is (escaped) in name attributes; its ids are made from the name (characters an
// XML id cannot hold replaced by '_', "_2", "_3", ... after one already taken) so that every
// object keeps ids of its own, whatever its name.
void dae_writer_write(const exchange_mesh* mesh);

// Finishes the document, writes the file and frees the state. Returns true when the file was
// written completely; false when nothing was open or the file could not be written, in which case
// a file already at the path is left as it was (dae_writer_error says why).
bool dae_writer_close();

// Why the last close wrote nothing (the system's reason the file could not be created, written or
// put in place); "" after a close that wrote its file, and before any.
const char* dae_writer_error();

} // namespace kelvor3
