// Linux: LC_ALL set for the lifetime of a test's scope.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

// Sets LC_ALL for a scope and afterwards restores the old value, or removes the variable when
// there was none.
class ScopedLocaleEnv {
 public:
  explicit ScopedLocaleEnv(const std::string& name) {
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (const char* old = getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", name.c_str(), 1);
  }
  ~ScopedLocaleEnv() {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  ScopedLocaleEnv(const ScopedLocaleEnv&) = delete;
  ScopedLocaleEnv& operator=(const ScopedLocaleEnv&) = delete;

 private:
  std::optional<std::string> saved_;
};
