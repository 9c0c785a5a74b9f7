#pragma once

// The file-name rule for names the programs make up from model content (AO textures after
// their objects, a material library after its model), so that such a name is one plain file
// in its folder.

#include <string>

namespace kelvor3 {

// name with each of \ / : * ? " < > | and each control character (bytes below 32, and 127)
// replaced by '-'; a name made only of dots becomes as many '-' (never "." or "..", nor a
// hidden name of dots alone). Every other byte (blanks and other dots included) stays; the
// empty name gives the empty string.
std::string safe_file_name(const std::string& name);

} // namespace kelvor3
