// Helpers shared by the tests.
#include "support/TestUtil.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "rtl/Text.h"

namespace fs = std::filesystem;

// Gives tests native paths, whole files as bytes, temporary folders, and date settings and a clock
// that hold for one scope. TempDir keeps its path with the delimiter at the end, so a relative
// name can be appended as it is. ScopedSettings and ScopedClock change state that the whole
// process shares: the settings go back to the values found at construction, so nested scopes must
// end in reverse order.
std::string NativePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = PathDelim;
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    fs::path candidate =
        fs::path(TempRoot()) / ("ovsched-test-" + std::to_string(random() % 100000000));
    std::error_code error;
    // When the name is already taken, this returns false without setting an error, so the loop
    // draws another number; a real failure throws below.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string() + PathDelim;
      return;
    }
    if (error) throw std::runtime_error("cannot create a temporary folder: " + error.message());
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // Read-only entries left by a test must not keep the folder from going.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  // The iterator visits what is inside the folder but not the folder itself, which must be
  // writable too before its entries can be removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

ScopedSettings::ScopedSettings()
    : date_(DateSeparator),
      time_(TimeSeparator),
      decimal_(DecimalSeparator),
      short_(ShortDateFormat),
      long_(LongTimeFormat),
      am_(TimeAMString),
      pm_(TimePMString) {
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
  TimeSeparator = ':';
  LongTimeFormat = "hh:nn:ss";
  TimeAMString = "AM";
  TimePMString = "PM";
  DecimalSeparator = '.';
}

void ScopedSettings::TwelveHour() {
  LongTimeFormat = "h:nn:ss AMPM";
}

ScopedSettings::~ScopedSettings() {
  DateSeparator = date_;
  TimeSeparator = time_;
  DecimalSeparator = decimal_;
  ShortDateFormat = short_;
  LongTimeFormat = long_;
  TimeAMString = am_;
  TimePMString = pm_;
}

ScopedClock::ScopedClock(TDateTime now) : now_(now) {
  // The function reads now_ through this object at each call, so Set and Advance take effect at
  // once.
  SetClock([this] { return now_; });
}

ScopedClock::~ScopedClock() {
  // Clears the clock function instead of putting an earlier one back, so two ScopedClock objects
  // must not overlap.
  SetClock(nullptr);
}
