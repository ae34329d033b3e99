// Named mutexes on Linux: a write lock on an open file description of the file
// $XDG_RUNTIME_DIR/NAME.lock (without that variable /tmp/NAME-UID.lock). The name exists
// while a process holds the lock; the lock goes with the process. The scheduler's own
// instance lock is the same kind of lock on "ovsched.lock" in its program folder.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/Files.h"

namespace platform {
namespace {

// The user this process runs as: asked once, since the scheduler never changes it and a
// probe runs every pass.
uid_t ThisUser() {
  static const uid_t user = getuid();
  return user;
}

// The folder of the lock files, and a lock file's name in it.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime == '/' ? std::string(runtime) : std::string("/tmp");
}

std::string LockFileName(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return name + ".lock";
  return name + "-" + std::to_string(ThisUser()) + ".lock";
}

// The lock folder held open for the probe, which runs every pass: a look at one name in an
// open folder costs far less than a walk of the whole path. It is opened again when the
// folder's path changes and at least once a minute, so that a folder made anew (the
// runtime folder of a new login) is followed; -1 when it cannot be opened.
int HeldLockFolder(const std::string& folder) {
  constexpr long kReopenSeconds = 60;
  static std::string& heldPath = *new std::string;  // kept for probes at exit
  static int held = -1;
  static long openedAt = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (held >= 0 && heldPath == folder && now.tv_sec - openedAt < kReopenSeconds) return held;
  if (held >= 0) close(held);
  held = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  heldPath = folder;
  openedAt = now.tv_sec;
  return held;
}

// Opens the lock file `name` in the folder `folder` (AT_FDCWD: `name` is a path) without
// following a link or blocking on a FIFO another user placed there; refuses anything but
// a regular file of this user.
int OpenLockFile(int folder, const std::string& name, int flags) {
  int fd;
  do {
    fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ThisUser()) {
    close(fd);
    return -1;
  }
  return fd;
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
  fd_ = OpenLockFile(AT_FDCWD, LockFolder() + "/" + LockFileName(name), O_RDWR | O_CREAT);
  if (fd_ < 0) return;
  struct flock lock = WholeFile(F_WRLCK);
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return;
  alreadyExists_ = errno == EAGAIN || errno == EACCES;
  close(fd_);
  fd_ = -1;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) close(fd_);
}

bool NamedMutexExists(const std::string& name) {
  static std::mutex guard;  // the held folder
  const std::lock_guard<std::mutex> probing(guard);
  const std::string folderPath = LockFolder();
  const int heldFolder = HeldLockFolder(folderPath);
  const int folder = heldFolder >= 0 ? heldFolder : AT_FDCWD;
  const std::string file =
      heldFolder >= 0 ? LockFileName(name) : folderPath + "/" + LockFileName(name);
  // Nearly every probe finds no lock file at all, which a look at the name tells at less
  // cost than an open.
  struct stat st;
  if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return false;
  const int fd = OpenLockFile(folder, file, O_RDONLY);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

InstanceLock::InstanceLock(const std::string& programDir, const std::string&) {
  OwnFileOptions options;
  options.use = OwnFileOptions::kReadWrite;
  options.create = true;
  options.newMode = 0600;
  // Whoever may write it could hold it and keep the scheduler from starting.
  options.othersMustNotWrite = true;
  file_ = std::make_unique<OwnFile>(programDir + kInstanceLockFileName, options);
  if (!file_->IsOpen()) {
    reason_ = file_->Reason();
    file_.reset();
    return;
  }
  struct flock lock = WholeFile(F_WRLCK);
  int result;
  do {
    result = fcntl(file_->Descriptor(), F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    held_ = true;
    return;
  }
  heldElsewhere_ = errno == EAGAIN || errno == EACCES;
  if (!heldElsewhere_) reason_ = std::strerror(errno);
  file_.reset();
}

InstanceLock::~InstanceLock() = default;

bool InstanceLockHeld(const std::string& programDir, const std::string&) {
  OwnFile file(programDir + kInstanceLockFileName, OwnFileOptions());
  if (!file.IsOpen()) return false;
  struct flock lock = WholeFile(F_WRLCK);
  return fcntl(file.Descriptor(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace platform
