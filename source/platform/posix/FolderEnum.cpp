// Folder enumeration on Linux: getdents64 in large batches, each entry stat'ed relative
// to the open folder without following links, mapped to what the find functions report.
#include "platform/FolderEnum.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr size_t kBatchBytes = 64 * 1024;
constexpr uint32_t kTagSymlink = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochGapSeconds = 11644473600;

// Batch buffers are reused from folder to folder, so a walk allocates none per folder.
std::vector<std::unique_ptr<char[]>>& SpareBuffers() {
  static thread_local std::vector<std::unique_ptr<char[]>> spare;
  return spare;
}

uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds) {
  if (seconds < -kEpochGapSeconds) return 0;
  return static_cast<uint64_t>(seconds + kEpochGapSeconds) * 10000000u +
         static_cast<uint64_t>(nanoseconds / 100);
}

// Attributes of a non-link entry with the given mode. Regular files carry the archive
// bit, as Windows gives it to every new file; files nobody may write are read-only;
// devices, pipes and sockets are system entries.
uint32_t AttributesOf(mode_t mode, const char* name) {
  uint32_t attributes = 0;
  if (S_ISDIR(mode)) {
    attributes = kAttrDirectory;
  } else if (S_ISREG(mode)) {
    attributes = kAttrArchive;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
  } else {
    attributes = kAttrSystem;
  }
  if (name[0] == '.' && !IsSelfOrParentName(name)) attributes |= kAttrHidden;
  return attributes;
}

void SetSize(FindData& entry, uint64_t size) {
  entry.sizeHigh = static_cast<uint32_t>(size >> 32);
  entry.sizeLow = static_cast<uint32_t>(size);
}

// The folder whose reads fail for a test, and after how many entries.
struct ReadFault {
  std::string folder;
  int entries = 0;
};
ReadFault& TheReadFault() {
  static ReadFault fault;
  return fault;
}

OpenFault FaultOf(int error, bool linkRefused) {
  switch (error) {
    case 0:
      return OpenFault::kNone;
    case ENOENT:
    case ENOTDIR:
      return OpenFault::kMissing;
    case EACCES:
    case EPERM:
      return OpenFault::kDenied;
    // A subfolder replaced by a link is no longer a folder of the tree.
    case ELOOP:
      return linkRefused ? OpenFault::kMissing : OpenFault::kOther;
    default:
      return OpenFault::kOther;
  }
}

}  // namespace

struct FolderEnum::State {
  int fd = -1;
  OpenFault fault = OpenFault::kNone;
  std::unique_ptr<char[]> buffer;
  size_t filled = 0;    // bytes of the current batch
  size_t position = 0;  // next record in the batch
  bool ended = false;
  bool complete = false;  // the entries ran out, rather than a read failing
  int failAfter = -1;     // entries handed out before a read fails, for tests; -1 never

  State(int descriptor, OpenFault openFault, const std::string& folder)
      : fd(descriptor), fault(openFault) {
    if (fd < 0) return;
    if (const ReadFault& test = TheReadFault(); !test.folder.empty() && test.folder == folder)
      failAfter = test.entries;
    auto& spare = SpareBuffers();
    if (spare.empty()) {
      buffer.reset(new char[kBatchBytes]);
    } else {
      buffer = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~State() {
    if (fd >= 0) close(fd);
    if (buffer && SpareBuffers().size() < 16) SpareBuffers().push_back(std::move(buffer));
  }

  // The next raw record, or nullptr at the end of the folder or on a read error.
  const dirent64* NextRecord() {
    if (failAfter == 0) {
      ended = true;
      return nullptr;
    }
    if (position >= filled) {
      if (ended) return nullptr;
      ssize_t n;
      do n = getdents64(fd, buffer.get(), kBatchBytes);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        ended = true;
        complete = n == 0;
        return nullptr;
      }
      filled = static_cast<size_t>(n);
      position = 0;
    }
    const auto* record = reinterpret_cast<const dirent64*>(buffer.get() + position);
    position += record->d_reclen;
    return record;
  }
};

namespace {

// A folder by its path, or the entry `name` of the open folder parentFd, never a link; a
// folder met in a walk but opened by its path (a name without a parent) is not followed
// when its last component is a link. Sets `fault` when it cannot be opened.
int OpenFolder(const int* parentFd, const std::string& name, const std::string& folder,
               OpenFault& fault) {
  int fd;
  bool linkRefused = true;
  if (parentFd != nullptr) {
    if (*parentFd < 0) {
      fault = OpenFault::kOther;
      return -1;
    }
    fd = openat(*parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else if (!name.empty()) {
    // A trailing delimiter would make the last component be followed.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    linkRefused = false;
    fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  fault = fd >= 0 ? OpenFault::kNone : FaultOf(errno, linkRefused);
  return fd;
}

}  // namespace

FolderEnum::FolderEnum(const std::string& folder) : FolderEnum(nullptr, std::string(), folder) {}

FolderEnum::FolderEnum(const FolderEnum* parent, const std::string& name,
                       const std::string& folder) {
  OpenFault fault;
  const int fd = OpenFolder(parent ? &parent->state_->fd : nullptr, name, folder, fault);
  state_ = std::make_unique<State>(fd, fault, folder);
}

FolderEnum::~FolderEnum() = default;

bool FolderEnum::IsOpen() const {
  return state_->fd >= 0;
}

OpenFault FolderEnum::Fault() const {
  return state_->fault;
}

bool FolderEnum::Complete() const {
  return state_->complete;
}

std::vector<EntryName> UnspelledNames(const std::string&) {
  return {};
}

void FailFolderReadsAfter(const std::string& folder, int entries) {
  TheReadFault() = ReadFault{folder, entries};
}

bool FolderEnum::Next(FindData& entry, EntryDetail detail) {
  if (state_->fd < 0) return false;
  for (;;) {
    const dirent64* record = state_->NextRecord();
    if (record == nullptr) return false;
    if (state_->failAfter > 0) --state_->failAfter;
    const char* name = record->d_name;
    entry.name.assign(name);
    entry.reparseTag = 0;

    // A walk needs nothing of a folder but its being one.
    if (detail == EntryDetail::kSizes && record->d_type == DT_DIR) {
      entry.attributes = AttributesOf(S_IFDIR, name);
      SetSize(entry, 0);
      return true;
    }

    // An entry that went away since the folder was read is passed over.
    mode_t mode;
    if (detail == EntryDetail::kSizes) {
      struct stat st;
      if (fstatat(state_->fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) continue;
      mode = st.st_mode;
      SetSize(entry, S_ISDIR(mode) ? 0 : static_cast<uint64_t>(st.st_size));
    } else {
      struct statx st;
      if (statx(state_->fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        continue;
      mode = st.stx_mode;
      SetSize(entry, S_ISDIR(mode) ? 0 : st.stx_size);
      const uint64_t write = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
      const uint64_t change = ToFileTime(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
      entry.lastWriteTime = write;
      entry.lastAccessTime = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
      // Without a birth time the entry was made no later than its last write or change.
      entry.creationTime = (st.stx_mask & STATX_BTIME)
                               ? ToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                               : (write < change ? write : change);
      entry.shortName = entry.name;
    }
    if (S_ISLNK(mode)) {
      struct stat target;
      const bool toFolder = fstatat(state_->fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
      entry.attributes = kAttrReparsePoint | (toFolder ? kAttrDirectory : kAttrArchive);
      if (name[0] == '.') entry.attributes |= kAttrHidden;
      entry.reparseTag = kTagSymlink;
    } else {
      entry.attributes = AttributesOf(mode, name);
    }
    return true;
  }
}

}  // namespace platform
