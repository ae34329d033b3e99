// Write access by other users on Windows: folders pass their protection on to the files in
// them, so nothing is refused here.
#include "platform/Access.h"

namespace platform {

std::string OthersMayWrite(const std::string&) {
  return std::string();
}

std::string OthersMayReplace(const std::string&) {
  return std::string();
}

}  // namespace platform
