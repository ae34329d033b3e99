// Terminal columns of texts: wide characters take two, combining marks none, escapes the
// text they are written as.
#include <gtest/gtest.h>

#include "rtl/DisplayText.h"
#include "rtl/DisplayWidth.h"

namespace {

// Measures how many terminal columns a text takes once shown, with one row for each kind of
// character. Each text is measured raw and again after DisplayText has escaped it, and both must
// give the same width.
TEST(DisplayWidthTest, ColumnsATerminalGivesATextAsItIsShown) {
  struct Case {
    const char* what;
    const char* text;
    size_t width;
  };
  // Escapes count by their written length: \x1b takes 4 columns and "[2J" 3, which makes 7. The
  // surrogate's three bytes are escaped one by one, 3 times 4.
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII", "backup.ovj", 10},
      {"Latin, precomposed", "caf\xC3\xA9", 4},
      {"Latin, combining accent", "cafe\xCC\x81", 4},
      {"kanji", "\xE6\xAF\x8E\xE6\x97\xA5", 4},
      {"kana with a combining voiced mark", "\xE3\x81\x8B\xE3\x82\x99", 2},
      {"Hangul syllable", "\xED\x95\x9C", 2},
      {"Hangul jamo, initial and vowel", "\xE1\x84\x92\xE1\x85\xA1", 2},
      {"fullwidth letter", "\xEF\xBC\xA1", 2},
      {"halfwidth katakana", "\xEF\xBD\xB1", 1},
      {"ideographic space", "\xE3\x80\x80", 2},
      {"emoji", "\xF0\x9F\x98\x80", 2},
      {"CJK extension B", "\xF0\xA0\x80\x80", 2},
      {"zero-width joiner", "a\xE2\x80\x8D" "b", 2},
      {"en dash", "Mon\xE2\x80\x93" "Fri", 7},
      {"escape sequence, shown as \\x1b[2J", "\x1B[2J", 7},
      {"right-to-left override, shown as \\u{202E}", "\xE2\x80\xAE", 8},
      {"surrogate, shown as three escapes", "\xED\xA0\x80", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DisplayWidth(c.text), c.width);
    EXPECT_EQ(DisplayWidth(DisplayText(c.text)), c.width);
  }
}

}  // namespace
