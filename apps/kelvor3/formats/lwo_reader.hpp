#pragma once

// LightWave object reader (form types "LWO2" and "LWOB"): one exchange record per layer.

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Parses the whole file at path into the module state, replacing any earlier state.
// path: narrow, NUL-terminated. A file that cannot be read or parsed (or that fails any
// structural check) leaves a state that yields no records, and the reason in lwo_reader_error.
void lwo_reader_open(const char* path);

// Returns the next layer as a read-only record, or null when no state exists or every layer
// has been handed out. The record and its arrays stay valid until the next call of any of
// the three functions; the name until the state is freed.
const exchange_mesh* lwo_reader_next();

// Frees the module state; later calls of lwo_reader_next return null. Closing twice is harmless.
void lwo_reader_close();

// Why the last open yields no records: the damaged chunk's ID and offset where one is to blame;
// "" after a successful open and when no state exists.
const char* lwo_reader_error();

} // namespace kelvor3
