// The sandbox on Windows: the machine-wide and per-user registry roots are keys of the
// test's own, each with its Run key.
#include <windows.h>

#include <filesystem>

#include "sched/SharedValues.h"
#include "support/SchedTestUtil.h"

namespace {
// Redirects this process's HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER to two keys under a base of
// the test's own, so registry writes through these roots land there. The constructor creates and
// opens the keys and then overrides the roots; the destructor lifts the overrides before it
// deletes the base. In between, State's handles reach both keys directly. The overrides hold for
// the whole process, so only one sandbox can be in force at a time.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
}

struct ScopedSandbox::State {
  std::string base;  // under HKEY_CURRENT_USER
  HKEY machine = nullptr;
  HKEY user = nullptr;
};

void UseOwnerWriteMask() {}

std::string TempRoot() {
  return std::filesystem::temp_directory_path().string();
}

ScopedSandbox::ScopedSandbox(const TempDir& dir)
    : dir_(dir.path()), state_(std::make_unique<State>()) {
  State& s = *state_;
  s.base = UniqueName("Software\\OrvaneSchedulerTest\\sandbox");
  for (const char* part : {"\\machine\\", "\\user\\"}) {
    HKEY run = nullptr;
    // Creates the missing keys on the way as well, among them the machine and user keys opened
    // below.
    RegCreateKeyExA(HKEY_CURRENT_USER, (s.base + part + kRunKey).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &run, nullptr);
    RegCloseKey(run);
  }
  // Both keys must be opened before the overrides, after which HKEY_CURRENT_USER no longer leads
  // to the base.
  RegOpenKeyExA(HKEY_CURRENT_USER, (s.base + "\\machine").c_str(), 0, KEY_ALL_ACCESS, &s.machine);
  RegOpenKeyExA(HKEY_CURRENT_USER, (s.base + "\\user").c_str(), 0, KEY_ALL_ACCESS, &s.user);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, s.machine);
  RegOverridePredefKey(HKEY_CURRENT_USER, s.user);
}

ScopedSandbox::~ScopedSandbox() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  // Has to come before the deletion below, whose path starts at the real HKEY_CURRENT_USER.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(state_->machine);
  RegCloseKey(state_->user);
  RegDeleteTreeA(HKEY_CURRENT_USER, state_->base.c_str());
}

std::string ScopedSandbox::Autostart(bool user) const {
  char data[4096];
  DWORD size = sizeof data;
  // A missing value, one that is not a string, or one too long for the buffer gives an empty
  // string.
  if (RegGetValueA(user ? state_->user : state_->machine, kRunKey, kAppTitle, RRF_RT_REG_SZ,
                   nullptr, data, &size) != ERROR_SUCCESS)
    return std::string();
  return data;
}

void ScopedSandbox::RefuseMachineWrites() {
  // Takes the Run key away with all that lies under SOFTWARE, so opening it fails until it is
  // created again.
  RegDeleteTreeA(state_->machine, "SOFTWARE");
}
