// Fuzzes the field escapes: one for one, reserved characters gone, and reversible.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "directory/Directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string escaped = EscapeField(text);
  const std::string unescaped = UnescapeField(text);
  // Each byte is replaced by one byte, so neither direction may change the length.
  if (escaped.size() != text.size() || unescaped.size() != text.size()) std::abort();
  if (escaped.find_first_of("{},#") != std::string::npos) std::abort();
  // Text already holding bytes 1 to 4 is exempt, since unescaping would turn those into reserved
  // characters too.
  if (text.find_first_of("\x01\x02\x03\x04") == std::string::npos && UnescapeField(escaped) != text)
    std::abort();
  // The reverse trip likewise exempts text that already holds reserved characters.
  if (text.find_first_of("{},#") == std::string::npos && EscapeField(unescaped) != text)
    std::abort();
  return 0;
}
