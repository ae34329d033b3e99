// How many columns of a terminal a text takes, so that tables line up whatever they hold.
#pragma once

#include <cstddef>
#include <string_view>

// Columns a terminal gives a character: 0 for combining marks and other characters of no
// width, 2 for wide and fullwidth characters (CJK, Hangul, kana, most emoji), 1 otherwise.
int CharWidth(char32_t code);

// Columns a UTF-8 text takes as DisplayText shows it: its escapes count as the text they
// are written as.
size_t DisplayWidth(std::string_view utf8);
