// Test helper standing in for the backup application while it runs: holds the named mutex
// given as first argument, creates the marker file given as second argument, and lets go
// once the marker is deleted (or after two minutes). With a program folder as third
// argument it stands in for a scheduler: it holds that folder's instance lock instead
// (the first argument being its Windows name).
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/Files.h"
#include "platform/Mutex.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  std::unique_ptr<platform::NamedMutex> mutex;
  std::unique_ptr<platform::InstanceLock> instance;
  if (argc == 4) {
    instance = std::make_unique<platform::InstanceLock>(argv[3], argv[1]);
    if (!instance->Held()) return 1;
  } else {
    mutex = std::make_unique<platform::NamedMutex>(argv[1]);
    if (mutex->AlreadyExists()) return 1;
  }
  if (!platform::WriteWholeFile(argv[2], "held\n")) return 1;
  for (int i = 0; i < 2400 && platform::FileExists(argv[2]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
