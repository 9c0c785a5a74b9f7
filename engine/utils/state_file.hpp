#pragma once
// Reading the small files the programs keep between runs (configuration, per-model settings,
// presets) so that nothing in their place can stall, crash or flood a run: they are read through
// read_regular_file (utils/regular_file.hpp) up to a bound, and tree-shaped text is refused before
// parsing when it nests deeper than any such file does.

#include <cstddef>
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

// The bounds on what is read of a state file: far above any real one, and a file over them is
// refused before it is read. Configuration files and presets hold a few dozen values (a few KiB).
inline constexpr std::size_t max_config_file_bytes = std::size_t(4) << 20;
// A per-model settings file holds about 100 bytes per object: this is room for 600 000 objects.
inline constexpr std::size_t max_settings_file_bytes = std::size_t(64) << 20;

enum class state_format { info, xml };

// What read_state_file says of a file that is not there.
inline constexpr std::string_view state_file_missing = "not found";

// Reads the state file at `path` in `format` into `tree` (cleared first), reading no more than
// `limit` bytes, through read_regular_file. Returns why it cannot be used, or empty when it was
// read: state_file_missing, "not a regular file", "cannot be read", "larger than N MiB",
// "damaged (nested too deeply)" (INFO: "damaged (nested too deeply, or holding a directive)"),
// "damaged (line N: what the parser says)". `tree` is empty when it cannot be used.
std::string read_state_file(const std::string& path, state_format format, std::size_t limit,
                            boost::property_tree::ptree& tree);

// Reads the INFO state file at `path` into `tree` as read_state_file does; true when it was read.
// A missing file gives false and nothing else; any other that cannot be used gives false and, in
// `warning`, "ignored \"PATH\": why; defaults are used" (else `warning` is empty).
bool read_info_state_file(const std::string& path, std::size_t limit, boost::property_tree::ptree& tree,
                          std::string& warning);

}  // namespace utils
