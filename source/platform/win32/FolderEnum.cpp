// Folder enumeration on Windows: FindFirstFileA, FindNextFileA, FindClose.
#include "platform/FolderEnum.h"

#include <windows.h>

#include <string>

namespace platform {

struct FolderEnum::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data;
  bool havePending = false;  // FindFirstFileA's entry, not yet handed out
  OpenFault fault = OpenFault::kNone;
  bool complete = false;  // the entries ran out, rather than a request failing
  int failAfter = -1;     // entries handed out before a request fails, for tests; -1 never
};

namespace {

// The folder whose reads fail for a test, and after how many entries.
struct ReadFault {
  std::string folder;
  int entries = 0;
};
ReadFault& TheReadFault() {
  static ReadFault fault;
  return fault;
}

OpenFault FaultOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return OpenFault::kMissing;
    case ERROR_ACCESS_DENIED:
      return OpenFault::kDenied;
    default:
      return OpenFault::kOther;
  }
}

uint64_t Join(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

FolderEnum::FolderEnum(const std::string& folder) : state_(std::make_unique<State>()) {
  const std::string pattern = folder + "*";
  state_->handle = FindFirstFileA(pattern.c_str(), &state_->data);
  state_->havePending = state_->handle != INVALID_HANDLE_VALUE;
  if (!state_->havePending) {
    state_->fault = FaultOf(GetLastError());
    return;
  }
  if (const ReadFault& test = TheReadFault(); !test.folder.empty() && test.folder == folder)
    state_->failAfter = test.entries;
}

FolderEnum::FolderEnum(const FolderEnum*, const std::string&, const std::string& folder)
    : FolderEnum(folder) {}

FolderEnum::~FolderEnum() {
  if (state_->handle != INVALID_HANDLE_VALUE) FindClose(state_->handle);
}

bool FolderEnum::IsOpen() const {
  return state_->handle != INVALID_HANDLE_VALUE;
}

OpenFault FolderEnum::Fault() const {
  return state_->fault;
}

bool FolderEnum::Complete() const {
  return state_->complete;
}

void FailFolderReadsAfter(const std::string& folder, int entries) {
  TheReadFault() = ReadFault{folder, entries};
}

bool FolderEnum::Next(FindData& entry, EntryDetail detail) {
  if (state_->handle == INVALID_HANDLE_VALUE || state_->failAfter == 0) return false;
  if (state_->havePending) {
    state_->havePending = false;
  } else if (!FindNextFileA(state_->handle, &state_->data)) {
    state_->complete = GetLastError() == ERROR_NO_MORE_FILES;
    return false;
  }
  if (state_->failAfter > 0) --state_->failAfter;
  const WIN32_FIND_DATAA& d = state_->data;
  entry.attributes = d.dwFileAttributes;
  entry.sizeHigh = d.nFileSizeHigh;
  entry.sizeLow = d.nFileSizeLow;
  entry.reparseTag = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? d.dwReserved0 : 0;
  entry.name = d.cFileName;
  if (detail == EntryDetail::kAll) {
    entry.creationTime = Join(d.ftCreationTime);
    entry.lastAccessTime = Join(d.ftLastAccessTime);
    entry.lastWriteTime = Join(d.ftLastWriteTime);
    entry.shortName = d.cAlternateFileName;
  }
  return true;
}

}  // namespace platform
