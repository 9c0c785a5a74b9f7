#pragma once
// A non-owning view of characters with the line and token splitting the text formats use.

#include <string>
#include <string_view>

namespace utils {

// Pointer and byte count into text owned elsewhere; the text must outlive the view.
struct substring {
  const char* begin = nullptr;
  unsigned size = 0;

  // A copy of the bytes; empty when size is 0.
  std::string str() const { return size ? std::string(begin, size) : std::string(); }
  const char* end() const { return begin + size; }
  bool empty() const { return size == 0; }
};

// True when both views hold the same bytes (case-sensitive); two empty views are equal.
bool operator==(const substring& a, const substring& b);

// A view of a NUL-terminated text (null gives an empty view).
substring to_substring(const char* text);

// A view of a string's bytes; the string must outlive the view.
substring to_substring(const std::string& text);

// The next line of `rest`, without its CR or LF; `rest` moves one byte past that CR or LF (so CR LF
// yields the line and then an empty line), or to its end when none follows.
substring next_line(substring& rest);

// The view of `size` bytes at `text` without its leading blanks (bytes 0 to 32; 128 to 255 are not blanks).
substring trim_left(const char* text, unsigned size);
inline substring trim_left(const substring& s) { return trim_left(s.begin, s.size); }

// The next blank-separated token of `rest` (empty when none is left); `rest` moves past it and its
// following blanks.
substring next_token(substring& rest);

// `text` without its leading and trailing blanks (the blanks of trim_left).
std::string_view trim(std::string_view text);

// The next blank-separated token of `rest`, as next_token of a substring: empty when none is left;
// `rest` moves past it and its following blanks.
std::string_view next_token(std::string_view& rest);

}  // namespace utils
