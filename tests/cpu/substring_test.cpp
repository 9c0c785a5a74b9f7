#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "utils/substring.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  utils::substring rest = utils::to_substring(text);
  while (rest.size) out.push_back(utils::next_line(rest).str());
  return out;
}

std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> out;
  utils::substring rest = utils::to_substring(text);
  while (rest.size) out.push_back(utils::next_token(rest).str());
  return out;
}

TEST(substring, next_line_cases) {
  struct line_case {
    std::string text;
    std::vector<std::string> lines;
  };
  const line_case cases[] = {
      {"a\r\nb", {"a", "", "b"}},
      {"a\n", {"a"}},
      {"a", {"a"}},
      {"\n\nx\ry", {"", "", "x", "y"}},
      {"", {}},
  };
  for (const line_case& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.text;
}

TEST(substring, next_line_leaves_rest_at_the_end) {
  const std::string text = "a\n";
  utils::substring rest = utils::to_substring(text);
  EXPECT_EQ(utils::next_line(rest).str(), "a");
  EXPECT_EQ(rest.size, 0u);
  EXPECT_EQ(rest.begin, text.data() + 2);
}

TEST(substring, next_token_cases) {
  struct token_case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const token_case cases[] = {
      {"  v 1.0\t2", {"v", "1.0", "2"}},
      {"v  ", {"v"}},
      {std::string("a\0b", 3), {"a", "b"}},                  // NUL is a blank
      {"\x01x\x1f", {"x"}},                                   // control bytes are blanks
      {"n\xc3\xa9ud \xa0x", {"n\xc3\xa9ud", "\xa0x"}},        // bytes >= 0x80 are not blanks
      {"   ", {""}},
  };
  for (const token_case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST(substring, views_are_trimmed_and_split_like_substrings) {
  struct view_case {
    std::string text;
    std::string trimmed;
    std::string token;
    std::string rest;  // what next_token leaves
  };
  const view_case cases[] = {
      {"  v 1.0\t2 ", "v 1.0\t2", "v", "1.0\t2 "},
      {"v  ", "v", "v", ""},
      {std::string("\0a\0b\0", 5), std::string("a\0b", 3), "a", std::string("b\0", 2)},  // NUL is a blank
      {"\x01x\x1f", "x", "x", ""},                                       // control bytes are blanks
      {"\xa0x \xc3\xa9 ", "\xa0x \xc3\xa9", "\xa0x", "\xc3\xa9 "},  // bytes >= 0x80 are not blanks
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  for (const view_case& c : cases) {
    EXPECT_EQ(utils::trim(c.text), c.trimmed) << c.text;
    std::string_view rest = c.text;
    EXPECT_EQ(utils::next_token(rest), c.token) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(substring, trim_left_keeps_high_bytes) {
  const std::string text = " \t\xff rest";
  const utils::substring t = utils::trim_left(text.data(), static_cast<unsigned>(text.size()));
  EXPECT_EQ(t.str(), "\xff rest");
}

TEST(substring, equality_and_copy) {
  const std::string a = "abc", b = "abcd", c = "ABC";
  EXPECT_TRUE(utils::to_substring(a) == utils::substring({b.data(), 3}));
  EXPECT_FALSE(utils::to_substring(a) == utils::to_substring(b));
  EXPECT_FALSE(utils::to_substring(a) == utils::to_substring(c));
  const utils::substring empty_a{nullptr, 0}, empty_b{a.data(), 0};
  EXPECT_TRUE(empty_a == empty_b);
  EXPECT_EQ(empty_a.str(), "");
  EXPECT_EQ(utils::substring({b.data() + 1, 2}).str(), "bc");
}

}  // namespace
