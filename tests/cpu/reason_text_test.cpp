#include <gtest/gtest.h>

#include <string>

#include "utils/reason_text.hpp"

namespace {

// A text of n bytes of filler ('x') followed by tail.
std::string filler(std::size_t n, const std::string& tail = {}) { return std::string(n, 'x') + tail; }

TEST(reason_text, a_long_reason_is_cut_before_the_character_at_its_end_and_says_so) {
  struct cut_case {
    const char* label;
    std::string reason;
    std::string expected;
  };
  const std::string ae = "\xC3\xA4", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  const cut_case cases[] = {
      {"empty", "", ""},
      {"at the limit", filler(400), filler(400)},
      {"one byte over", filler(401), filler(300) + " ... (cut: 101 more bytes)"},
      {"a file's worth", filler(1'700'000), filler(300) + " ... (cut: 1699700 more bytes)"},
      // A character across the cut goes whole into the part cut away.
      {"two-byte character", filler(299, ae + filler(200)), filler(299) + " ... (cut: 202 more bytes)"},
      {"three-byte character", filler(298, euro + filler(200)), filler(298) + " ... (cut: 203 more bytes)"},
      {"four-byte character", filler(297, smile + filler(200)), filler(297) + " ... (cut: 204 more bytes)"},
      {"character ending at the cut", filler(298, ae + filler(200)), filler(298) + ae + " ... (cut: 200 more bytes)"},
      {"no UTF-8 there", std::string(500, '\x80'), std::string(300, '\x80') + " ... (cut: 200 more bytes)"},
  };
  for (const cut_case& c : cases) {
    const std::string cut = utils::cut_reason(c.reason);
    EXPECT_EQ(cut, c.expected) << c.label;
    EXPECT_LE(cut.size(), utils::reason_max_bytes) << c.label;
    EXPECT_EQ(utils::cut_reason(cut), cut) << c.label << ": cut again";
  }
}

}  // namespace
