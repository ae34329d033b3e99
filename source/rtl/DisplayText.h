// How a text is shown where people read it (a terminal, a log, a table, a JSON document):
// which of its characters may be shown as they are, and which are shown as escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One character of a UTF-8 text, or one byte that does not start a valid UTF-8 sequence.
struct DisplayUnit {
  enum Kind {
    kShown,        // a character that is shown as it is
    kControl,      // a C0 or C1 control character or DEL: it could drive a terminal
    kBidiControl,  // a bidirectional control: it could reorder what is shown around it
    kNotUtf8,      // a byte of an overlong, surrogate, out-of-range or truncated sequence,
                   // or a stray continuation byte
  };
  Kind kind;
  size_t length;  // bytes the unit takes in the text
  char32_t code;  // the character; for kNotUtf8 the byte
};

// The unit that starts at text[at] (at < text.size()). This is the one rule of what is
// safe to show: every output that shows a text decides with it.
DisplayUnit DisplayUnitAt(std::string_view text, size_t at);

// Appends the character's UTF-8 bytes (one to four) to out.
void AppendUtf8(std::string& out, char32_t code);

// A UTF-8 text as it may be shown: control characters and bytes that are not UTF-8 as
// \xNN for each of their bytes (ESC as \x1b, DEL as \x7f, U+009B as \xc2\x9b), bidi
// controls as \u{XXXX} (U+202E as \u{202E}), every other character unchanged.
std::string DisplayText(std::string_view utf8);
