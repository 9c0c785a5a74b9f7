#pragma once
// Text from outside the program (a name in a model, a file name, a library's reason) on its way to
// the console, the log or a message box. Reasons that libraries give (an importer's or a parser's
// message) can hold a whole file: a bad number in an ASCII STL makes Assimp quote the rest of the
// file. Such a reason is cut. And any such text may hold control characters, which would drive the
// terminal (retitle it, clear it) or break a log line: they are shown, never passed on.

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

// text with each control character shown as "\xNN" (two upper-case hex digits a byte): the bytes
// below 32 and 127, the C1 controls U+0080 to U+009F in UTF-8 (both their bytes), which some
// terminals also obey, and a byte 0x80 to 0x9F that is part of no UTF-8 character (a C1 control
// of Latin-1 text; 0x9B is a CSI to an 8-bit terminal). Every other byte stays, the continuation
// bytes of UTF-8 letters too; what it gives comes back unchanged.
std::string visible_text(std::string_view text);

// visible_text(text) between double quotes: how a line names a file or an object.
std::string quoted_text(std::string_view text);

}  // namespace utils
