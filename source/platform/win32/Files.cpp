// Files on Windows.
#include "platform/Files.h"

#include <windows.h>

#include "platform/Access.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

// Tests, reads, writes and renames files through the ANSI Win32 calls. An OwnFile opens its handle
// in the constructor and closes it in the destructor or in Fail; a null handle means not open, and
// the members that work on the file test for it first. Whole reads go through OwnFile, whole
// writes through WriteAll. ReplaceWholeFile leaves the target alone until the new content is
// complete, while WriteWholeFile truncates it at once.
bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    // WriteFile takes a 32-bit count, so longer content goes in pieces of at most 1 GiB.
    DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
    DWORD written = 0;
    // A write that takes no bytes counts as failure; otherwise the loop would never end.
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the first test a
  // missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FolderState LookAtFolder(const std::string& path, std::string& reason) {
  // Trailing separators go, but the first three characters stay, so "C:\Jobs\" becomes "C:\Jobs"
  // and the root "C:\" keeps its backslash.
  std::string entry = path;
  while (entry.size() > 3 && (entry.back() == '\\' || entry.back() == '/')) entry.pop_back();
  const DWORD attributes = GetFileAttributesA(entry.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FolderState::kMissing;
    reason = "error " + std::to_string(error);
    return FolderState::kFault;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderState::kFolder;
  reason = "it is not a folder";
  return FolderState::kFault;
}

bool IsRegularEntry(const std::string& path, std::string& reason) {
  reason.clear();
  return FileExists(path);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  OwnFile file(path, OwnFileOptions());
  // If the file did not open, ReadHead returns false before it clears content.
  return file.ReadHead(content, UINT64_MAX);
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, content);
  // CloseHandle stands first so that the handle is closed even after a failed write.
  return CloseHandle(file) && ok;
}

OwnFile::OwnFile(const std::string& path, const OwnFileOptions& options) {
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  if (options.readWhileWritten) share |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (options.use == OwnFileOptions::kAppend) {
    // Others may read what is being appended; none may write beside it.
    access = GENERIC_WRITE;
    // Set afresh, so what readWhileWritten added is dropped here.
    share = FILE_SHARE_READ;
  } else if (options.use == OwnFileOptions::kReadWrite) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
  // OPEN_ALWAYS makes a missing file but keeps the content of an existing one.
  if (options.create && options.use != OwnFileOptions::kRead) disposition = OPEN_ALWAYS;
  HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return;
  }
  handle_ = file;
  // A file whose content decides what the scheduler does is not taken from a place whose
  // access list lets other users change it.
  if (options.othersMustNotWrite) {
    if (std::string others = OthersMayWrite(path); !others.empty()) Fail(std::move(others), true);
  }
}

OwnFile::~OwnFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool OwnFile::IsOpen() const {
  return handle_ != nullptr;
}

void OwnFile::Fail(std::string reason, bool refused) {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  // Null keeps the destructor from closing the handle a second time.
  handle_ = nullptr;
  reason_ = std::move(reason);
  refused_ = refused;
}

bool OwnFile::ReadHead(std::string& content, uint64_t most,
                       const std::function<bool(std::string_view head)>& enough) {
  if (!handle_) return false;
  content.clear();
  char buffer[65536];
  // With most at 100000, a full first read of 65536 bytes leaves 34464 to ask for. What was read
  // before a failure stays in content.
  while (content.size() < most) {
    const DWORD want =
        static_cast<DWORD>(std::min<uint64_t>(sizeof buffer, most - content.size()));
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer, want, &n, nullptr)) return false;
    if (n == 0) break;
    content.append(buffer, n);
    if (enough && enough(content)) break;
  }
  return true;
}

uint64_t OwnFile::Size() const {
  LARGE_INTEGER size;
  if (!handle_ || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

int64_t OwnFile::WriteTimeSeconds() const {
  FILETIME written;
  if (!handle_ || !GetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written)) return 0;
  const uint64_t ticks =
      (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  constexpr int64_t kUnixEpoch = 11644473600LL;  // 1601-01-01 to 1970-01-01 in seconds
  return static_cast<int64_t>(ticks / 10000000ULL) - kUnixEpoch;
}

bool OwnFile::Append(std::string_view bytes) {
  if (!handle_) return false;
  HANDLE file = static_cast<HANDLE>(handle_);
  // This return value can also be a real position, so the last error decides whether the move
  // failed.
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;
  DWORD written = 0;
  // A short write is reported as failure, yet the bytes that got out stay in the file.
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool ReplaceWholeFile(const std::string& path, std::string_view content, unsigned,
                      std::string*) {
  const std::string temp = path + ".tmp";
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, content) && FlushFileBuffers(file);
  // The temporary file was opened without sharing, so it must be closed before the move can rename
  // it.
  ok = CloseHandle(file) && ok;
  if (ok &&
      MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileA(temp.c_str());
  return false;
}

bool CanReplaceFile(const std::string&, std::string&) {
  return true;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& reason) {
  // Without MOVEFILE_COPY_ALLOWED a file cannot be moved to another volume.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  reason = "error " + std::to_string(GetLastError());
  return false;
}

bool CreateDir(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr);
}

}  // namespace platform
