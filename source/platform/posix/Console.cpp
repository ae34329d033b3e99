// Console text on Linux: the locale's texts are UTF-8.
#include "platform/Console.h"

#include <cstdio>

namespace platform {

std::string SystemTextToUtf8(std::string_view text) {
  return std::string(text);
}

std::string Utf8ToSystemText(std::string_view utf8) {
  return std::string(utf8);
}

void WriteOutput(std::string_view utf8, bool toError) {
  FILE* stream = toError ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

}  // namespace platform
