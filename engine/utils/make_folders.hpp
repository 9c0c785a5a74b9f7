#pragma once
// Making a folder with every missing level above it, for a file about to be written there.

#include <string>

namespace utils {

// Makes folder and each missing folder on its way ("a/b/" makes "a", then "a/b"); an empty
// folder names the current one and needs nothing. Returns "" when the folder is there, else the
// system's reason why a level cannot be made ("Not a directory" for a file in the way,
// "Permission denied", "File name too long", ...); the levels this call made are removed again.
std::string make_folders(const std::string& folder);

}  // namespace utils
