// Test helper standing in for a program that is writing a file: opens the file named by
// its first argument for writing (on Windows without sharing it with anyone), creates the
// marker file given as second argument, and lets go once the marker is deleted (or after
// two minutes). With "lock" as third argument (Linux) it opens the file for reading only
// and holds an exclusive lock on it instead, as any user who may read the file can; with
// "record" it holds a read lock on the whole file, of the kind the scheduler's instance
// lock is, in the same way.
#include <chrono>
#include <thread>

#include "platform/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#endif

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
#ifdef _WIN32
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
#else
  const std::string mode = argc == 4 ? argv[3] : "";
  const bool lock = mode == "lock", record = mode == "record";
  const int file = open(argv[1], lock || record ? O_RDONLY : O_WRONLY | O_APPEND);
  if (file < 0 || (lock && flock(file, LOCK_EX) != 0)) return 1;
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  if (record && fcntl(file, F_OFD_SETLK, &whole) != 0) return 1;
#endif
  if (!platform::WriteWholeFile(argv[2], "held\n")) return 1;
  for (int i = 0; i < 2400 && platform::FileExists(argv[2]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
#ifdef _WIN32
  CloseHandle(file);
#else
  close(file);
#endif
  return 0;
}
