#pragma once

// The text encodings the OBJ and material-library readers take: UTF-8, and UTF-16 and UTF-32 in
// either byte order when a byte-order mark says so (as some editors save text); and the UTF-8
// encoding of a code point. (The UTF-8 sequences the writers check names for: utils/utf8_sequence.)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor3 {

// Appends the UTF-8 encoding of code point `code` (at most 0x10FFFF) to out. Surrogate values are
// encoded as they are: callers that must not write them replace them first.
void append_utf8(std::string& out, std::uint32_t code);

// The text of `bytes` as UTF-8. Bytes that start with a UTF-32 byte-order mark (FF FE 00 00 or
// 00 00 FE FF) or else a UTF-16 one (FF FE or FE FF) are converted into `converted` and a view of
// it is returned (a lone surrogate, and a UTF-32 value that is no code point, becomes U+FFFD; the
// bytes of an incomplete last unit are dropped); a UTF-8 mark is left out; other bytes are
// returned as they are.
std::string_view utf8_text(std::string_view bytes, std::string& converted);

} // namespace kelvor3
