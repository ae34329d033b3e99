// The Directory unit: record strings (Tokens and the field escapes), the directory list
// classes that list a folder's entries or the machine's drives, the listing and size
// caches, and the folder walk that totals sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "rtl/StringList.h"

// ---- Record strings ------------------------------------------------------------------

// One record string parsed into its items (normally name=value), in order. A comma
// outside braces separates items; braces group; an item that begins with '"' or '{' loses
// its first and last character; items are trimmed of codes 0 to 32.
class Tokens {
 public:
  // Raises Exception "Tokens, {...} do not match, TEXT" when the braces do not balance.
  explicit Tokens(std::string text);
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;

  // The unescaped value of the first item named `name` (case ignored); empty if none.
  std::string Get(std::string_view name) const;
  // Sets the first item named `name` to name=value, or appends it; an empty value deletes
  // it. The value is taken as it is, without escaping.
  void Set(std::string_view name, std::string_view value);
  // The items as one record string, quoting items that need it.
  std::string Text() const;

  TStringList items;
};

// Exchanges the characters the record format reserves ({ } , #) for stand-ins and the
// stand-ins for control codes 1 to 4, one for one; UnescapeField reverses it.
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);
