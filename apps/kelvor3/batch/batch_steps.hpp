#pragma once
// The small rules of the batch run: the name filters, the output's kind, the inputs an output
// would overwrite, the warning about per-vertex AO the output loses and the one about an image
// output that several objects write. The numbers a bake's settings turn into are in
// scene/bake_rules.hpp.

#include <string>
#include <vector>

#include "kelvor3/scene/input_files.hpp"
#include "utils/substring.hpp"

namespace kelvor3 {

// True when the object name contains one of the substrings (case-sensitive; an empty substring
// is found in every name).
bool name_has_skip_substring(const std::string& name, const std::vector<utils::substring>& skip);

// Whether the batch bakes an object of this name: with no only substrings, unless a skip substring
// matches; otherwise when an only substring matches and no skip substring does.
bool object_taken(const std::string& name, const std::vector<utils::substring>& only,
                  const std::vector<utils::substring>& skip);

// True when path ends, ignoring case, in ".png", ".tga" or ".hdr": it names one AO image.
bool is_image_path(const char* path);

// The overbright percentage stored in an object's settings: the integer part of
// overbright * 100 + 0.5; NaN gives 0, and values beyond the int range stop at its ends.
int overbright_percent(float overbright);


// The input of inputs that writing to path would overwrite, or null when there is none.
const char* overwritten_input(const std::string& path, const std::vector<const char*>& inputs);

// vertex_ao_loss (scene/model_export.hpp) as a warning line (settings-echo style, "  WARNING: "
// before it, a line feed after).
std::string vertex_ao_warning(const char* output, int ao_format);

// The warning line (settings-echo style) for an image output that the AO textures of `objects`
// objects would each be written to in turn, the last one's staying: empty for one or none.
std::string shared_image_warning(const char* output, unsigned objects);

} // namespace kelvor3
