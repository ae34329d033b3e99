// Named mutexes on Windows, and the scheduler's instance lock: the machine-wide mutex and a
// lock file in the program folder.
#include "platform/Mutex.h"

#include <windows.h>

namespace platform {
namespace {

// The instance lock file's two bytes, locked with LockFileEx (beyond the file's end: it
// stays empty). The guard, taken exclusively, keeps a second scheduler of the folder (of
// another session or machine) out; the sign, taken exclusively by the guard's holder alone,
// is what a test looks at. A test takes a shared lock on the sign for a moment, never on
// the guard, so that a scheduler starting at that moment can never find the guard taken;
// the holder waits out such a moment on the sign. A read of a locked byte would need no
// lock, but Wine does not refuse it.
constexpr DWORD kGuardByte = 0;
constexpr DWORD kSignByte = 1;
// How long a scheduler that holds the guard waits for the tests to let go of the sign.
constexpr int kSignWaitMs = 5000;

bool LockByte(HANDLE file, DWORD offset, DWORD flags) {
  OVERLAPPED at{};
  at.Offset = offset;
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void UnlockByte(HANDLE file, DWORD offset) {
  OVERLAPPED at{};
  at.Offset = offset;
  UnlockFileEx(file, 0, 1, 0, &at);
}

// Takes the sign, once the tests looking at it at this moment have let go of it.
bool TakeSign(HANDLE file, std::string& reason) {
  for (int waited = 0;; waited += 10) {
    if (LockByte(file, kSignByte, LOCKFILE_EXCLUSIVE_LOCK)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION) {
      reason = "error " + std::to_string(error);
      return false;
    }
    if (waited >= kSignWaitMs) {
      reason = "another process keeps it locked";
      return false;
    }
    Sleep(10);
  }
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
  handle_ = CreateMutexA(nullptr, TRUE, name.c_str());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    alreadyExists_ = true;
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }
}

NamedMutex::~NamedMutex() {
  if (handle_) {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
  }
}

bool NamedMutexExists(const std::string& name) {
  HANDLE handle = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (handle) {
    CloseHandle(handle);
    return true;
  }
  // A name that another account holds and that may not be opened still exists.
  return GetLastError() == ERROR_ACCESS_DENIED;
}

InstanceLock::InstanceLock(const std::string& programDir, const std::string& windowsName) {
  handle_ = CreateMutexA(nullptr, TRUE, windowsName.c_str());
  DWORD error = GetLastError();
  if (!handle_ || error == ERROR_ALREADY_EXISTS) {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    // A name that another account holds and that may not be opened is held all the same.
    heldElsewhere_ = error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
    if (!heldElsewhere_) reason_ = "error " + std::to_string(error);
    return;
  }
  // Read access is all a lock needs. Others may open it to test it, never delete it while
  // it is held.
  const std::string path = programDir + kInstanceLockFileName;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason_ = "error " + std::to_string(GetLastError());
  } else if (!LockByte(file, kGuardByte, LOCKFILE_EXCLUSIVE_LOCK)) {
    error = GetLastError();
    heldElsewhere_ = error == ERROR_LOCK_VIOLATION;
    if (!heldElsewhere_) reason_ = "error " + std::to_string(error);
  } else {
    held_ = TakeSign(file, reason_);
  }
  if (held_) {
    file_ = file;
    return;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  ReleaseMutex(handle_);
  CloseHandle(handle_);
  handle_ = nullptr;
}

InstanceLock::~InstanceLock() {
  // The mutex goes first: a test that finds the mutex free and then the lock file still
  // held says this folder's scheduler runs, never another folder's.
  if (handle_) {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
  }
  if (file_) CloseHandle(file_);
}

bool InstanceLockHeld(const std::string& programDir, const std::string&) {
  const std::string path = programDir + kInstanceLockFileName;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool free = LockByte(file, kSignByte, 0);
  const bool held = !free && GetLastError() == ERROR_LOCK_VIOLATION;
  if (free) UnlockByte(file, kSignByte);
  CloseHandle(file);
  return held;
}

bool InstanceNameHeld(const std::string& windowsName) {
  return NamedMutexExists(windowsName);
}

}  // namespace platform
