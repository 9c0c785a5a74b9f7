#pragma once

// The text of an OBJ file, made in blocks on several threads and handed over in file order.

#include <functional>
#include <string_view>

#include "kelvor3/formats/obj_model.hpp"

namespace kelvor3 {

// Hands model as OBJ text to sink, piece after piece in file order (lines end in CR LF, the first
// line is the exporter's header with no line end of its own), the pieces made on up to `threads`
// threads. texcoord_numbers is 2 or 3: the numbers per "vt" line. Returns false as soon as sink
// does (nothing more is handed over), else true.
bool write_obj_text(const obj_model& model, unsigned texcoord_numbers, unsigned threads,
                    const std::function<bool(std::string_view)>& sink);

} // namespace kelvor3
