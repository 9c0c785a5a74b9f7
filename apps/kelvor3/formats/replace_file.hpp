#pragma once

#include <string>
#include <string_view>

namespace kelvor3 {

// Writes text as the whole content of the file at path. The bytes go to a new file beside it
// first, which is flushed to disk and then renamed over path, so a write that fails midway
// (full disk, missing folder, no permission) leaves a file already at path untouched.
// Returns true when path now holds exactly the text; on false no stray file remains.
bool replace_file(const std::string& path, std::string_view text);

} // namespace kelvor3
