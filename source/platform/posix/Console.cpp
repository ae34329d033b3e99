// Console text on Linux: the locale's texts are UTF-8.
#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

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
  // Output to a pipe or file is buffered in blocks, so without the flush the text would wait
  // there.
  std::fflush(stream);
}

size_t OutputColumns() {
  winsize size{};
  // Output sent to a file or pipe has no width, which is told as 0.
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace platform
