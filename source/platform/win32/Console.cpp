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

// A text of the code page whose every character is one the code page defines, in UTF-8.
bool AppendUtf8Of(std::string_view text, std::string& utf8) {
  const int size = static_cast<int>(text.size());
  wchar_t utf16[2];
  const int wide =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, utf16, 2);
  if (wide <= 0) return false;
  char bytes[8];
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, wide, bytes, sizeof bytes, nullptr, nullptr);
  if (n <= 0) return false;
  utf8.append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::string SystemTextToUtf8(std::string_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide > 0) {
    const std::wstring utf16 = Utf16(text, CP_ACP);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr,
                                          nullptr);
    if (bytes <= 0) return std::string(text);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
  }
  // Bytes the code page does not define stay as they are, which no UTF-8 text holds: every
  // display shows them as \xNN, never as a stand-in character.
  std::string utf8;
  for (size_t i = 0; i < text.size();) {
    const size_t length =
        IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (AppendUtf8Of(text.substr(i, length), utf8)) {
      i += length;
      continue;
    }
    // An undefined byte, or a lead byte whose second byte does not belong to it: the byte
    // alone, and the next one read on its own.
    utf8 += text[i++];
  }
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
