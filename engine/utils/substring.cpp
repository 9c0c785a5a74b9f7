#include "utils/substring.hpp"

#include <cstring>

namespace utils {

namespace {
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

bool operator==(const substring& a, const substring& b) {
  return a.size == b.size && (a.size == 0 || std::memcmp(a.begin, b.begin, a.size) == 0);
}

substring to_substring(const char* text) {
  if (!text) return {};
  return {text, static_cast<unsigned>(std::strlen(text))};
}

substring to_substring(const std::string& text) {
  return {text.data(), static_cast<unsigned>(text.size())};
}

substring next_line(substring& rest) {
  unsigned i = 0;
  while (i < rest.size && rest.begin[i] != '\r' && rest.begin[i] != '\n') ++i;
  substring line{rest.begin, i};
  if (i < rest.size)
    rest = {rest.begin + i + 1, rest.size - i - 1};
  else
    rest = {rest.begin + rest.size, 0};
  return line;
}

substring trim_left(const char* text, unsigned size) {
  unsigned i = 0;
  while (i < size && is_blank(text[i])) ++i;
  return {text + i, size - i};
}

substring next_token(substring& rest) {
  rest = trim_left(rest);
  unsigned i = 0;
  while (i < rest.size && !is_blank(rest.begin[i])) ++i;
  substring token{rest.begin, i};
  rest = trim_left(rest.begin + i, rest.size - i);
  return token;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view next_token(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  std::size_t i = 0;
  while (i < rest.size() && !is_blank(rest[i])) ++i;
  const std::string_view token = rest.substr(0, i);
  rest.remove_prefix(i);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  return token;
}

}  // namespace utils
