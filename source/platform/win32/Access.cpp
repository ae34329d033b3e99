// Write access by other users on Windows, from the access list (DACL) of a file or folder:
// an entry that lets Everyone, Users, Authenticated Users or another account change it.
#include "platform/Access.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace platform {
namespace {

// Rights that change what a file holds, or which names a folder holds, or the access list
// and owner themselves.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;
// Rights on a folder above a file that let its path lead elsewhere: a name put in place of
// another, removed or renamed. Making a new subfolder (what every user may do at the root of
// the system drive) is not one of them.
constexpr ACCESS_MASK kReplaceRights = FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                       WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The account this process runs as.
struct CurrentUser {
  CurrentUser() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer = std::make_unique<unsigned char[]>(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
      sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    CloseHandle(token);
  }
  std::unique_ptr<unsigned char[]> buffer;
  PSID sid = nullptr;
};

bool IsCurrentUser(PSID sid) {
  static const CurrentUser user;
  return user.sid && EqualSid(sid, user.sid);
}

// A group that holds every user (Everyone, Authenticated Users, Users), or an account of
// the machine or domain (S-1-5-21-...) other than this process's user. The system, the
// administrators and the installer are trusted as on Linux root is.
bool IsOtherUser(PSID sid) {
  const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
  const SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  const DWORD count = *GetSidSubAuthorityCount(sid);
  auto sub = [sid](DWORD i) { return *GetSidSubAuthority(sid, i); };
  if (memcmp(authority, &world, sizeof world) == 0) return true;
  if (memcmp(authority, &nt, sizeof nt) != 0 || count == 0) return false;
  if (count == 1 && sub(0) == SECURITY_AUTHENTICATED_USER_RID) return true;
  if (count == 2 && sub(0) == SECURITY_BUILTIN_DOMAIN_RID && sub(1) == DOMAIN_ALIAS_RID_USERS)
    return true;
  return sub(0) == SECURITY_NT_NON_UNIQUE && !IsCurrentUser(sid);
}

// Why users other than this one may change the file or folder with the given rights, in
// the words of the Linux side; empty when none may or its access list cannot be read.
std::string OthersMay(std::string path, ACCESS_MASK rights) {
  // A folder named with its delimiter at the end, other than a drive's root.
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::string();
  std::string reason;
  if (owner && IsOtherUser(owner)) {
    reason = "owned by another user";
  } else if (!dacl) {
    // No access list at all lets everyone do everything.
    reason = "other users can write to it";
  } else {
    for (DWORD i = 0; i < dacl->AceCount && reason.empty(); ++i) {
      void* entry;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<ACE_HEADER*>(entry);
      // Deny entries come first in a proper list; an entry only for what is made inside
      // does not apply to the folder itself.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
        continue;
      const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      if ((allowed->Mask & rights) && IsOtherUser(sid)) reason = "other users can write to it";
    }
  }
  LocalFree(descriptor);
  return reason;
}

}  // namespace

std::string OthersMayWrite(const std::string& path) {
  return OthersMay(path, kChangeRights);
}

std::string OthersMayReplace(const std::string& path) {
  if (std::string reason = OthersMay(path, kChangeRights); !reason.empty())
    return path + ": " + reason;
  // Every folder above it, up to the drive's root.
  for (size_t end = path.find_last_of("\\/"); end != std::string::npos && end > 0;
       end = path.find_last_of("\\/", end - 1)) {
    std::string folder = path.substr(0, end);
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    if (std::string reason = OthersMay(folder, kReplaceRights); !reason.empty())
      return folder + ": " + reason;
    if (folder.size() == 3 && folder[1] == ':') break;
  }
  return std::string();
}

}  // namespace platform
