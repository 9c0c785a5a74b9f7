#pragma once
// Reading the small files the programs keep between runs (configuration, per-model settings,
// presets, the previous log) so that nothing in their place can stall or crash a run: they are
// opened without blocking and read only when they are regular files, and tree-shaped text is
// refused before parsing when it nests deeper than any such file does.

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/property_tree/ptree_fwd.hpp>

namespace utils {

enum class state_file_status {
    read,         // a regular file, read whole
    missing,      // nothing at the path
    not_regular,  // a FIFO, device, socket, folder or file of procfs or sysfs: left alone
    unreadable,   // present but could not be opened or read
    too_large,    // a regular file holding more than the reader's limit: not read
};

// Reads the whole file at `path` into `bytes` (emptied first). The file is opened with
// O_NONBLOCK, so a FIFO or device there never blocks, and read only when it is a regular file;
// files of procfs and sysfs are not (their size says nothing of what they yield) and give
// not_regular. More than `limit` bytes are never read: a longer file gives too_large and no bytes.
state_file_status read_state_file(const std::string& path, std::string& bytes,
                                  std::size_t limit = std::size_t(-1));

// True when `path` (symbolic links followed) names something that is not a regular file.
bool names_non_regular_file(const std::string& path);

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
