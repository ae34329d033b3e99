// Who besides a file's owner may change it, with the group's members from the user and
// group databases.
#include "platform/posix/Ownership.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// A group's members change rarely, and every job file of a user whose umask lets the group
// write asks: answers are kept for a short while.
constexpr auto kMembersKept = std::chrono::seconds(10);

bool OtherUser(uid_t uid, uid_t owner) {
  return uid != owner && uid != 0;
}

bool LookUpOtherMember(gid_t group, uid_t owner) {
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  while (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found) return true;
  std::vector<char> userBuffer(16384);
  for (char** name = entry.gr_mem; name && *name; ++name) {
    struct passwd user;
    struct passwd* member = nullptr;
    if (getpwnam_r(*name, &user, userBuffer.data(), userBuffer.size(), &member) != 0 || !member ||
        OtherUser(member->pw_uid, owner))
      return true;
  }
  // Users whose primary group it is belong to it without being listed.
  bool other = false;
  setpwent();
  struct passwd user;
  struct passwd* next = nullptr;
  while (!other && getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next) == 0 && next)
    other = next->pw_gid == group && OtherUser(next->pw_uid, owner);
  endpwent();
  return other;
}

}  // namespace

bool GroupHasOtherMember(gid_t group, uid_t owner) {
  using Clock = std::chrono::steady_clock;
  static std::map<std::pair<gid_t, uid_t>, std::pair<bool, Clock::time_point>> kept;
  const auto now = Clock::now();
  const std::pair<gid_t, uid_t> key{group, owner};
  auto it = kept.find(key);
  if (it == kept.end() || now - it->second.second > kMembersKept)
    it = kept.insert_or_assign(key, std::pair(LookUpOtherMember(group, owner), now)).first;
  return it->second.first;
}

std::string OthersMayWrite(const struct stat& st) {
  if (OtherUser(st.st_uid, geteuid())) return kOwnedByAnother;
  if ((st.st_mode & S_IWOTH) ||
      ((st.st_mode & S_IWGRP) && GroupHasOtherMember(st.st_gid, st.st_uid)))
    return kOthersCanWrite;
  return std::string();
}

}  // namespace platform
