#pragma once
// Reading the small files the programs keep between runs (configuration, per-model settings,
// presets) so that nothing in their place can stall or crash a run: they are read through
// read_regular_file (utils/regular_file.hpp), and tree-shaped text is refused before parsing when
// it nests deeper than any such file does.

#include <string>
#include <string_view>

#include <boost/property_tree/ptree_fwd.hpp>

namespace utils {

// State files and presets nest two or three levels; text nested deeper than this is damage.
inline constexpr int max_state_nesting = 64;

// False when an element of the XML `text` lies more than `limit` elements deep. What the XML
// parser skips is skipped: comments, CDATA, declarations (a DOCTYPE with its bracketed internal
// subset) and quoted attribute values; malformed text otherwise passes.
bool xml_nesting_within(std::string_view text, int limit);

// False when a block of the property tree INFO `text` lies more than `limit` levels deep, or when
// the text holds a directive (an "#include" would read another file unchecked). Braces are
// counted where the INFO reader takes them as braces; malformed text otherwise passes.
bool info_nesting_within(std::string_view text, int limit);

// Reads the INFO state file at `path` into `tree` (cleared first). A missing, unreadable or
// malformed file gives false and an empty tree silently; anything but a regular file, or a file
// nested deeper than max_state_nesting, gives false with a warning in the log naming the file.
bool read_info_state_file(const std::string& path, boost::property_tree::ptree& tree);

}  // namespace utils
