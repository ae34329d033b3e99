// Test helper standing in for the backup application while it runs: holds the named mutex
// given as first argument, creates the marker file given as second argument, and lets go
// once the marker is deleted (or after two minutes).
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Files.h"
#include "platform/Mutex.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const platform::NamedMutex mutex(argv[1]);
  if (mutex.AlreadyExists() || !platform::WriteWholeFile(argv[2], "held\n")) return 1;
  for (int i = 0; i < 2400 && platform::FileExists(argv[2]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
