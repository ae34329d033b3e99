// Named mutexes: a process-wide name that one process holds at a time.
#pragma once

#include <memory>
#include <string>

namespace platform {

class OwnFile;

// Creates the named mutex and holds it until destruction. When another holder already
// has the name, AlreadyExists() is true and nothing is held. A failed creation counts as
// a new name: it is not taken for another holder.
class NamedMutex {
 public:
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExists() const { return alreadyExists_; }

 private:
  bool alreadyExists_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;  // the mutex
#else
  int fd_ = -1;  // the locked file
#endif
};

// The scheduler's single-instance guard, which belongs to the program folder: one
// scheduler per program folder, however each was started. Windows: the named mutex
// `windowsName` (one scheduler in the session), then a lock (LockFileEx) on the
// file "ovsched.lock" in programDir, which a scheduler of the folder in another session
// holds as well and which tells whose scheduler runs. Linux: an open-file-description
// write lock on the file "ovsched.lock" in programDir, a regular file of this user or root
// (never a link or FIFO), created 0600 and put back to 0600 when it is more open, so that
// no other user can open it to lock it. Held until destruction.
class InstanceLock {
 public:
  InstanceLock(const std::string& programDir, const std::string& windowsName);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Held() const { return held_; }
  // Another scheduler holds the lock (Linux: a process of this user holds it; one of
  // another user's is not taken for a scheduler, and is a Reason).
  bool HeldElsewhere() const { return heldElsewhere_; }
  // When neither: why the lock could not be taken, in words.
  const std::string& Reason() const { return reason_; }

 private:
  bool held_ = false;
  bool heldElsewhere_ = false;
  std::string reason_;
#ifdef _WIN32
  void* handle_ = nullptr;  // the mutex
  void* file_ = nullptr;    // the locked file
#else
  std::unique_ptr<OwnFile> file_;  // the locked file
#endif
};

// The instance lock's file in a program folder.
inline constexpr char kInstanceLockFileName[] = "ovsched.lock";

// True while a scheduler holds the instance lock of the program folder (Linux: a process
// of this user, seen in /proc to hold it). Only tests: it never creates the lock, and never
// takes it in a way that a scheduler starting at the same moment could find it taken.
bool InstanceLockHeld(const std::string& programDir, const std::string& windowsName);

// True while a scheduler of any program folder holds the name that schedulers share beyond
// their folder: the named mutex `windowsName` (Windows). Linux has none: false. Only tests,
// like NamedMutexExists.
bool InstanceNameHeld(const std::string& windowsName);

// True while some process holds the name. Only tests: it never creates or takes the
// name, so a holder that starts at the same moment always gets it.
bool NamedMutexExists(const std::string& name);

}  // namespace platform
