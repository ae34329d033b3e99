// The sandbox on Linux: the XDG locations point into the test's folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/Access.h"
#include "support/SchedTestUtil.h"
#include "support/TestUser.h"

// Points the XDG variables into a test's temporary folder and chooses the root under which such
// folders are made. ScopedSandbox records each variable in State before overwriting it, and its
// destructor sets the old value again or unsets the variable. The environment belongs to the whole
// process, so sandboxes that overlap must end in reverse order.
struct ScopedSandbox::State {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;  // unset when empty
};

void UseOwnerWriteMask() {
  umask(022);
}

namespace {

// Whether the test user may pass through every folder of the path.
bool TestUserCanReach(const std::string& path) {
  if (!TestsRunAsRoot()) return true;
  // Cuts one name off the end each time: "/a/b" is checked, then "/a", and then the empty string
  // ends the loop, so the root folder itself is not looked at.
  for (std::string at = path; !at.empty(); at.resize(at.find_last_of('/'))) {
    struct stat st;
    if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}

}  // namespace

std::string TempRoot() {
  // Chosen at the first call and kept, so a sandbox that later changes XDG_RUNTIME_DIR does not
  // move the root.
  static const std::string root = [] {
    std::vector<std::string> candidates;
    if (const char* chosen = getenv("OVSCHED_TEST_TMPDIR")) candidates.push_back(chosen);
    if (!BuildDir().empty()) candidates.push_back(BuildDir() + "/test-tmp");
    if (TestsRunAsRoot()) candidates.push_back("/run/ovsched-tests");
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
      candidates.push_back(std::string(runtime) + "/ovsched-tests");
    for (std::string candidate : candidates) {
      while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
      // The result is not needed: the folder may exist already, and the stat below decides whether
      // the candidate will do. Only the last folder of the path is created.
      mkdir(candidate.c_str(), 0755);
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          platform::OthersMayReplace(candidate + "/x").empty() && TestUserCanReach(candidate))
        return candidate;
    }
    return std::filesystem::temp_directory_path().string();
  }();
  return root;
}

ScopedSandbox::ScopedSandbox(const TempDir& dir)
    : dir_(dir.path()), state_(std::make_unique<State>()) {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) {
    const char* value = getenv(name);
    state_->saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // A runtime folder must belong to its user alone, hence 0700. The config and state folders are
  // only named here, not created.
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
  // Gives an empty string when there is no autostart file. The argument makes no difference, as
  // there is one file here.
  return ReadBytes(dir_ + "config/autostart/orvane-scheduler.desktop");
}
