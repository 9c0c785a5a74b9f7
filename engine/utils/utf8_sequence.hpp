#pragma once
// Reading UTF-8 one character at a time, for code that shows, escapes or encodes outside text
// character by character and must take every byte that is no part of a character for itself.

#include <cstddef>
#include <string_view>

namespace utils {

// Length of the well-formed UTF-8 sequence at text[i] (i < text.size()), its code point in code;
// 0 when the bytes there are none (a stray or cut-short sequence, an overlong form, a surrogate,
// a value past 0x10FFFF, or U+FFFE and U+FFFF, which XML cannot hold).
std::size_t utf8_sequence(std::string_view text, std::size_t i, unsigned& code);

}  // namespace utils
