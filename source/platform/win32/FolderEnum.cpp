// Folder enumeration on Windows: FindFirstFileA, FindNextFileA, FindClose.
#include "platform/FolderEnum.h"

#include <windows.h>

namespace platform {

struct FolderEnum::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data;
  bool havePending = false;  // FindFirstFileA's entry, not yet handed out
};

namespace {

uint64_t Join(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

FolderEnum::FolderEnum(const std::string& folder) : state_(std::make_unique<State>()) {
  const std::string pattern = folder + "*";
  state_->handle = FindFirstFileA(pattern.c_str(), &state_->data);
  state_->havePending = state_->handle != INVALID_HANDLE_VALUE;
}

FolderEnum::FolderEnum(const FolderEnum*, const std::string&, const std::string& folder)
    : FolderEnum(folder) {}

FolderEnum::~FolderEnum() {
  if (state_->handle != INVALID_HANDLE_VALUE) FindClose(state_->handle);
}

bool FolderEnum::IsOpen() const {
  return state_->handle != INVALID_HANDLE_VALUE;
}

bool FolderEnum::Next(FindData& entry, EntryDetail detail) {
  if (state_->handle == INVALID_HANDLE_VALUE) return false;
  if (state_->havePending)
    state_->havePending = false;
  else if (!FindNextFileA(state_->handle, &state_->data))
    return false;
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
