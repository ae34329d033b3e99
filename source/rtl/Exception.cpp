// Messages of the exception family.
#include "rtl/Exception.h"

#include <new>

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

ERangeError::ERangeError() : Exception("Range check error") {}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : Exception("Cannot open file " + path + (reason.empty() ? "" : ": " + reason)) {}

EFCreateError::EFCreateError(const std::string& path) : Exception("Cannot create file " + path) {}

std::string ExceptionMessage(const std::exception& e) {
  // The text that what() gives for std::bad_alloc differs between standard libraries, so this type
  // is tested before what() is used. The pointer form of dynamic_cast yields null for other
  // exceptions instead of throwing.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  return e.what();
}

