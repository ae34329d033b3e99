// A path whose protection is asked again on Windows: by its path, each time.
#include "platform/HeldPath.h"

#include "platform/Access.h"

namespace platform {

HeldPath::HeldPath(const std::string& path) : path_(path) {}

HeldPath::~HeldPath() = default;

std::string HeldPath::OthersMayWrite() const {
  return platform::OthersMayWrite(path_);
}

std::string HeldPath::OthersMayReplace() const {
  return platform::OthersMayReplace(path_);
}

}  // namespace platform
