// Who besides its owner may change a file or folder.
#pragma once

#include <string>

namespace platform {

// Linux: true when a user other than the scheduler's own and root may write the file or
// folder (it is writable by its group or by others, or it belongs to another user), so
// that commands read from it might not be its owner's. Always false on Windows.
bool OthersMayWrite(const std::string& path);

}  // namespace platform
