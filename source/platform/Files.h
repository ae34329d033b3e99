// Whole-file reading and writing, and existence tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

bool FileExists(const std::string& path);       // an existing file, not a folder
bool DirectoryExists(const std::string& path);  // an existing folder

// Reads the whole file into content. The file is opened for reading with writing by
// others denied (Windows), so a file that another process has open for writing fails.
bool ReadWholeFile(const std::string& path, std::string& content);

// Reads the file as ReadWholeFile does, but stops once `enough` answers true for what has
// been read so far; it is asked after every piece read.
bool ReadFileHead(const std::string& path, std::string& content,
                  const std::function<bool(std::string_view head)>& enough);

// Creates or truncates the file and writes content; false when it cannot be created or
// not every byte could be written.
bool WriteWholeFile(const std::string& path, std::string_view content);

// Replaces the file in one step: content goes to the temporary file path + ".tmp", which
// is flushed to disk and then renamed over path. On failure the old file is intact and no
// temporary file is left behind.
bool ReplaceWholeFile(const std::string& path, std::string_view content);

// Creates one folder level; false when it cannot be created (also when it exists).
bool CreateDir(const std::string& path);

}  // namespace platform
