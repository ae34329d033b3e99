// The status command's texts as its outputs write them: in UTF-8, converted once.
#include "status/Status.h"
#include "platform/Console.h"

std::string OutputText(const StatusText& text) {
  return platform::SystemTextToUtf8(text.system) + text.own;
}
