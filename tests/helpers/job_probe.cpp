// Test helper standing in for a backup job: appends one line to the file named by its
// first argument, made of its other arguments joined by '|'. On Linux it then adds
// "session-leader" when it leads a session of its own and "stdin-null" when its standard
// input is /dev/null.
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string line;
  for (int i = 2; i < argc; ++i) line += (i > 2 ? "|" : "") + std::string(argv[i]);
#ifndef _WIN32
  if (getsid(0) == getpid()) line += "|session-leader";
  struct stat in, null;
  if (fstat(0, &in) == 0 && stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev &&
      S_ISCHR(in.st_mode))
    line += "|stdin-null";
#endif
  std::FILE* out = std::fopen(argv[1], "ab");
  if (!out) return 1;
  std::fprintf(out, "%s\n", line.c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
