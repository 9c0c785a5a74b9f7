#pragma once
// Reasons that libraries give (an importer's or a parser's message) can hold a whole file: a bad
// number in an ASCII STL makes Assimp quote the rest of the file. Such a reason is cut before it
// reaches the console, the log or a message box.

#include <cstddef>
#include <string>
#include <string_view>

namespace utils {

// A reason up to this long stays as it is; a longer one keeps its first reason_kept_bytes.
inline constexpr std::size_t reason_max_bytes = 400;
inline constexpr std::size_t reason_kept_bytes = 300;

// reason itself when it holds at most reason_max_bytes; else its first reason_kept_bytes (fewer
// when that would split a UTF-8 character) followed by " ... (cut: N more bytes)". What it
// gives is never cut again.
std::string cut_reason(std::string_view reason);

}  // namespace utils
