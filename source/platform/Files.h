// Whole-file reading and writing, existence tests, and the safe opening of the files that
// the programs keep in the program folder and the jobs folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

bool FileExists(const std::string& path);       // an existing file, not a folder
bool DirectoryExists(const std::string& path);  // an existing folder

// What is at a folder's path. kMissing only when there is nothing there at all (a link
// whose target is missing is there); kFolder for a folder or a link to one; kFault for
// anything else, with the reason in words: "it is a link to a missing folder", "it is not a
// folder", or the system's reason (a folder above it that may not be entered).
enum class FolderState { kFolder, kMissing, kFault };
FolderState LookAtFolder(const std::string& path, std::string& reason);

// Whether the entry at path, itself (a symbolic link is not followed), is a regular file,
// so that opening it can neither follow a link nor block. When not, reason says what it is
// in OwnFile's words, or is empty when there is no such entry. Windows tells only files
// from folders.
bool IsRegularEntry(const std::string& path, std::string& reason);

// Reads the whole file into content, growing it as it reads. The file is opened for
// reading with writing by others denied (Windows), so a file that another process has open
// for writing fails.
bool ReadWholeFile(const std::string& path, std::string& content);

// Creates or truncates the file and writes content; false when it cannot be created or
// not every byte could be written. A new file gets the usual permissions (umask applied).
bool WriteWholeFile(const std::string& path, std::string_view content);

// The most that is read of a file of the program folder or the jobs folder. None of the
// programs' files comes near it; a file beyond it is never held in memory whole.
inline constexpr uint64_t kMostFileBytes = 64ull << 20;

// How a file of the program folder or the jobs folder is opened.
struct OwnFileOptions {
  enum Use { kRead, kAppend, kReadWrite };
  Use use = kRead;
  bool create = false;      // a missing file is created (kAppend, kReadWrite)
  unsigned newMode = 0666;  // a created file's permissions, before the umask (Linux)
  // Also refused when users other than its owner and root may write it: a file whose
  // content decides what the scheduler does.
  bool othersMustNotWrite = false;
  // Read while another program appends to it and renames it (a history that grows):
  // Windows then lets others write and rename it while it is open here.
  bool readWhileWritten = false;
};

// A file of the program folder or the jobs folder, held open. On Linux, where another
// local user may have placed, swapped or linked it, it is opened without following a
// symbolic link, without blocking (a FIFO never stalls the program) and without passing
// it on to started commands, and it is kept only when it is a regular file owned by this
// user or root. Windows opens it as usual: the folder's protection covers what it holds.
class OwnFile {
 public:
  OwnFile(const std::string& path, const OwnFileOptions& options);
  ~OwnFile();
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  bool IsOpen() const;
  // Why the file is not open, in words: "it is a symbolic link", "it is not a regular
  // file", "owned by another user", "other users can write to it", "it is larger than
  // 64 MiB", or the system's reason (Linux; empty on Windows). Also set by a read that fails.
  const std::string& Reason() const { return reason_; }
  // The file does not exist.
  bool Missing() const { return missing_; }
  // The file exists but is not one the program may use (a link, not a regular file,
  // another user's, writable by others): its own fault, not the system's refusal.
  bool Refused() const { return refused_; }

  // Reads from the start of the file until `enough` answers true for what has been read
  // so far (asked after every piece), the file ends, or `most` bytes are read.
  bool ReadHead(std::string& content, uint64_t most,
                const std::function<bool(std::string_view head)>& enough = nullptr);
  // Reads the whole file; false, with the reason "it is larger than ...", when it holds
  // more than `most` bytes. Memory grows with what is read, never with the size claimed.
  bool ReadAll(std::string& content, uint64_t most = kMostFileBytes);
  // The file's size as the system reports it; 0 when it cannot tell.
  uint64_t Size() const;
  // When the file was last written, in seconds since 1970-01-01 UTC; 0 when it cannot tell.
  int64_t WriteTimeSeconds() const;
  // Writes bytes at the end of the file in one write; false when not all were written.
  bool Append(std::string_view bytes);

#ifndef _WIN32
  int Descriptor() const { return fd_; }
#endif

 private:
  void Fail(std::string reason, bool refused);

  std::string reason_;
  bool missing_ = false;
  bool refused_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

inline bool OwnFile::ReadAll(std::string& content, uint64_t most) {
  if (!IsOpen()) return false;
  // A size beyond the limit is refused before anything is read; a file that grows while it
  // is read is caught by reading one byte past the limit.
  if (Size() <= most) {
    if (!ReadHead(content, most + 1)) return false;
    if (content.size() <= most) return true;
    content.clear();
    content.shrink_to_fit();
  }
  reason_ = "it is larger than " + std::to_string(most >> 20) + " MiB";
  return false;
}

// Replaces the file in one step: content goes to the temporary file path + ".tmp", which
// is flushed to disk and then renamed over path. A stale temporary file of this user's (or
// root's) is removed first and the temporary file is created new, never opened through a
// link. The replacement keeps the permissions of the file it replaces; a new file gets
// newMode with the umask applied (Linux). On failure the old file is intact, no temporary
// file is left behind, and reason (when given) says why.
bool ReplaceWholeFile(const std::string& path, std::string_view content, unsigned newMode = 0666,
                      std::string* reason = nullptr);

// Whether ReplaceWholeFile could put a file at path now: the folder may be written by
// this user and no entry that is not ours blocks the temporary name. Changes nothing.
// Always true on Windows.
bool CanReplaceFile(const std::string& path, std::string& reason);

// Renames the file at `from` to `to`, replacing a file there, in one step; false with the
// system's reason when it cannot. A link at `from` is renamed itself, never followed.
bool RenameFile(const std::string& from, const std::string& to, std::string& reason);

// Creates one folder level; false when it cannot be created (also when it exists).
bool CreateDir(const std::string& path);

}  // namespace platform
