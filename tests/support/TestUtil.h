// Helpers shared by the tests: native paths, temporary folders, fixed settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rtl/DateTime.h"

// A path written once with '\' as delimiter, in the native delimiter.
std::string NativePath(std::string path);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// The folder that holds the tests' temporary folders. Linux: one that no user but ours
// and root may change, up to the root folder, and that the test user can reach (the
// scheduler registers itself only from such a place): OVSCHED_TEST_TMPDIR when set, else
// "test-tmp" in the build folder, else /run/ovsched-tests when the tests run as root, else
// ovsched-tests in XDG_RUNTIME_DIR; the system's temporary folder when none of them will do
// (a program folder there is not run from). Windows: the temporary folder.
std::string TempRoot();

// A new, empty temporary folder under TempRoot(), removed with everything in it at the end
// of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, ending in the native delimiter.
  const std::string& path() const { return path_; }
  // path() followed by `relative` written with '\' delimiters.
  std::string operator/(const std::string& relative) const { return path_ + NativePath(relative); }

 private:
  std::string path_;
};

// Date settings as the scheduler sets them, 24-hour time with ':', restored afterwards.
class ScopedSettings {
 public:
  ScopedSettings();
  ~ScopedSettings();
  void TwelveHour();  // "h:nn:ss AMPM" with AM and PM

 private:
  char date_, time_, decimal_;
  std::string short_, long_, am_, pm_;
};

// Replaces the clock for the test's lifetime.
class ScopedClock {
 public:
  explicit ScopedClock(TDateTime now);
  ~ScopedClock();
  void Set(TDateTime now) { now_ = now; }
  void Advance(double seconds) { now_ += seconds / 86400.0; }
  TDateTime now() const { return now_; }

 private:
  TDateTime now_;
};
