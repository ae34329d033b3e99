// Fuzzes the record-string parser: it never fails but with its own message, written
// records parse back to the same items where the format promises it, and Set is seen by Get.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "directory/Directory.h"
#include "rtl/Exception.h"

namespace {

int Balance(const std::string& text) {
  int balance = 0;
  for (char c : text) balance += c == '{' ? 1 : c == '}' ? -1 : 0;
  return balance;
}

// Items that Text writes so that a parse gives them back: each item's braces balance on
// their own, and its commas stand inside them. Items between double quotes read back as
// written, so blanks at their ends and double quotes inside them come back as well.
bool RoundTrips(const TStringList& items) {
  if (items.Count() == 1 && items.Strings(0).empty()) return true;
  for (const std::string& item : items.Lines()) {
    if (!item.empty() && item[0] == '{') return false;
    if (item.empty() && items.Count() > 1) return false;
    int depth = 0;
    for (char c : item) {
      if (c == '\0') return false;
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      if (depth < 0 || (c == ',' && depth == 0)) return false;
    }
    if (depth != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Tokens tokens(text);
    const std::string written = tokens.Text();
    try {
      Tokens again(written);
      if (RoundTrips(tokens.items) && again.items.Lines() != tokens.items.Lines()) std::abort();
    } catch (const Exception&) {
      if (Balance(written) == 0) std::abort();
    }

    tokens.Set("fuzz_name", "v{1,2}");
    if (tokens.Get("FUZZ_NAME") != UnescapeField("v{1,2}")) std::abort();
    tokens.Set("fuzz_name", "");
    tokens.Get("type");
  } catch (const Exception& e) {
    const std::string& message = e.Message();
    if (message.rfind("Tokens, {...} do not match, ", 0) != 0) std::abort();
    if (Balance(text) == 0) std::abort();
  }
  return 0;
}
