// Who besides a file's owner may change it, with the group's members from the user and
// group databases and the access list from libacl.
#include "platform/posix/Ownership.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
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

// Whether the access list lets a user other than the owner and root write: a named user, a
// named group or the owning group with such a member, whose entry allows writing. Only
// asked when the group bits, which are the list's mask, allow writing, so that every entry
// that allows it is in effect. -1 when there is no list to read.
int AclLetsOthersWrite(const struct stat& st, int fd, const char* aclPath) {
  acl_t acl = fd >= 0 ? acl_get_fd(fd) : aclPath ? acl_get_file(aclPath, ACL_TYPE_ACCESS) : nullptr;
  if (!acl) return -1;
  bool others = false;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; !others && acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0 ||
        acl_get_perm(permissions, ACL_WRITE) != 1)
      continue;
    if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = acl_get_qualifier(entry);
      if (!qualifier) {
        others = true;
        break;
      }
      others = tag == ACL_USER ? OtherUser(*static_cast<uid_t*>(qualifier), st.st_uid)
                               : GroupHasOtherMember(*static_cast<gid_t*>(qualifier), st.st_uid);
      acl_free(qualifier);
    } else if (tag == ACL_GROUP_OBJ) {
      others = GroupHasOtherMember(st.st_gid, st.st_uid);
    } else if (tag == ACL_OTHER) {
      others = true;
    }
  }
  acl_free(acl);
  return others ? 1 : 0;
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

std::string OthersMayWrite(const struct stat& st, int fd, const char* aclPath) {
  if (OtherUser(st.st_uid, geteuid())) return kOwnedByAnother;
  if (st.st_mode & S_IWOTH) return kOthersCanWrite;
  if (!(st.st_mode & S_IWGRP)) return std::string();
  // The group bits may be an access list's mask, behind which named users and groups write.
  const int acl = AclLetsOthersWrite(st, fd, aclPath);
  if (acl == 1 || (acl < 0 && GroupHasOtherMember(st.st_gid, st.st_uid))) return kOthersCanWrite;
  return std::string();
}

}  // namespace platform
