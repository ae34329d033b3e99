// The exception family that the units raise: every failure carries a message.
#pragma once

#include <exception>
#include <string>

// Base of every failure the system raises; what() is the message shown in reports.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A string list read at an index outside 0 .. Count-1.
class EListError : public Exception {
 public:
  explicit EListError(long long index);
};

// A text read at a position outside 1 .. its length.
class ERangeError : public Exception {
 public:
  ERangeError();
};

// A file that could not be opened for reading: "Cannot open file PATH", followed by
// ": REASON" when the reason is known.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& path, const std::string& reason = std::string());
};

// A file that could not be created or written.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& path);
};

// A text that is not a date and time under the current settings.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The message of any exception for a report: an exception of the family gives its own;
// running out of memory is said in words.
std::string ExceptionMessage(const std::exception& e);

