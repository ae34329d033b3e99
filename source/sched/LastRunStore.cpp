// The last-run store: ordered lines with an index by lower-cased command line.
#include "sched/LastRunStore.h"

#include <atomic>

#include "platform/Files.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

// Counting starts at 1, so a Lookup still at generation 0 matches no store; the atomic count keeps
// numbers distinct even across threads.
uint64_t LastRunStore::Generation::Next() {
  static std::atomic<uint64_t> count{0};
  return ++count;
}

void LastRunStore::SetText(std::string_view text) {
  generation_.Renew();
  lines_ = SplitLines(text);
  index_.clear();
  // File order matters: IndexLine overwrites an earlier entry with the same key, so the last of
  // several lines counts.
  for (size_t i = 0; i < lines_.size(); ++i) IndexLine(i);
}

bool LastRunStore::LoadFromFile(const std::string& path) {
  platform::OwnFileOptions options;
  options.othersMustNotWrite = true;
  platform::OwnFile file(path, options);
  // Only a missing file gives false; one that exists but is refused goes on to ReadAll, whose
  // failure raises before SetText, so the old lines survive.
  if (!file.IsOpen() && file.Missing()) return false;
  std::string content;
  if (!file.ReadAll(content)) throw EFOpenError(path, file.Reason());
  SetText(content);
  return true;
}

namespace {

// The day that the date part of a last-run text names: the text begins with yyyy-mm-dd,
// followed by nothing or a blank. kNoRun when it does not.
Millis StoredDay(std::string_view text) {
  auto digits = [&](size_t from, size_t count, int& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day;
  // The length test stands before the fixed positions are read. 2024-03-05 followed by a blank and
  // anything gives that day; 2024-03-051 gives kNoRun.
  if (!digits(0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(5, 2, month) ||
      text[7] != '-' || !digits(8, 2, day) || (text.size() > 10 && text[10] != ' '))
    return LastRunStore::kNoRun;
  try {
    return ToMillis(EncodeDate(year, month, day));
  } catch (const Exception&) {
    return LastRunStore::kNoRun;
  }
}

}  // namespace

void LastRunStore::IndexLine(size_t line) {
  const std::string& text = lines_[line];
  // The last '=' splits the line: a=b=2024-03-05 has the key a=b.
  const size_t eq = text.rfind('=');
  if (eq == std::string::npos) return;
  // A text empty after the '=' keeps these values: readable, with no run.
  Run run{line, true, kNoRun};
  if (eq + 1 < text.size()) {
    TDateTime value;
    run.readable = TryStrToDateTime(text.substr(eq + 1), value);
    run.moment = run.readable ? ToMillis(value) : StoredDay(std::string_view(text).substr(eq + 1));
  }
  index_.insert_or_assign(LowerCase(std::string_view(text).substr(0, eq)), run);
}

// Lines and index change first because the file is written from them; a failed write undoes both
// before raising.
void LastRunStore::Record(const std::string& cmd, TDateTime moment, const std::string& path) {
  generation_.Renew();
  const std::string key = LowerCase(cmd);
  std::string line = cmd + "=" + DateTimeToStr(moment);
  auto it = index_.find(key);
  const bool appended = it == index_.end();
  std::string oldLine;
  Run oldRun{};
  if (appended) {
    lines_.push_back(std::move(line));
    it = index_.emplace(key, Run{lines_.size() - 1, true, 0}).first;
  } else {
    oldRun = it->second;
    oldLine = std::move(lines_[oldRun.line]);
    lines_[oldRun.line] = std::move(line);
  }
  // The moment is kept as it was meant, even where the text shows it less exactly.
  Run& run = it->second;
  run.readable = true;
  run.moment = ToMillis(moment);

  if (platform::ReplaceWholeFile(path, Text(), kLastRunFileMode)) return;
  // The appended line is still the last one, so removing it shifts no line number held in the
  // index.
  if (appended) {
    lines_.pop_back();
    index_.erase(it);
  } else {
    lines_[oldRun.line] = std::move(oldLine);
    run = oldRun;
  }
  throw EFCreateError(path);
}

std::string LastRunStore::Text() const {
  return JoinLines(lines_);
}
