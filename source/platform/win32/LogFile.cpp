// The error log's file operations on Windows.
#include "platform/LogFile.h"

#include <windows.h>

namespace platform {

std::string FallbackLogPath() {
  return "C:\\log.txt";
}

void AppendToLog(const std::string& path, std::string_view bytes, bool) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  if (SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER ||
      GetLastError() == NO_ERROR) {
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  CloseHandle(file);
}

}  // namespace platform
