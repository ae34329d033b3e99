// Named mutexes on Windows.
#include "platform/Mutex.h"

#include <windows.h>

namespace platform {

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

InstanceLock::InstanceLock(const std::string&, const std::string& windowsName) {
  handle_ = CreateMutexA(nullptr, TRUE, windowsName.c_str());
  const DWORD error = GetLastError();
  if (handle_ && error != ERROR_ALREADY_EXISTS) {
    held_ = true;
    return;
  }
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
  // A name that another account holds and that may not be opened is held all the same.
  heldElsewhere_ = error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
  if (!heldElsewhere_) reason_ = "error " + std::to_string(error);
}

InstanceLock::~InstanceLock() {
  if (handle_) {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
  }
}

bool InstanceLockHeld(const std::string&, const std::string& windowsName) {
  return NamedMutexExists(windowsName);
}

}  // namespace platform
