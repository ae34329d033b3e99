// The status command's entry: what the scheduler of a program folder will do, and why.
#include "status/Status.h"
#include "platform/Console.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
  std::string out, err;
  const int code = StatusMain(std::vector<std::string>(argv + 1, argv + argc),
                              platform::ExecutablePath(), OVSCHED_VERSION, out, err);
  platform::WriteOutput(out, false);
  platform::WriteOutput(err, true);
  return code;
}
