// Messages of the exception family.
#include "rtl/Exception.h"

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

ERangeError::ERangeError() : Exception("Range check error") {}

EFOpenError::EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}

EFCreateError::EFCreateError(const std::string& path) : Exception("Cannot create file " + path) {}

char CharAt(const std::string& text, long long i) {
  if (i < 1 || i > static_cast<long long>(text.size())) throw ERangeError();
  return text[static_cast<size_t>(i - 1)];
}
