// How the status command finds the job file a user names on its command line.
#include "paths/Paths.h"
#include "status/Status.h"

bool SameJobName(std::string_view a, std::string_view b) {
#ifdef _WIN32
  return SameText(a, b);
#else
  return a == b;
#endif
}

std::string FindJobName(std::string_view given, const std::vector<std::string>& names) {
  const std::string withExt = std::string(given) + kJobExt;
  // The name as it is given comes first, so that "a.ovj" is never taken for "a.ovj.ovj",
  // and the exact letters before a name that differs in case alone.
  for (const std::string_view wanted : {std::string_view(given), std::string_view(withExt)}) {
    for (const std::string& name : names)
      if (name == wanted) return name;
    for (const std::string& name : names)
      if (SameJobName(name, wanted)) return name;
  }
  return {};
}
