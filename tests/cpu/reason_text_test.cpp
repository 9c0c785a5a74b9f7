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

TEST(reason_text, control_characters_are_shown_and_every_other_byte_stays) {
  struct shown_case {
    const char* label;
    std::string text;
    std::string shown;
  };
  const shown_case cases[] = {
      {"plain", "Old Chair.png", "Old Chair.png"},
      {"escape sequence and bell", "evil\033]0;PWNED\007", "evil\\x1B]0;PWNED\\x07"},
      {"line end, tab and NUL", std::string("a\r\n\tb\0c", 7), "a\\x0D\\x0A\\x09b\\x00c"},
      {"delete", "a\x7F", "a\\x7F"},
      {"UTF-8 letters", "Stuhl \xC3\xA4 \xE2\x82\xAC", "Stuhl \xC3\xA4 \xE2\x82\xAC"},
      // U+009B is a one-character CSI for terminals that take C1 controls in UTF-8.
      {"C1 control", "a\xC2\x9B" "2Jb\xC2\x80", "a\\xC2\\x9B2Jb\\xC2\\x80"},
      {"no C1 control", "\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"},
      {"lead byte at the end", "a\xC2", "a\xC2"},
      // Outside a UTF-8 character the bytes 0x80 to 0x9F are Latin-1's C1 controls.
      {"lone C1 bytes", "A\x9B" "2JB\x85" "C\x90" "D", "A\\x9B2JB\\x85C\\x90D"},
      {"C1 byte after a cut character", "\xE2\x9B" "2J", "\xE2\\x9B2J"},
      {"overlong C1 control", "\xE0\x82\x9B", "\xE0\\x82\\x9B"},
      {"continuation bytes of letters", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\x9C", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\x9C"},
      {"Latin-1 letters", "Stuhl\xE4 \xA0\xFF", "Stuhl\xE4 \xA0\xFF"},
  };
  for (const shown_case& c : cases) {
    const std::string shown = utils::visible_text(c.text);
    EXPECT_EQ(shown, c.shown) << c.label;
    EXPECT_EQ(utils::visible_text(shown), shown) << c.label << ": shown again";
    EXPECT_EQ(utils::quoted_text(c.text), '"' + c.shown + '"') << c.label;
  }
}

}  // namespace
