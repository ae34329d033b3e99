// Desktop notifications on Linux: the freedesktop notification service on the session bus.
#pragma once

#include <string>

namespace platform {

// The icon a notification shows: this file beside the executable, where it lies.
inline constexpr char kNotificationIconName[] = "ovsched.ico";

// Shows `body` (plain text) in a notification from the application `app`, titled `app`,
// that replaces the one shown last; of critical urgency when `critical`, else normal.
// Connects to the session bus on first use. Connecting and every call together wait at
// most a quarter of a second: a bus that does not answer in that time is given up for this
// notification and left alone for a minute. False when no notification was shown.
bool ShowNotification(const std::string& app, const std::string& body, bool critical);

// Closes the notification shown last, if one is.
void CloseShownNotification();

// Empty when the session bus has a notification service, running or started on demand;
// otherwise why not: "no session bus", "no notification service" or "the session bus does
// not answer". Waits at most a second.
std::string NotificationServiceMissing();

// A "file://" URI of an absolute path: bytes other than letters, digits, '/', '-', '.',
// '_' and '~' written as %XX.
std::string FileUri(const std::string& path);

}  // namespace platform
