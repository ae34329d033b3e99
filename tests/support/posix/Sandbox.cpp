// The sandbox on Linux: the XDG locations point into the test's folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>

#include "support/SchedTestUtil.h"

struct ScopedSandbox::State {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;  // unset when empty
};

void UseOwnerWriteMask() {
  umask(022);
}

ScopedSandbox::ScopedSandbox(const TempDir& dir)
    : dir_(dir.path()), state_(std::make_unique<State>()) {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) {
    const char* value = getenv(name);
    state_->saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  mkdir((dir_ + "run").c_str(), 0700);
  setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir_ + "run").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir_ + "state").c_str(), 1);
}

ScopedSandbox::~ScopedSandbox() {
  for (const auto& [name, value] : state_->saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::string ScopedSandbox::Autostart(bool) const {
  return ReadBytes(dir_ + "config/autostart/orvane-scheduler.desktop");
}
