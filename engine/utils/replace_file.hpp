#pragma once
// Replacing a whole file so that readers only ever see the old content or the complete new one.

#include <string>
#include <string_view>

namespace utils {

// Writes bytes as the whole content of the file at path. They go to a new file of a unique name
// beside it first (two processes writing the same path never share one), which is flushed to disk
// and then renamed over path, so a write that fails midway (full disk, missing folder, no
// permission) leaves a file already at path untouched.
// Returns true when path now holds exactly the bytes; on false no stray file remains.
bool replace_file(const std::string& path, std::string_view bytes);

} // namespace utils
