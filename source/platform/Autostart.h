// The autostart value: what makes the desktop start the scheduler when the user logs on.
#pragma once

#include <string>

namespace platform {

// Registers exePath under the value name. Windows: the path in quotes, so that no
// shorter path up to one of its blanks can stand in for it, in the machine-wide Run key
// (a value there that names the same path unquoted counts as this one), after which a
// per-user value of that name is removed; when that key cannot be written and does not
// already hold exePath, the per-user Run key. Linux: the
// desktop entry orvane-scheduler.desktop in the user's autostart folder, written whole.
// False when no location could be written.
bool WriteAutostartValue(const std::string& name, const std::string& exePath);

// Reads the value back: the executable path it names (without its quotes) and where it was found (the desktop
// entry's path, or the Run key's root and path). Windows looks in the machine-wide key
// first, then in the per-user key. Linux opens the desktop entry as OwnFile opens a file
// and reads at most 64 KiB of it. False when no location holds it.
bool ReadAutostartValue(const std::string& name, std::string& exePath, std::string& location);

// Removes the value from every location WriteAutostartValue may have used. Failures are
// ignored.
void DeleteAutostartValue(const std::string& name);

}  // namespace platform
