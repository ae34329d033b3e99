// Named mutexes on Linux: a write lock on an open file description of the file
// $XDG_RUNTIME_DIR/NAME.lock (without that variable NAME.lock in /tmp/orvane-UID, a folder
// of the user's own). The name exists while a process holds the lock; the lock goes with
// the process. The scheduler's own instance lock is the same kind of lock on
// "ovsched.lock" in its program folder.
#include "platform/Mutex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/Files.h"
#include "platform/posix/LoopWatch.h"

namespace platform {
namespace {

// The user this process runs as: asked once, since the scheduler never changes it and a
// probe runs every pass.
uid_t ThisUser() {
  static const uid_t user = getuid();
  return user;
}

// Whether the session names a runtime folder of the user's.
bool HasRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime == '/';
}

// The folder of the lock files, and a lock file's name in it. Without a runtime folder the
// lock files lie in a folder of the user's own in /tmp, never in /tmp itself, where any
// user could make a name first.
std::string LockFolder() {
  if (HasRuntimeFolder()) return std::getenv("XDG_RUNTIME_DIR");
  return "/tmp/orvane-" + std::to_string(ThisUser());
}

std::string LockFileName(const std::string& name) {
  return name + ".lock";
}

// Opens the lock folder O_PATH; -1 when it cannot be opened or, outside the runtime folder,
// is not a folder (a link is not followed) of this user that no one else may enter.
int OpenLockFolder(const std::string& path) {
  if (HasRuntimeFolder()) return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != ThisUser() || (st.st_mode & 077) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The lock folder as the probe, which runs every pass, sees it. A look at one name in the
// folder held open costs far less than a walk of the whole path; the folder is opened
// again when its path changes, when it went, and at least once a minute, so that a folder
// made anew (the runtime folder of a new login) is followed. While the application loop
// runs, a watch on the folder's names tells when a name in it was made, removed or
// renamed: until then a lock file found missing is not looked for again, and an idle pass
// costs the probe no system call.
struct ProbedFolder {
  std::string path;
  int fd = -1;  // opened O_PATH; -1 when it cannot be opened
  long openedAt = 0;
  bool reopen = false;        // the watched folder went
  int events = -1;            // the watch descriptor, made once the loop takes watches
  bool watchRefused = false;  // none could be made
  int watch = -1;             // the folder's watch in it; -1 when none
  bool changed = true;        // names came or went since the last look
  std::string missingName;    // the name whose lock file the last look found missing
};

// Whether the folder is to be opened again before it is looked in: it went, or it was
// opened a minute ago or more.
bool ReopenDue(const ProbedFolder& folder) {
  constexpr long kReopenSeconds = 60;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return folder.fd < 0 || folder.reopen || now.tv_sec - folder.openedAt >= kReopenSeconds;
}

std::mutex probing;  // guards the probed folder

ProbedFolder& Probed() {
  static ProbedFolder& folder = *new ProbedFolder;  // kept for probes at exit
  return folder;
}

// Called by the loop before a tick when the watched folder's names changed.
void TakeFolderEvents() {
  const std::lock_guard<std::mutex> held(probing);
  ProbedFolder& folder = Probed();
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(folder.events, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    folder.changed = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->wd == folder.watch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)))
        folder.reopen = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// The probed folder's descriptor for the path `path`, opened again when needed; -1 when it
// cannot be opened.
int OpenProbedFolder(ProbedFolder& folder, const std::string& path) {
  const bool watchMissing = folder.events < 0 && !folder.watchRefused && LoopTakesWatches();
  if (!watchMissing && folder.path == path && !ReopenDue(folder)) return folder.fd;
  if (folder.fd >= 0) close(folder.fd);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  folder.path = path;
  folder.openedAt = now.tv_sec;
  folder.reopen = false;
  folder.changed = true;
  if (watchMissing) {
    folder.events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folder.events >= 0 && !WatchInLoop(folder.events, TakeFolderEvents)) {
      close(folder.events);
      folder.events = -1;
    }
    // Without a watch, each probe looks.
    folder.watchRefused = folder.events < 0;
  }
  // The watch before the open: a folder put in its place after the watch was taken is
  // noticed as the watched one's going.
  if (folder.events >= 0) {
    const int watch = inotify_add_watch(folder.events, path.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (folder.watch >= 0 && folder.watch != watch) inotify_rm_watch(folder.events, folder.watch);
    folder.watch = watch;
  }
  folder.fd = OpenLockFolder(path);
  return folder.fd;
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

// Whether a process of this user holds a write lock on the file st describes: one of its
// descriptors that leads to the file shows the lock in its fdinfo. Other users' processes
// cannot be looked into, and never count.
bool WriteLockedByThisUser(const struct stat& file) {
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  DIR* processes = opendir("/proc");
  if (!processes) return false;
  bool held = false;
  while (!held) {
    const dirent* process = readdir(processes);
    if (!process) break;
    const std::string pid = process->d_name;
    struct stat owner;
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        fstatat(dirfd(processes), pid.c_str(), &owner, 0) != 0 || owner.st_uid != ThisUser())
      continue;
    const std::string fds = "/proc/" + pid + "/fd/";
    DIR* list = opendir(fds.c_str());
    if (!list) continue;
    while (!held) {
      const dirent* fd = readdir(list);
      if (!fd) break;
      struct stat target;
      if (fd->d_name[0] == '.' || fstatat(dirfd(list), fd->d_name, &target, 0) != 0 ||
          target.st_dev != file.st_dev || target.st_ino != file.st_ino)
        continue;
      std::string info;
      OwnFile infoFile("/proc/" + pid + "/fdinfo/" + fd->d_name, OwnFileOptions());
      if (!infoFile.ReadHead(info, 1 << 16)) continue;
      for (size_t at = info.find("lock:"); at != std::string::npos && !held;
           at = info.find("lock:", at + 1)) {
        const std::string line = info.substr(at, info.find('\n', at) - at);
        held = line.find(" WRITE ") != std::string::npos && line.find(id) != std::string::npos;
      }
    }
    closedir(list);
  }
  closedir(processes);
  return held;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
  const std::string folderPath = LockFolder();
  if (!HasRuntimeFolder()) mkdir(folderPath.c_str(), 0700);
  const int folder = OpenLockFolder(folderPath);
  if (folder < 0) return;
  fd_ = OpenLockFile(folder, LockFileName(name), O_RDWR | O_CREAT);
  close(folder);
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
  const std::lock_guard<std::mutex> held(probing);
  ProbedFolder& probed = Probed();
  // Nearly every probe finds no lock file at all. With the folder's names watched, that
  // answer stands until a name in it changes or the folder is due to be opened again (the
  // scheduler never changes its own environment); otherwise a look at the name tells it
  // at less cost than an open.
  if (probed.missingName == name && !probed.changed && LoopTakesWatches() && !ReopenDue(probed))
    return false;
  probed.missingName.clear();
  const std::string folderPath = LockFolder();
  const int folder = OpenProbedFolder(probed, folderPath);
  const std::string file = LockFileName(name);
  probed.changed = false;
  // A lock folder in /tmp that is not the user's own holds no name of theirs.
  if (folder < 0 && !HasRuntimeFolder()) {
    KeepNextTick();
    return false;
  }
  const std::string path = folder >= 0 ? file : folderPath + "/" + file;
  const int at = folder >= 0 ? folder : AT_FDCWD;
  struct stat st;
  const bool missing = fstatat(at, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (missing && folder >= 0 && probed.watch >= 0) {
    probed.missingName = name;
    return false;
  }
  // Only a tick can tell whether this answer still holds: a lock taken on a file that
  // stays, or a folder that is not watched, changes no name.
  KeepNextTick();
  if (missing) return false;
  const int fd = OpenLockFile(at, path, O_RDONLY);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  const bool taken = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return taken;
}

InstanceLock::InstanceLock(const std::string& programDir, const std::string&) {
  OwnFileOptions options;
  options.use = OwnFileOptions::kReadWrite;
  options.create = true;
  options.newMode = 0600;
  file_ = std::make_unique<OwnFile>(programDir + kInstanceLockFileName, options);
  if (!file_->IsOpen()) {
    reason_ = file_->Reason();
    file_.reset();
    return;
  }
  // Whoever may open it could lock it and keep the scheduler from starting: a lock file of
  // ours that others may open is made private again (an access list's entries go out of
  // effect with the group bits, its mask).
  const int fd = file_->Descriptor();
  struct stat st;
  if (fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)) {
    reason_ = std::strerror(errno);
    file_.reset();
    return;
  }
  struct flock lock = WholeFile(F_WRLCK);
  int result;
  do {
    result = fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    held_ = true;
    return;
  }
  if (errno != EAGAIN && errno != EACCES)
    reason_ = std::strerror(errno);
  else if (WriteLockedByThisUser(st))
    heldElsewhere_ = true;
  else
    reason_ = "a process of another user holds it";
  file_.reset();
}

InstanceLock::~InstanceLock() = default;

bool InstanceLockHeld(const std::string& programDir, const std::string&) {
  OwnFile file(programDir + kInstanceLockFileName, OwnFileOptions());
  if (!file.IsOpen()) return false;
  struct flock lock = WholeFile(F_WRLCK);
  struct stat st;
  return fcntl(file.Descriptor(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK &&
         fstat(file.Descriptor(), &st) == 0 && WriteLockedByThisUser(st);
}

bool InstanceNameHeld(const std::string&) {
  return false;
}

}  // namespace platform
