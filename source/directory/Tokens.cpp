// The record-string parser and writer, and the field escapes.
#include <array>

#include "directory/Directory.h"
#include "rtl/Exception.h"
#include "rtl/Text.h"

namespace {

bool OpensWrappedItem(char c) {
  return c == '"' || c == '{';
}

// Blanks and control codes around records and items are dropped, but for codes 1 to 4:
// those stand for escaped characters ("<", ">", "|", "*") and belong to the value.
bool IsTrimmed(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 && (u == 0 || u > 4);
}

std::string_view TrimItem(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Text between double quotes as Text writes it: each doubled quote stands for one.
std::string Unquoted(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

// Item text between begin and end (0-based, end exclusive), unwrapped and trimmed. An item
// that Text put between double quotes is taken exactly as it was written, untrimmed.
std::string ItemText(std::string_view t, size_t begin, size_t end) {
  if (end - begin >= 2 && t[begin] == '"' && t[end - 1] == '"')
    return Unquoted(t.substr(begin + 1, end - begin - 2));
  if (OpensWrappedItem(t[begin])) {
    const size_t inner = begin + 1;
    const size_t innerEnd = end >= inner + 1 ? end - 1 : inner;
    return std::string(TrimItem(t.substr(inner, innerEnd - inner)));
  }
  return std::string(TrimItem(t.substr(begin, end - begin)));
}

// Calls item(begin, end) for the text of each item of the record, in order, with
// positions in `text`; an empty item has begin == end. Raises the error of unbalanced
// braces.
template <typename OnItem>
void SplitRecord(std::string_view text, OnItem&& item) {
  std::string_view t = TrimItem(text);
  if (t.empty()) return;

  // The whole record may stand in one pair of braces: {a=1,b=2} reads like a=1,b=2.
  int balance = 0;
  bool wrapped = true;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{')
      ++balance;
    else if (t[i] == '}')
      --balance;
    if (i + 1 < t.size() && balance < 1) wrapped = false;
  }
  if (wrapped && t.size() >= 2 && t.front() == '{' && t.back() == '}')
    t = t.substr(1, t.size() - 2);
  if (balance != 0) throw Exception("Tokens, {...} do not match, " + std::string(t));

  const size_t offset = static_cast<size_t>(t.data() - text.data());
  balance = 0;
  size_t start = 0;
  for (size_t p = 0; p < t.size(); ++p) {
    const char c = t[p];
    if (c == '{') {
      ++balance;
    } else if (c == '}') {
      --balance;
    } else if (c == ',' && balance <= 0) {
      item(offset + start, offset + p);
      start = p + 1;
    }
  }
  if (start < t.size()) item(offset + start, offset + t.size());
}

// True when an item holding `value` must stand between double quotes to read back as
// it is: a double quote, a control code, or a blank at either end.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || c == '"') return true;
  }
  return false;
}

// The item written between double quotes, each double quote in it doubled.
void AppendQuoted(std::string& out, std::string_view item) {
  out += '"';
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

Tokens::Tokens(std::string text) {
  SplitRecord(text, [&](size_t begin, size_t end) {
    items.Add(begin == end ? std::string() : ItemText(text, begin, end));
  });
}

std::string Tokens::Get(std::string_view name) const {
  const int i = items.IndexOfName(name);
  if (i < 0) return std::string();
  std::string_view line = items.Strings(i);
  return UnescapeField(line.substr(line.find('=') + 1));
}

void Tokens::Set(std::string_view name, std::string_view value) {
  items.SetValues(name, value);
}

std::string Tokens::Text() const {
  const auto& lines = items.Lines();
  if (lines.empty()) return std::string();
  if (lines.size() == 1 && lines[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& item = lines[i];
    bool quote = false;
    for (char c : item) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u == 0) break;
      if (u <= 32 || c == '"' || c == ',') {
        quote = true;
        break;
      }
    }
    if (quote)
      AppendQuoted(out, item);
    else
      out += item;
  }
  return out;
}

namespace {

struct EscapeTables {
  std::array<char, 256> escape{}, unescape{};
  EscapeTables() {
    for (int c = 0; c < 256; ++c) escape[c] = unescape[c] = static_cast<char>(c);
    static const char kPlain[] = {'{', '}', ',', '#', '<', '>', '|', '*'};
    static const char kEscaped[] = {'<', '>', '|', '*', '\x01', '\x02', '\x03', '\x04'};
    for (size_t i = 0; i < sizeof kPlain; ++i) {
      escape[static_cast<unsigned char>(kPlain[i])] = kEscaped[i];
      unescape[static_cast<unsigned char>(kEscaped[i])] = kPlain[i];
    }
  }
};

const EscapeTables& Tables() {
  static const EscapeTables tables;
  return tables;
}

std::string Translate(std::string_view text, const std::array<char, 256>& table) {
  std::string out(text);
  for (char& c : out) c = table[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

std::string RecordItem(std::string_view name, std::string_view value) {
  std::string item;
  item.reserve(name.size() + value.size() + 1);
  item += name;
  item += '=';
  item += value;
  if (!NeedsQuotes(value)) return item;
  std::string quoted;
  AppendQuoted(quoted, item);
  return quoted;
}

void SetRecordItem(std::string& record, std::string_view name, std::string_view value) {
  size_t found = std::string::npos, foundEnd = 0;
  SplitRecord(record, [&](size_t begin, size_t end) {
    if (found != std::string::npos || begin == end) return;
    const std::string item = ItemText(record, begin, end);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), name)) {
      found = begin;
      foundEnd = end;
    }
  });
  const std::string item = RecordItem(name, value);
  if (found != std::string::npos)
    record.replace(found, foundEnd - found, item);
  else
    record += (record.empty() ? "" : ",") + item;
}

std::string EscapeField(std::string_view text) {
  return Translate(text, Tables().escape);
}

std::string UnescapeField(std::string_view text) {
  return Translate(text, Tables().unescape);
}
