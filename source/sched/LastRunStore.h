// The last-run store: for every command line the scheduler has started, the scheduled
// moment of its last start, kept in memory and in the file "ovsched.dat".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Millis.h"

// The last-run store's file in the program directory.
inline constexpr char kLastRunFileName[] = "ovsched.dat";
// A new store file is readable by its owner alone: it holds every command line.
inline constexpr unsigned kLastRunFileMode = 0600;

// Lines "command line=last-run text" in file order, written back as they were read;
// lines without '=' are kept too. A line's key is its text before the last '=' (the
// last-run text holds none, the command line may), lower-cased: command lines that differ
// only in case share one line. An index finds a key without looking through the lines;
// when a key occurs on several lines, the last of them counts.
class LastRunStore {
 public:
  // The last run recorded for a key.
  struct Run {
    size_t line;    // index into Lines()
    bool readable;  // the last-run text could be read as a date-time
    // When readable: the moment, kNoRun for an empty last-run text. When not: the day its
    // date part (always yyyy-mm-dd) names, kNoRun when that cannot be read either.
    Millis moment;
  };
  // The last run of a command line that has none: 1990-01-01 00:00.
  static constexpr Millis kNoRun = 32874 * kDayMillis;

  // Replaces the lines by those of the text (CR LF, LF or CR end a line). Last-run texts
  // are read under the date-time settings in force.
  void SetText(std::string_view text);
  // Replaces the lines by the file's and answers true; without the file, leaves the lines
  // as they are and answers false. A file that exists but cannot be read, is not a regular file
  // of this user's or root's, may be written by other users, or is larger than the
  // platform's limit raises EFOpenError "Cannot open file PATH: REASON".
  bool LoadFromFile(const std::string& path);

  // The run recorded under key (a command line lower-cased); null when none is.
  const Run* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second;
  }

  // What a caller remembers of one lookup: a copy of the answer, valid while the store that
  // made it is unchanged.
  struct Lookup {
    Run run{};
    bool found = false;
    uint64_t generation = 0;  // 0: not looked up yet
  };
  // Find, answered from the remembered lookup when this store made it and has not changed
  // since, so that a pass over many jobs neither hashes every command line again nor visits
  // the index. A lookup made by another store is never taken for this one's.
  const Run* Find(const std::string& key, Lookup& lookup) const {
    if (lookup.generation != generation_.value()) {
      const Run* run = Find(key);
      lookup = {run ? *run : Run{}, run != nullptr, generation_.value()};
    }
    return lookup.found ? &lookup.run : nullptr;
  }

  // Sets the line of the command line to "cmd=DateTimeToStr(moment)", in place or
  // appended, and writes the whole store to path in one step. When the file cannot be
  // written, the store is left as it was and EFCreateError "Cannot create file PATH" is
  // raised.
  void Record(const std::string& cmd, TDateTime moment, const std::string& path);

  // The last-run text of a run's line: the text after its last '='.
  std::string_view LastRunText(const Run& run) const {
    std::string_view line = lines_[run.line];
    return line.substr(line.rfind('=') + 1);
  }

  const std::vector<std::string>& Lines() const { return lines_; }
  // Every line followed by CR LF.
  std::string Text() const;

 private:
  void IndexLine(size_t line);

  // A number that no other store, and no earlier state of this one, has had: taken anew
  // from one count of the whole process at every change, copy and move.
  class Generation {
   public:
    Generation() : value_(Next()) {}
    Generation(const Generation&) : value_(Next()) {}
    Generation(Generation&& other) noexcept : value_(Next()) { other.Renew(); }
    Generation& operator=(const Generation&) {
      Renew();
      return *this;
    }
    Generation& operator=(Generation&& other) noexcept {
      Renew();
      other.Renew();
      return *this;
    }
    void Renew() { value_ = Next(); }
    uint64_t value() const { return value_; }

   private:
    static uint64_t Next();  // from 1 up; 0 stands for no lookup
    uint64_t value_;
  };

  std::vector<std::string> lines_;
  std::unordered_map<std::string, Run> index_;
  Generation generation_;  // renewed by every change of the lines or the index
};
