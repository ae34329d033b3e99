// The one rule of what a text may show as it is, and the escapes of everything else.
#include "rtl/DisplayText.h"

namespace {

unsigned char Byte(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The character of a well-formed UTF-8 sequence at text[at], with its length; length 0
// when the bytes there form none (RFC 3629: no overlong form, no surrogate, nothing
// beyond U+10FFFF, no sequence cut short).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& code) {
  const unsigned char lead = Byte(text, at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (Byte(text, at + 1) < low || Byte(text, at + 1) > high) return 0;
  code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = Byte(text, at + i);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  return length;
}

bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// The characters that set or end a direction of writing (Unicode's Bidi_Control).
bool IsBidiControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void AppendHexByte(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

DisplayUnit DisplayUnitAt(std::string_view text, size_t at) {
  char32_t code;
  const size_t length = DecodeUtf8(text, at, code);
  if (length == 0) return {DisplayUnit::kNotUtf8, 1, Byte(text, at)};
  if (IsControl(code)) return {DisplayUnit::kControl, length, code};
  if (IsBidiControl(code)) return {DisplayUnit::kBidiControl, length, code};
  return {DisplayUnit::kShown, length, code};
}

std::string DisplayText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const DisplayUnit unit = DisplayUnitAt(utf8, i);
    switch (unit.kind) {
      case DisplayUnit::kShown:
        out.append(utf8, i, unit.length);
        break;
      case DisplayUnit::kControl:
      case DisplayUnit::kNotUtf8:
        for (size_t k = 0; k < unit.length; ++k) AppendHexByte(out, Byte(utf8, i + k));
        break;
      case DisplayUnit::kBidiControl: {
        static const char kHex[] = "0123456789ABCDEF";
        out += "\\u{";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit.code >> shift) & 15];
        out += '}';
        break;
      }
    }
    i += unit.length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}
