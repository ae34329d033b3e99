// Who besides a file's owner may change it, from its owner, group, permission bits and
// access list.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// The words for a file or folder owned by a user other than this one and root.
inline constexpr char kOwnedByAnother[] = "owned by another user";
// The words for one that users other than its owner and root may write.
inline constexpr char kOthersCanWrite[] = "other users can write to it";

// Why a user other than this one and root may change what st describes: kOwnedByAnother or
// kOthersCanWrite; empty when none may. Group write counts only when the group has a
// member other than the owner and root: a user's private group is safe. When the group
// bits allow writing they may be the mask of a POSIX access list: the list is then read,
// from the open descriptor fd (not one opened O_PATH) or else from aclPath, and each named
// user other than the owner and root, and each group with such a member, that it lets
// write counts. A file system without access lists leaves the permission bits to tell.
std::string OthersMayWrite(const struct stat& st, int fd, const char* aclPath = nullptr);

// Whether a user other than `owner` and root belongs to the group, by the group's member
// list or as its primary group. A group that cannot be looked up counts as shared.
bool GroupHasOtherMember(gid_t group, uid_t owner);

}  // namespace platform
