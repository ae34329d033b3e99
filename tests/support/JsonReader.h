// A strict reader of JSON documents for tests: a document that is not well-formed JSON
// fails to read, and values are looked up by member name and element index.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // Reads a whole document; false, with the position of the fault in error, when it is
  // not well-formed.
  static bool Read(std::string_view text, JsonValue& value, std::string& error);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool Bool() const { return boolean_; }
  double Number() const { return number_; }
  // A string's value, its escapes decoded (UTF-8).
  const std::string& Text() const { return text_; }
  size_t Size() const { return items_.size(); }
  // An array's element, or a missing value (null) past its end.
  const JsonValue& operator[](size_t index) const;
  // An object's member, or a missing value (null) when it has none of that name.
  const JsonValue& operator[](std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  friend class JsonParser;
  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<std::string> names_;  // an object's member names, beside items_
};
