// Folder enumeration on Windows: FindFirstFileA, FindNextFileA, FindClose; the names the
// code page cannot spell from FindFirstFileW.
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

// A wide text in a code page: with the look-alike letters the A functions put in for
// characters the code page lacks, or, when `exact`, false where any is needed.
bool Narrow(const wchar_t* wide, UINT codePage, bool exact, std::string& text) {
  BOOL usedDefault = FALSE;
  const DWORD flags = exact && codePage != CP_UTF8 ? WC_NO_BEST_FIT_CHARS : 0;
  BOOL* used = exact && codePage != CP_UTF8 ? &usedDefault : nullptr;
  const int bytes = WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, used);
  if (bytes <= 0) return false;
  text.assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, flags, wide, -1, text.data(), bytes, nullptr, used);
  text.pop_back();
  return !usedDefault;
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

std::vector<EntryName> UnspelledNames(const std::string& folder) {
  std::vector<EntryName> names;
  const std::string pattern = folder + "*";
  const int length = MultiByteToWideChar(CP_ACP, 0, pattern.c_str(), -1, nullptr, 0);
  if (length <= 0) return names;
  std::wstring widePattern(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, pattern.c_str(), -1, widePattern.data(), length);
  WIN32_FIND_DATAW data;
  const HANDLE handle = FindFirstFileW(widePattern.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return names;
  do {
    EntryName name;
    std::string exact;
    if (Narrow(data.cFileName, CP_ACP, true, exact)) continue;
    name.spelled = false;
    Narrow(data.cFileName, CP_ACP, false, name.listed);
    Narrow(data.cFileName, CP_UTF8, false, name.utf8);
    if (data.cAlternateFileName[0] && !Narrow(data.cAlternateFileName, CP_ACP, true, name.shortName))
      name.shortName.clear();
    // A long name the code page shows with '?' is listed under its 8.3 name.
    if (name.listed.find('?') != std::string::npos && !name.shortName.empty())
      name.listed = name.shortName;
    names.push_back(std::move(name));
  } while (FindNextFileW(handle, &data));
  FindClose(handle);
  return names;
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
