#pragma once

// The text encodings the OBJ and material-library readers take: UTF-8, and UTF-16 in either byte
// order when a byte-order mark says so (as some editors save text).

#include <string>
#include <string_view>

namespace kelvor3 {

// The text of `bytes` as UTF-8. Bytes that start with a UTF-16 byte-order mark (FF FE or FE FF)
// are converted into `converted` and a view of it is returned (a lone surrogate becomes U+FFFD,
// an odd last byte is dropped); a UTF-8 mark is left out; other bytes are returned as they are.
std::string_view utf8_text(std::string_view bytes, std::string& converted);

} // namespace kelvor3
