// The status command's entry: what the scheduler of a program folder will do, and why.
#include "status/Status.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "rtl/Exception.h"

int main(int argc, char** argv) {
  std::string out, err;
  int code;
  try {
    code = StatusMain(std::vector<std::string>(argv + 1, argv + argc), platform::ExecutablePath(),
                      OVSCHED_VERSION, out, err, platform::OutputColumns());
  } catch (const std::exception& e) {
    // Running out of memory is said in words, with what was written so far left out.
    out.clear();
    err = "ovstatus: " + ExceptionMessage(e) + "\n";
    code = 2;
  }
  platform::WriteOutput(out, false);
  platform::WriteOutput(err, true);
  return code;
}
