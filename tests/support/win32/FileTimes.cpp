// File times of the Directory tests, on Windows; the time zone is the machine's there.
#include <windows.h>

#include "support/DirectoryTestUtil.h"

void SetFileTimes(const std::string& path, uint64_t access, uint64_t write) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILETIME a{static_cast<DWORD>(access), static_cast<DWORD>(access >> 32)};
  FILETIME w{static_cast<DWORD>(write), static_cast<DWORD>(write >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, &a, &w));
  CloseHandle(file);
}

ScopedTimeZone::ScopedTimeZone(const char*) : had_(false) {}

ScopedTimeZone::~ScopedTimeZone() = default;
