// A strict JSON reader for tests.
#include "support/JsonReader.h"

#include <cstdlib>

#include "rtl/DisplayText.h"

// Parses JSON by recursive descent with one cursor, at_, moving forward over the text.
// JsonValue::Read clears the result and runs Document, which reads one value and lets Value call
// itself for members and elements. A failure returns false through every level and leaves the
// cursor where reading stopped, which becomes the reported position. Lookups on the finished tree
// give a shared null value when nothing fits, so they can be chained without checks.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  bool Document(JsonValue& value, std::string& error) {
    // Blanks may follow the value, but other text after it makes the document fail.
    const bool ok = Value(value, 0) && (Blanks(), at_ == text_.size());
    if (!ok) error = "not JSON at byte " + std::to_string(at_);
    return ok;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // Skips blanks before looking, so callers need not; on a mismatch the blanks stay consumed but
  // the character does not.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // Skips no blanks, as it also matches inside strings. Near the end substr gives a shorter piece,
  // which cannot match.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      // Each digit shifts the earlier ones up four bits: "00e9" goes 0, 0, 0xE, 0xE9.
      code = code << 4 | static_cast<unsigned>(digit);
    }
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      // Control characters must be escaped in JSON. The byte is unsigned, so UTF-8 bytes from 0x80
      // up pass this test.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ == text_.size()) return false;
      const char e = text_[at_++];
      // The two strings run in parallel: 'n' is at index 5 in the first, the line feed at index 5
      // in the second.
      const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (const size_t k = simple.find(e); k != std::string_view::npos) {
        out += meaning[k];
      } else if (e == 'u') {
        unsigned code;
        if (!Hex4(code)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
          unsigned low;
          if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
          // A surrogate pair makes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
          // = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
      } else {
        return false;
      }
    }
    return false;
  }
  bool Value(JsonValue& value, int depth) {
    // Bounds the recursion, so deeply nested input fails instead of using up the stack. The
    // outermost value has depth 0.
    if (depth > 64) return false;
    Blanks();
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind_ = JsonValue::Kind::kObject;
      // The empty object is settled here, so a comma in the loop must be followed by another
      // member and "{"a":1,}" fails.
      if (Take('}')) return true;
      do {
        std::string name;
        if (!String(name) || !Take(':')) return false;
        value.names_.push_back(std::move(name));
        // Name and value share an index in names_ and items_. The new element's reference stays
        // good during the call, which grows only the element's own vectors.
        if (!Value(value.items_.emplace_back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      value.kind_ = JsonValue::Kind::kArray;
      if (Take(']')) return true;
      do {
        if (!Value(value.items_.emplace_back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.kind_ = JsonValue::Kind::kString;
      return String(value.text_);
    }
    if (Word("true") || Word("false")) {
      value.kind_ = JsonValue::Kind::kBool;
      // Four bytes back from the end lies the 't' of "true", but the 'a' of "false".
      value.boolean_ = text_[at_ - 4] == 't';
      return true;
    }
    // The value is freshly made, so its kind is null already.
    if (Word("null")) return true;
    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero ends the whole part: "01" stops after the 0, and the 1 left over makes the
    // caller fail.
    if (at_ < text_.size() && text_[at_] == '0')
      ++at_;
    else if (!digits())
      return false;
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    value.kind_ = JsonValue::Kind::kNumber;
    // strtod needs a terminating zero, which a view lacks, hence the copy.
    value.number_ = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool JsonValue::Read(std::string_view text, JsonValue& value, std::string& error) {
  value = JsonValue();
  return JsonParser(text).Document(value, error);
}

namespace {
const JsonValue& Missing() {
  // Static, so that the reference handed out outlives the lookup.
  static const JsonValue missing;
  return missing;
}
}  // namespace

const JsonValue& JsonValue::operator[](size_t index) const {
  return kind_ == Kind::kArray && index < items_.size() ? items_[index] : Missing();
}

const JsonValue& JsonValue::operator[](std::string_view name) const {
  // When a name occurs twice, the first member is found.
  for (size_t i = 0; kind_ == Kind::kObject && i < names_.size(); ++i)
    if (names_[i] == name) return items_[i];
  return Missing();
}

bool JsonValue::Has(std::string_view name) const {
  for (const std::string& member : names_)
    if (member == name) return true;
  return false;
}
