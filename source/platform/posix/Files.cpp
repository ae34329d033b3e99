// Files on Linux.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/Ownership.h"

namespace platform {
namespace {

constexpr char kLinkWords[] = "it is a symbolic link";
constexpr char kNotRegularWords[] = "it is not a regular file";

// write may take fewer bytes than asked: of 10 bytes it may take 4, and the loop goes on with the
// other 6. A write that takes nothing counts as a failure, as the loop could otherwise run
// forever.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until `enough` answers true, the end, or `most` bytes; content grows piece by piece.
bool ReadUpTo(int fd, std::string& content, uint64_t most,
              const std::function<bool(std::string_view head)>& enough) {
  content.clear();
  char buffer[65536];
  while (content.size() < most) {
    // The last piece is cut to the limit: with `most` at 100000 the reads ask for 65536 and then
    // at most 34464 bytes.
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(sizeof buffer, most - content.size()));
    const ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
    // It is shown all the content so far, not just the new piece, so what it looks for may
    // straddle two reads.
    if (enough && enough(content)) break;
  }
  return true;
}

// A file of this user or root: one that this user may take as its own.
bool Ours(const struct stat& st) {
  return st.st_uid == geteuid() || st.st_uid == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  // Links are followed, so a link to nothing does not exist here, while a device or a pipe counts
  // as a file.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderState LookAtFolder(const std::string& path, std::string& reason) {
  // Without its final delimiter, so that the entry itself is looked at, not a link's target.
  std::string entry = path;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  struct stat st;
  if (lstat(entry.c_str(), &st) != 0) {
    // Only an absent entry is missing; a folder above that may not be searched, for one, is a
    // fault with its reason.
    if (errno == ENOENT) return FolderState::kMissing;
    reason = std::strerror(errno);
    return FolderState::kFault;
  }
  // This second look overwrites st with the link's target, so the test below accepts a link to a
  // folder.
  if (S_ISLNK(st.st_mode) && stat(entry.c_str(), &st) != 0) {
    reason = errno == ENOENT ? "it is a link to a missing folder" : std::strerror(errno);
    return FolderState::kFault;
  }
  if (S_ISDIR(st.st_mode)) return FolderState::kFolder;
  reason = "it is not a folder";
  return FolderState::kFault;
}

bool IsRegularEntry(const std::string& path, std::string& reason) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // An empty reason tells the caller that the entry could not be looked at, rather than that it
    // is of the wrong kind.
    reason.clear();
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  reason = S_ISLNK(st.st_mode) ? kLinkWords : kNotRegularWords;
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadUpTo(fd, content, UINT64_MAX, nullptr);
  close(fd);
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
  // The old content is gone as soon as this succeeds, so a write that fails later leaves a partial
  // file; ReplaceWholeFile avoids that.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  // close stands first so that it runs even after a failed write; it may itself report a write
  // error.
  return close(fd) == 0 && ok;
}

OwnFile::OwnFile(const std::string& path, const OwnFileOptions& options) {
  // O_NOFOLLOW makes a link as the last component fail with ELOOP, and O_NONBLOCK keeps the open
  // of a FIFO from waiting for its other end.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (options.use == OwnFileOptions::kRead)
    flags |= O_RDONLY;
  else
    flags |= (options.use == OwnFileOptions::kAppend ? O_WRONLY | O_APPEND : O_RDWR) |
             (options.create ? O_CREAT : 0);
  do {
    fd_ = open(path.c_str(), flags, options.newMode);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int error = errno;
    missing_ = error == ENOENT;
    if (error == ELOOP)
      Fail(kLinkWords, true);
    else if (error == ENXIO || error == EISDIR)  // a FIFO without a reader, a folder
      Fail(kNotRegularWords, true);
    else
      Fail(std::strerror(error), false);
    return;
  }
  struct stat st;
  // The checks ask the open descriptor, not the path, so they hold for the very file that is read
  // or written later, even if the path is given to another file meanwhile.
  if (fstat(fd_, &st) != 0)
    Fail(std::strerror(errno), false);
  else if (!S_ISREG(st.st_mode))
    Fail(kNotRegularWords, true);
  else if (!Ours(st))
    Fail(kOwnedByAnother, true);
  else if (options.othersMustNotWrite)
    if (std::string others = OthersMayWrite(st, fd_); !others.empty()) Fail(others, true);
}

OwnFile::~OwnFile() {
  if (fd_ >= 0) close(fd_);
}

bool OwnFile::IsOpen() const {
  return fd_ >= 0;
}

// Closing here makes IsOpen false after every failed check. `refused` tells a file turned down by
// these rules from an error of the system.
void OwnFile::Fail(std::string reason, bool refused) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  reason_ = std::move(reason);
  refused_ = refused;
}

bool OwnFile::ReadHead(std::string& content, uint64_t most,
                       const std::function<bool(std::string_view head)>& enough) {
  if (fd_ < 0) return false;
  // Reading starts at the descriptor's current position, so a second call goes on where the first
  // one stopped.
  if (ReadUpTo(fd_, content, most, enough)) return true;
  reason_ = std::strerror(errno);
  return false;
}

uint64_t OwnFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

int64_t OwnFile::WriteTimeSeconds() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}

bool OwnFile::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  ssize_t n;
  do {
    // The bytes go out in a single write, which O_APPEND places at the file's end as one piece. A
    // short write is reported as a failure, but the part written stays in the file.
    n = write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

bool ReplaceWholeFile(const std::string& path, std::string_view content, unsigned newMode,
                      std::string* reason) {
  auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  // One temporary name: a copy that a killed process left behind is removed by the next
  // save instead of staying beside others for good. It is made new, so nothing placed
  // there (a link, another user's file) is ever written through.
  const std::string temp = path + ".tmp";
  struct stat st;
  // A folder or another user's file is left in place; the exclusive open below then fails with
  // EEXIST.
  if (lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && Ours(st)) unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newMode);
  if (fd < 0)
    return fail(errno == EEXIST ? temp + " is in the way" : std::string(std::strerror(errno)));
  // A file of ours keeps its permissions; a new one has newMode less the umask.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Ours(st))
    fchmod(fd, st.st_mode & 0777);
  // The data must reach the disk before the rename, or a crash could leave the path leading to an
  // empty or partial file.
  bool ok = WriteAll(fd, content) && fsync(fd) == 0;
  // Taken now, since the close below may change errno.
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // The temporary file lies in the same folder, so the rename swaps it in as one step: readers
  // find either the old content or the new.
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  if (ok) error = errno;
  unlink(temp.c_str());
  // A write that took nothing sets no errno, so error may be 0 here; EIO then gives the reason.
  return fail(std::strerror(error ? error : EIO));
}

bool CanReplaceFile(const std::string& path, std::string& reason) {
  const size_t cut = path.rfind('/');
  // The slash is kept so that "/name" gives "/" and not an empty path; a bare "name" gives the
  // current folder.
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  // Replacing makes and renames entries, so the rights on the folder count, not those on the file.
  // AT_EACCESS asks for the effective user, as the later open will.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  const std::string temp = path + ".tmp";
  struct stat st;
  if (lstat(temp.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !Ours(st))) {
    reason = temp + " is in the way";
    return false;
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& reason) {
  // An existing file at `to` is replaced without notice; a move to another file system fails.
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool CreateDir(const std::string& path) {
  // A folder that already exists gives false too, and missing parents are not made.
  return mkdir(path.c_str(), 0777) == 0;
}

}  // namespace platform
