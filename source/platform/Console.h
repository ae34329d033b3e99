// Text for a console program's output: the system's texts in UTF-8, and its writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A text in the system's 8-bit code page (file contents, paths) as UTF-8. Windows converts
// from the ANSI code page; Linux texts are taken to be UTF-8 already.
std::string SystemTextToUtf8(std::string_view text);
// The other way: UTF-8 as a text in the system's code page. Windows converts to the ANSI
// code page (a character it cannot hold becomes '?'); Linux takes the text as it is.
std::string Utf8ToSystemText(std::string_view utf8);

// Writes UTF-8 text to standard output, or standard error. Windows writes it to a console
// as UTF-16, whatever the console's code page, and to a file or pipe as it is.
void WriteOutput(std::string_view utf8, bool toError);

// How many columns a line of standard output may fill: the width of the terminal or
// console window it shows in; 0 when it goes to a file or pipe.
size_t OutputColumns();

}  // namespace platform
