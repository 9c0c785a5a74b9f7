#pragma once
// The small rules of the batch run: texture-size and sample-count codes, the name filters,
// the output's kind and folder, and the number of edge-flood passes.

#include <string>
#include <vector>

#include "kelvor3/scene/input_files.hpp"
#include "utils/substring.hpp"

namespace kelvor3 {

// Rounds size up, in place, to a power of two from 128 to 4096 (unsigned comparisons: 0 gives
// 128, anything above 2048 gives 4096) and returns its code 2..7 (size = 1 << (code + 5)).
unsigned round_texture_size(unsigned& size);

// The anti-aliasing code 2..5 of a "-msaa" value (unsigned comparisons): at most 1 gives 2,
// 2 gives 3, 3 or 4 give 4, anything larger (negative values included) gives 5.
unsigned msaa_code_of(int msaa);

// True when the object name contains one of the substrings (case-sensitive; an empty substring
// is found in every name).
bool name_has_skip_substring(const std::string& name, const std::vector<utils::substring>& skip);

// Whether the batch bakes an object of this name: with no only substrings, unless a skip substring
// matches; otherwise when an only substring matches and no skip substring does.
bool object_taken(const std::string& name, const std::vector<utils::substring>& only,
                  const std::vector<utils::substring>& skip);

// True when path ends, ignoring case, in ".png", ".tga" or ".hdr": it names one AO image.
bool is_image_path(const char* path);

// The edge-flood radius actually used for a "-eflood" value of 0 or more: (eflood + 2) / 3 * 3.
unsigned edge_flood_radius(int eflood);

// Edge-flood passes: (eflood + 2) / 3 for a radius of 0 or more, but no more than the passes that
// can still fill a texel of a width x height texture; for a negative (automatic) radius
// max(1, max(width / 4, height / 4) / 3).
unsigned edge_flood_passes(int eflood, unsigned width, unsigned height);

// The overbright percentage stored in an object's settings: the integer part of
// overbright * 100 + 0.5; NaN gives 0, and values beyond the int range stop at its ends.
int overbright_percent(float overbright);


// The input of inputs that writing to path would overwrite, or null when there is none.
const char* overwritten_input(const std::string& path, const std::vector<const char*>& inputs);

// What the user is told when the model output cannot hold per-vertex AO in ao_format:
// "per-vertex AO is not written to \"OUTPUT\" with saving.v_ao_format N; " and the formats that
// keep it ("saving.v_ao_format 1 or 2 keeps it"); empty when it is kept.
std::string vertex_ao_loss(const std::string& output, int ao_format);

// The same as a warning line (settings-echo style, "  WARNING: " before it, a line feed after).
std::string vertex_ao_warning(const char* output, int ao_format);

} // namespace kelvor3
