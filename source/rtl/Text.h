// Text helpers: trimming, lower-casing by the system's rules, file-name parts.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// Lower-case form of every byte in the system code page; ASCII until LoadLowerCaseTable.
extern std::array<unsigned char, 256> LowerTable;

// Fills LowerTable from the system's locale rules. Called once at start-up.
void LoadLowerCaseTable();

inline char LowerChar(char c) {
  return static_cast<char>(LowerTable[static_cast<unsigned char>(c)]);
}

// The text without its leading and trailing characters of codes 0 to 32.
std::string_view TrimView(std::string_view text);

// Lower-cased by the system's locale rules, byte for byte.
std::string LowerCase(std::string_view text);

// Equal after lower-casing both texts.
bool SameText(std::string_view a, std::string_view b);

// The extension of a file name: from the last '.' after the last delimiter ('\' or ':' on
// Windows, '/' on Linux), the '.' included; empty without one.
std::string ExtractFileExt(std::string_view path, std::string_view delimiters = "");

// A text of the system's code page as a report or a log line shows it: control
// characters, bidirectional controls and bytes that are not text become the escapes of
// the one display rule (DisplayText), so that nothing a job file's name or command holds
// can drive a terminal or start a line of the log of its own.
std::string ReportText(std::string_view systemText);

// The general floating-point form with 15 significant digits ("%.15g" in the C locale).
std::string FloatToStr(double value);

// Hashes and compares with string views, so that a lookup by a text built on the stack, or
// by part of a longer text, allocates nothing.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <typename T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// Copies text to `to` in eight-byte words, then the bytes left over. For a text that is
// hashed as soon as it is built: the hash reads it in eight-byte words from its start, and
// a word written by a wider or narrower copy cannot be read back until the writes are
// done, which costs more than the hash itself.
inline void CopyInWords(char* to, std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    std::memcpy(to + i, &word, 8);
  }
  for (; i < text.size(); ++i) to[i] = text[i];
}

// Room for a text of `size` characters, on the stack when it fits in N, else on the heap:
// for a text built only to be looked up, so that the common case allocates nothing.
template <size_t N>
class ScratchText {
 public:
  explicit ScratchText(size_t size) : size_(size) {
    if (size > N) {
      heap_.resize(size);
      data_ = heap_.data();
    }
  }
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;

  char* data() { return data_; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  char stack_[N];
  std::string heap_;
  char* data_ = stack_;
  size_t size_;
};
