// Appending lines to the run history, and its rotation.
#include <memory>

#include "history/History.h"
#include "platform/Files.h"

namespace {

// The history file known to end with a whole line: the one this process last wrote a line
// to whole. Any other may end in a line cut short (by a crash or a full disk).
std::string& WholeLinesIn() {
  static std::string path;
  return path;
}

// Whether the file at path, when it holds anything, ends inside a line.
bool EndsInsideLine(const std::string& path) {
  platform::OwnFile file(path, platform::OwnFileOptions{});
  std::string content;
  return file.IsOpen() && file.ReadAll(content) && !content.empty() && content.back() != '\n';
}

// The history file held open for appending; created when missing.
std::unique_ptr<platform::OwnFile> OpenHistory(const std::string& path, std::string& reason) {
  platform::OwnFileOptions options;
  options.use = platform::OwnFileOptions::kAppend;
  options.create = true;
  options.newMode = 0600;
  auto file = std::make_unique<platform::OwnFile>(path, options);
  if (!file->IsOpen()) {
    reason = file->Reason().empty() ? "it cannot be opened" : file->Reason();
    file.reset();
  }
  return file;
}

}  // namespace

bool AppendHistory(const std::string& programDir, const HistoryEntry& entry, std::string& reason) {
  const std::string path = programDir + kHistoryFileName;
  std::string bytes = FormatHistoryLine(entry);
  // A line cut short is ended first, so that it stays a line of its own that the reader
  // skips instead of taking this one with it.
  if (WholeLinesIn() != path && EndsInsideLine(path)) bytes.insert(0, "\n");
  std::unique_ptr<platform::OwnFile> file = OpenHistory(path, reason);
  if (!file) return false;
  const uint64_t size = file->Size();
  if (size > 0 && size + bytes.size() > kHistoryRotateBytes) {
    // Closed before it is renamed: Windows renames no file that is open.
    file.reset();
    std::string why;
    if (!platform::RenameFile(path, programDir + kOldHistoryFileName, why)) {
      reason = "it cannot be renamed to " + std::string(kOldHistoryFileName) + ": " + why;
      return false;
    }
    if (bytes.front() == '\n') bytes.erase(0, 1);
    file = OpenHistory(path, reason);
    if (!file) return false;
  }
  if (!file->Append(bytes)) {
    WholeLinesIn().clear();
    reason = "not every byte could be written";
    return false;
  }
  WholeLinesIn() = path;
  return true;
}
