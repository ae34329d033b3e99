// Access lists set with SetNamedSecurityInfoA.
#include "support/win32/AccessList.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

// Reads the user's SID from the process token and sets access lists on files from their text form.
// OwnAccessList builds such a text around that SID, in the form SetAccessList accepts. The SID
// comes back empty when it cannot be read.
std::string CurrentUserSid() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  unsigned char buffer[256];
  DWORD size = sizeof buffer;
  std::string text;
  char* sid = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, size, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

bool SetAccessList(const std::string& path, const std::string& dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(dacl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
  // Only the access list is named in the flags, so the null owner and group leave those unchanged.
  const DWORD set = SetNamedSecurityInfoA(
      const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list,
      nullptr);
  // list points into the descriptor, so this must wait until the list has been applied.
  LocalFree(descriptor);
  return set == ERROR_SUCCESS;
}

std::string OwnAccessList(const std::string& entries) {
  // Each bracketed entry allows (A) full file access (FA): to the system (SY), the administrators
  // (BA) and the user's SID.
  return "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + CurrentUserSid() + ")" + entries;
}
