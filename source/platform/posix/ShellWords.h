// Splitting a command line into words the way a POSIX shell does, without expansions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Blanks (space, tab, newline) outside quotes separate words. Inside single quotes every
// character is literal; inside double quotes a backslash escapes only $ ` " \ and a
// newline; elsewhere a backslash escapes any character and a backslash-newline pair
// vanishes. $, `, *, ?, |, ;, <, >, & and # are plain characters. False, with the reason,
// for a quote left open.
bool SplitShellWords(std::string_view line, std::vector<std::string>& words, std::string& error);

}  // namespace platform
