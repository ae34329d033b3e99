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

#include "platform/Files.h"

namespace platform {
namespace {

// The user this process runs as: asked once, since the scheduler never changes it and a
// probe runs every pass.
uid_t ThisUser() {
  static const uid_t user = getuid();
  return user;
}

std::string LockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::string(runtime) + "/" + name + ".lock";
  return "/tmp/" + name + "-" + std::to_string(ThisUser()) + ".lock";
}

// Opens the lock file `path` without following a link or blocking on a FIFO another user
// placed there; refuses anything but a regular file of this user.
int OpenLockFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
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
  fd_ = OpenLockFile(LockPath(name), O_RDWR | O_CREAT);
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
  // Nearly every probe finds no lock file at all, which a look at the name tells at less
  // cost than an open.
  const std::string path = LockPath(name);
  struct stat st;
  if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return false;
  const int fd = OpenLockFile(path, O_RDONLY);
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
