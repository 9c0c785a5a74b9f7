#pragma once
// The small rules of opening models: the window title, a path's file name and the open dialog's
// remembered filter.

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace kelvor3 {

// Entries of the open dialog's filter list ("FBX" .. "All files").
inline constexpr int open_filter_count = 8;

// The window title for a file name (empty for none) and whether the scene has objects:
// "<name> - Kelvor 3.0.54", with " - Press F1 for help" after it when the scene is empty. The
// name's control characters are shown as "\xNN" (utils::visible_text): window lists print titles.
std::string title_text(const std::string& file_name, bool has_objects);

// The part of path after its last '/' or '\\' (extension included).
std::string file_name_of(const std::string& path);

// saving.fmt3d (default 0) clamped to the open dialog's entries: the key is shared with the save
// dialog, whose list is shorter, and may be hand-edited.
int open_filter_index(const boost::property_tree::ptree& config);

}  // namespace kelvor3
