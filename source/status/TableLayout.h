// How the status command lays out its text for a terminal: lines wrapped at blanks to the
// terminal's width, and tables whose columns narrow until the table fits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The width a layout is given when the output goes to no terminal: lines are not wrapped.
inline constexpr size_t kUnlimitedWidth = 0;

// A text as lines of at most `width` terminal columns: broken at blanks (the blanks at a
// break are left out), and a word wider than a line broken between its characters. The
// text is shown as it is (DisplayText applied already); no line is wider than `width`
// unless a single character is. kUnlimitedWidth gives the text as one line.
std::vector<std::string> WrapText(std::string_view text, size_t width);

// A labelled line: `indent` blanks, the label padded to `labelWidth` columns, then the text,
// whose further lines start under its first. Each line ends in a line break; the text is
// wrapped to the `width` of the terminal.
std::string LabelledText(size_t indent, std::string_view label, size_t labelWidth,
                         std::string_view text, size_t width);

// The widths of a table's columns (its rows are cells of text as shown): each as wide as its
// widest cell, unless the table, its columns two blanks apart, is wider than `width`; then
// the widest columns narrow until it fits.
std::vector<size_t> ColumnWidths(const std::vector<std::vector<std::string>>& rows, size_t width);

// One row of the table in columns of those widths, two blanks apart: a cell too wide for
// its column goes on over more lines of that column. Each line ends in a line break.
std::string RowText(const std::vector<std::string>& row, const std::vector<size_t>& widths);
