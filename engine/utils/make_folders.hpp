#pragma once
// Making a folder with every missing level above it, for a file about to be written there.

#include <string>

namespace utils {

// Why files cannot be written in a folder; both reasons empty when they can.
struct folder_refusal {
    std::string cannot_make;   // the system's reason why a level of the folder cannot be made
    std::string cannot_write;  // the system's reason why no file can be created in the folder
};

// Readies the folder of path (its text up to the last '/', the current folder without one) for
// path: makes it and each missing folder on its way ("a/b/x" makes "a", then "a/b"), then asks
// the file system whether path could be written there (replacement_refusal). cannot_make gives
// the system's reason why a level cannot be made ("Not a directory" for a file in the way,
// "Permission denied", "File name too long", ...). When either fails, the levels this call made
// are removed again.
folder_refusal make_folders_for(const std::string& path);

}  // namespace utils
