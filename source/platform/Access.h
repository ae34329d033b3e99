// Who besides its owner may change a file or folder.
#pragma once

#include <string>

namespace platform {

// Why a user other than the scheduler's own and root may change the file or folder (a link
// is followed), in words: "owned by another user" or "other users can write to it"; empty
// when none may or when it cannot be looked at. Commands read from such a place might not
// be its owner's. Linux: group write counts only when the group has a member other than
// the owner and root (a user's private group is safe). Windows: an allowed entry of the
// access list that gives Everyone, Users, Authenticated Users or another account a right
// to write, delete, or change the list or the owner.
std::string OthersMayWrite(const std::string& path);

// Linux: why a user other than the scheduler's own and root could replace the file at
// `path`: it or a folder above it, by the path as written or by the path its links lead
// to, is one that such a user may change (a sticky folder that everyone may write, such as
// /tmp, counts: another user can take a name in it that is free). Names the first such file
// or folder with the reason: "/tmp: other users can write to it". Empty when none is.
// Windows reads the access lists of the file and of every folder above it, where making a
// new subfolder does not count.
std::string OthersMayReplace(const std::string& path);

}  // namespace platform
