// Named mutexes: a process-wide name that one process holds at a time.
#pragma once

#include <string>

namespace platform {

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

// True while some process holds the name. Only tests: it never creates or takes the
// name, so a holder that starts at the same moment always gets it.
bool NamedMutexExists(const std::string& name);

}  // namespace platform
