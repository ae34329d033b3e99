// Wrapped lines and tables that fit a terminal's width, measured in its columns.
#include "status/TableLayout.h"

#include <algorithm>
#include <numeric>

#include "rtl/DisplayText.h"
#include "rtl/DisplayWidth.h"

namespace {

// The fewest columns a labelled text is given, however narrow the terminal.
constexpr size_t kLeastRoom = 20;

// The text followed by blanks up to `width` columns.
std::string Pad(std::string_view text, size_t width) {
  const size_t columns = DisplayWidth(text);
  std::string padded(text);
  padded.append(width > columns ? width - columns : 0, ' ');
  return padded;
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  if (width == kUnlimitedWidth || DisplayWidth(text) <= width) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  size_t lineWidth = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t wordStart = text.find_first_not_of(' ', at);
    if (wordStart == std::string_view::npos) break;
    const size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
    // Blanks that begin the text go with its first word; the others separate words.
    const size_t from = at == 0 ? 0 : wordStart;
    const size_t gap = from - at;
    std::string_view word = text.substr(from, wordEnd - from);
    size_t wordWidth = DisplayWidth(word);
    at = wordEnd;
    if (!line.empty() && lineWidth + gap + wordWidth <= width) {
      line.append(gap, ' ');
      line += word;
      lineWidth += gap + wordWidth;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // A word wider than a line fills whole lines with its characters; a character of no
    // width stays with the one before it.
    while (wordWidth > width) {
      size_t cut = 0, cutWidth = 0;
      while (cut < word.size()) {
        const size_t length = DisplayUnitAt(word, cut).length;
        const size_t columns = DisplayWidth(word.substr(cut, length));
        if (cut > 0 && cutWidth + columns > width) break;
        cutWidth += columns;
        cut += length;
      }
      lines.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
      wordWidth -= cutWidth;
    }
    line = word;
    lineWidth = wordWidth;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string LabelledText(size_t indent, std::string_view label, size_t labelWidth,
                         std::string_view text, size_t width) {
  const size_t start = indent + labelWidth;
  const size_t room = width == kUnlimitedWidth
                          ? kUnlimitedWidth
                          : std::max(width > start ? width - start : 0, kLeastRoom);
  const std::vector<std::string> lines = WrapText(text, room);
  std::string out = std::string(indent, ' ') + Pad(label, labelWidth) + lines.front() + "\n";
  for (size_t i = 1; i < lines.size(); ++i) out += std::string(start, ' ') + lines[i] + "\n";
  return out;
}

std::vector<size_t> ColumnWidths(const std::vector<std::vector<std::string>>& rows, size_t width) {
  std::vector<size_t> widths(rows.empty() ? 0 : rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < widths.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  if (width == kUnlimitedWidth || widths.empty()) return widths;
  size_t total = std::accumulate(widths.begin(), widths.end(), 2 * (widths.size() - 1));
  for (; total > width; --total) {
    const auto widest = std::max_element(widths.begin(), widths.end());
    if (*widest <= 1) break;
    --*widest;
  }
  return widths;
}

std::string RowText(const std::vector<std::string>& row, const std::vector<size_t>& widths) {
  std::vector<std::vector<std::string>> cells;
  size_t height = 1;
  for (size_t c = 0; c < row.size(); ++c) {
    cells.push_back(WrapText(row[c], widths[c]));
    height = std::max(height, cells.back().size());
  }
  std::string out;
  for (size_t l = 0; l < height; ++l) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string& text = l < cells[c].size() ? cells[c][l] : std::string();
      line += c + 1 < row.size() ? Pad(text, widths[c] + 2) : text;
    }
    // An empty last cell leaves no blanks at the end of the line.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}
