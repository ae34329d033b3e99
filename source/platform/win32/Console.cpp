// Console text on Windows: ANSI code page texts converted to UTF-8, and UTF-8 shown in a
// console through its UTF-16 interface.
#include "platform/Console.h"

#include <windows.h>

#include <cstdio>

namespace platform {
namespace {

std::wstring Utf16(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring utf16(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, utf16.data(), wide);
  return utf16;
}

}  // namespace

std::string SystemTextToUtf8(std::string_view text) {
  const std::wstring utf16 = Utf16(text, CP_ACP);
  if (utf16.empty()) return std::string(text);
  const int wide = static_cast<int>(utf16.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(text);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string Utf8ToSystemText(std::string_view utf8) {
  const std::wstring utf16 = Utf16(utf8, CP_UTF8);
  if (utf16.empty()) return std::string(utf8);
  const int wide = static_cast<int>(utf16.size());
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(utf8);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, text.data(), bytes, nullptr, nullptr);
  return text;
}

void WriteOutput(std::string_view utf8, bool toError) {
  const HANDLE handle = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  if (handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode)) {
    // A console shows line ends as the program writes them: CR LF as Windows has them.
    std::string text;
    for (char c : utf8) {
      if (c == '\n') text += '\r';
      text += c;
    }
    const std::wstring utf16 = Utf16(text, CP_UTF8);
    DWORD written;
    WriteConsoleW(handle, utf16.data(), static_cast<DWORD>(utf16.size()), &written, nullptr);
    return;
  }
  FILE* stream = toError ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

size_t OutputColumns() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == INVALID_HANDLE_VALUE || !handle || !GetConsoleScreenBufferInfo(handle, &info))
    return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  // A console moves to the next line as soon as its last column is filled, so that a line
  // break there would leave an empty line: a line stops one column short.
  return columns > 1 ? static_cast<size_t>(columns - 1) : 0;
}

}  // namespace platform
