#pragma once
// Numbers as the model writers print them, without a format string: floats as "{:g}" (printf's
// "%g": six significant digits, trailing zeros dropped) and indices in plain decimal.

#include <cstdint>

namespace kelvor3 {

// The longest text write_general gives ("-1.17549e-38").
inline constexpr unsigned general_text_max = 16;

// Writes value to out exactly as fmt's "{:g}" does and returns the end of the text; out must
// have room for general_text_max characters. NaN and infinities come out as "{:g}" prints them.
char* write_general(char* out, float value);

// Writes value in decimal to out (room for 10 characters) and returns the end of the text.
char* write_decimal(char* out, std::uint32_t value);

} // namespace kelvor3
