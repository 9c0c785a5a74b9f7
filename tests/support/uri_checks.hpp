#pragma once
// Checks of the URI references a written model uses to name the files beside it.

#include <cctype>
#include <cstring>
#include <string>

namespace test_support {

// Whether reference is a relative URI reference of one path segment (RFC 3986: unreserved
// characters, sub-delims, '@' and percent-escapes; no ':', which would end a scheme).
inline bool is_uri_segment(const std::string& reference) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == '%') {
      if (i + 2 >= reference.size() || !hex(reference[i + 1]) || !hex(reference[i + 2])) return false;
      i += 2;
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("-._~!$&'()*+,;=@", c)) {
      return false;
    }
  }
  return !reference.empty();
}

// The file a URI reference names beside the model: its percent-escapes decoded.
inline std::string uri_file(const std::string& reference) {
  std::string out;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] == '%' && i + 2 < reference.size()) {
      out += char(std::stoi(reference.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += reference[i];
    }
  }
  return out;
}

}  // namespace test_support
