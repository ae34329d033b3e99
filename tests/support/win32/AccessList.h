// Access lists of files and folders, set as an administrator or a careless installer sets
// them.
#pragma once

#include <string>

// The user's own account as a security descriptor names it ("S-1-5-21-...").
std::string CurrentUserSid();

// Replaces the access list of a file or folder with `dacl`, written in the security
// descriptor language ("D:P(A;;FA;;;SY)(A;;FW;;;WD)"), protected from what its folder
// passes on.
bool SetAccessList(const std::string& path, const std::string& dacl);

// The list that lets the system, the administrators and the user alone at the file,
// followed by `entries`.
std::string OwnAccessList(const std::string& entries = "");
