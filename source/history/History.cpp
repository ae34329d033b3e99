// The run history's line format: moments, event names, fields and their escapes.
#include "history/History.h"

#include <charconv>
#include <cstdio>

#include "platform/Console.h"
#include "platform/Files.h"
#include "rtl/DisplayText.h"

namespace {

// ---- Moments -------------------------------------------------------------------------------

// The day count since 1899-12-30 of 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;

// Civil dates from and to days since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  // The shift moves day 0 to 1 March of year 0, so a leap day is the last day of its year and
  // needs no case of its own. Traced for 1970-01-01: days 719468, era 4, dayOfEra 135080,
  // yearOfEra 369, dayOfYear 306, shiftedMonth 10, which gives day 1, month 1 and year 369 + 1600
  // + 1 = 1970.
  days += 719468;
  // Integer division truncates toward zero, so a negative day is first lowered by 146096 to round
  // down; dayOfEra then stays within 0 to 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // The leap days are taken out before dividing by 365. The last term matters only on the final
  // day of an era: 146096 gives 145999 / 365 = 399, where it would otherwise give 400.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0; any five in a row from there hold 153 days, which the formula
  // spreads as 31, 30, 31, 30, 31.
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February close the shifted year, so they belong to the next calendar year.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

int64_t DaysFromCivil(int year, int month, int day) {
  // The inverse of CivilFromDays, with the same March-based year: January 1970 counts as month 10
  // of 1969, and 1970-01-01 comes out as 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table unchecked, so callers must pass 1 to 12.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `width` decimal digits at text[at].
bool Digits(std::string_view text, size_t at, size_t width, int& value) {
  if (at + width > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + width; ++i) {
    // Signs and blanks are refused too. After a failure the value may hold the digits read so far,
    // so callers must not use it.
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// ---- Text fields ---------------------------------------------------------------------------

// A text as a field holds it: shown as a report shows it, with every '\' doubled so that
// the escapes read back. '\' never occurs inside a multi-byte UTF-8 sequence, so the text
// between two of them is shown on its own.
std::string FieldText(std::string_view systemText) {
  // The conversion has to come before the search: in some double-byte code pages the byte of '\'
  // can be the second half of a character.
  const std::string utf8 = platform::SystemTextToUtf8(systemText);
  std::string field;
  std::string_view rest = utf8;
  for (;;) {
    const size_t slash = rest.find('\\');
    field += DisplayText(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    // Added after DisplayText has run, so a backslash of the text stays distinct from one that
    // starts an escape: a\x41 is stored as a\\x41 and does not read back as aA.
    field += "\\\\";
    rest.remove_prefix(slash + 1);
  }
  return field;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text a field holds, its escapes undone; false on an escape that FieldText never
// writes.
bool ReadFieldText(std::string_view field, std::string& systemText) {
  // Bytes are gathered as UTF-8 and converted once at the end, because several \x escapes may
  // together form one character. On failure systemText keeps its former value.
  std::string utf8;
  for (size_t i = 0; i < field.size();) {
    if (field[i] != '\\') {
      utf8 += field[i++];
      continue;
    }
    if (i + 1 >= field.size()) return false;
    const char kind = field[i + 1];
    if (kind == '\\') {
      utf8 += '\\';
      i += 2;
    } else if (kind == 'x') {
      if (i + 4 > field.size()) return false;
      const int high = HexValue(field[i + 2]), low = HexValue(field[i + 3]);
      if (high < 0 || low < 0) return false;
      // One raw byte, not a code point: \x1b gives 1 << 4 | 11 = 27.
      utf8 += static_cast<char>(high << 4 | low);
      i += 4;
    } else if (kind == 'u' && i + 2 < field.size() && field[i + 2] == '{') {
      char32_t code = 0;
      size_t at = i + 3, digits = 0;
      for (; at < field.size() && field[at] != '}'; ++at, ++digits) {
        const int value = HexValue(field[at]);
        // A seventh digit is refused, which keeps the code within 24 bits, so the shift cannot
        // lose digits before the range test below.
        if (value < 0 || digits == 6) return false;
        code = code << 4 | static_cast<char32_t>(value);
      }
      // Refuses a missing closing brace, empty braces, values past the last Unicode code point,
      // and surrogates, which have no valid UTF-8 form.
      if (at >= field.size() || digits == 0 || code > 0x10FFFF ||
          (code >= 0xD800 && code <= 0xDFFF))
        return false;
      AppendUtf8(utf8, code);
      i = at + 1;
    } else {
      return false;
    }
  }
  systemText = platform::Utf8ToSystemText(utf8);
  return true;
}

bool ReadNumber(std::string_view field, int64_t& value) {
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, value);
  // The whole field must be the number: from_chars takes a leading minus but no plus or blank,
  // stops at the first other character, and reports a value too large for 64 bits as an error.
  return !field.empty() && result.ec == std::errc() && result.ptr == end;
}

// ---- Events --------------------------------------------------------------------------------

// The fields that follow an event's name, in their order.
enum class Field { kScheduled, kJobFile, kCommandLine, kPid, kCode, kText };

struct EventLayout {
  HistoryEvent event;
  std::string_view name;
  std::vector<Field> fields;
  bool old = false;  // a layout that earlier lines have and that is read, never written
};

const std::vector<EventLayout>& Layouts() {
  using enum Field;
  // FormatHistoryLine and ParseHistoryLine both work from this table, so changing a name or the
  // order of fields also changes which existing lines can be read. Two layouts may share a name
  // only if their field counts differ.
  static const std::vector<EventLayout> layouts = {
      {HistoryEvent::kSchedulerStarted, "scheduler-started", {kPid}},
      {HistoryEvent::kSchedulerEnded, "scheduler-ended", {}},
      {HistoryEvent::kAlive, "alive", {}},
      {HistoryEvent::kJobStarted, "job-started", {kScheduled, kJobFile, kCommandLine, kPid}},
      {HistoryEvent::kJobMadeUp, "job-made-up", {kScheduled, kJobFile, kCommandLine, kPid}},
      {HistoryEvent::kJobStartFailed,
       "job-start-failed",
       {kScheduled, kJobFile, kCommandLine, kText}},
      {HistoryEvent::kJobExited, "job-exited", {kScheduled, kJobFile, kPid, kCode}},
      {HistoryEvent::kJobSignalled, "job-signalled", {kScheduled, kJobFile, kPid, kCode}},
      {HistoryEvent::kJobRunning, "job-running", {kScheduled, kJobFile, kPid}},
      {HistoryEvent::kJobsRead, "jobs-read", {}},
      {HistoryEvent::kReport, "report", {kJobFile, kText}},
      {HistoryEvent::kReport, "report", {kText}, true},
  };
  return layouts;
}

const EventLayout& LayoutOf(HistoryEvent event) {
  for (const EventLayout& layout : Layouts())
    if (layout.event == event && !layout.old) return layout;
  return Layouts().back();
}

// A line's check: FNV-1a (32 bits) of the bytes before it, as eight lower-case hex digits.
uint32_t LineHash(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    // Without the cast a byte above 127 could be sign-extended and alter the upper 24 bits of the
    // hash as well. The multiplication relies on unsigned wrap-around.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string CheckField(std::string_view bytes) {
  // Eight digits and the terminating zero. The zero padding keeps the length fixed, which
  // CheckedPart counts on.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(LineHash(bytes)));
  return text;
}

// The line without its check when it ends in the right one; empty when it does not.
std::string_view CheckedPart(std::string_view line) {
  const size_t tab = line.rfind('\t');
  // The check is the last field: its tab and eight digits make exactly 9 characters.
  if (tab == std::string_view::npos || line.size() - tab != 9) return {};
  const std::string_view before = line.substr(0, tab);
  return line.substr(tab + 1) == CheckField(before) ? before : std::string_view();
}

// The history files' contents, split into lines; a last line without its end is left out.
// Lines without a check are those of an earlier scheduler: they are read until the first
// line with one, after which a line without one can only be a line cut short.
void ReadHistoryFile(const std::string& path, std::vector<HistoryEntry>& entries,
                     bool& checkedSeen) {
  platform::OwnFileOptions options;
  options.readWhileWritten = true;  // the scheduler may append and rotate meanwhile
  platform::OwnFile file(path, options);
  std::string content;
  if (!file.ReadAll(content)) return;
  HistoryEntry entry;
  for (size_t start = 0;;) {
    const size_t end = content.find('\n', start);
    if (end == std::string::npos) break;
    const std::string_view line = std::string_view(content).substr(start, end - start);
    bool unchecked = false;
    // Passing null once a checked line has been seen makes the check mandatory from there on. A
    // line that does not parse is skipped and reading goes on with the next.
    if (ParseHistoryLine(line, entry, checkedSeen ? nullptr : &unchecked)) {
      checkedSeen = checkedSeen || !unchecked;
      entries.push_back(std::move(entry));
    }
    start = end + 1;
  }
}

}  // namespace

std::string_view HistoryEventName(HistoryEvent event) {
  return LayoutOf(event).name;
}

std::string FormatHistoryMoment(Millis at, int utcOffsetMinutes) {
  // Rounds down for moments before day 0, so that inDay is never negative: at = -1 gives day -1
  // and the last millisecond of that day, 23:59:59.999.
  const int64_t day = at >= 0 ? at / kDayMillis : -((-at + kDayMillis - 1) / kDayMillis);
  const int64_t inDay = at - day * kDayMillis;
  int year, month, dayOfMonth;
  CivilFromDays(day - kUnixEpochDay, year, month, dayOfMonth);
  const int64_t seconds = inDay / 1000, millis = inDay % 1000;
  // The sign is written separately, so hours and minutes come from the absolute value: -90 becomes
  // "-01:30". The offset is only written beside the time; it does not shift it.
  const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  char text[48];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, dayOfMonth,
                        static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60));
  // Whole seconds carry no fraction, so a moment has 25 or 29 characters with a four-digit year;
  // ParseHistoryMoment accepts both.
  if (millis != 0) n += std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  std::snprintf(text + n, sizeof text - n, "%c%02d:%02d", utcOffsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

bool ParseHistoryMoment(std::string_view text, Millis& at, int& utcOffsetMinutes) {
  int year, month, day, hour, minute, second, millis = 0;
  // 19 characters of date and time plus 6 of offset make 25, the shortest form; testing that first
  // keeps the fixed positions below inside the text.
  if (text.size() < 25 || !Digits(text, 0, 4, year) || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' ||
      !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute) ||
      text[16] != ':' || !Digits(text, 17, 2, second))
    return false;
  size_t at19 = 19;
  if (text[at19] == '.') {
    if (!Digits(text, 20, 3, millis)) return false;
    at19 = 23;
  }
  int offsetHours, offsetMinutes;
  // The exact length is tested before the offset's characters are touched, and it also refuses
  // anything trailing.
  if (text.size() != at19 + 6 || (text[at19] != '+' && text[at19] != '-') ||
      !Digits(text, at19 + 1, 2, offsetHours) || text[at19 + 3] != ':' ||
      !Digits(text, at19 + 4, 2, offsetMinutes))
    return false;
  // The month is tested before DaysInMonth uses it as an index. The results are set only after
  // this, so a refused text leaves them unchanged.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59 || offsetHours > 23 || offsetMinutes > 59)
    return false;
  // The time is kept as written, without subtracting the offset: 1970-01-01T01:00:00 gives 25569
  // days plus 3600000 ms whatever offset follows.
  at = (DaysFromCivil(year, month, day) + kUnixEpochDay) * kDayMillis +
       ((hour * 60 + minute) * 60 + second) * Millis{1000} + millis;
  utcOffsetMinutes = (offsetHours * 60 + offsetMinutes) * (text[at19] == '-' ? -1 : 1);
  return true;
}

std::string FormatHistoryLine(const HistoryEntry& entry) {
  const EventLayout& layout = LayoutOf(entry.event);
  std::string line = FormatHistoryMoment(entry.at, entry.utcOffsetMinutes);
  line += '\t';
  line += layout.name;
  for (Field field : layout.fields) {
    line += '\t';
    switch (field) {
      case Field::kScheduled:
        line += FormatHistoryMoment(entry.scheduled, entry.utcOffsetMinutes);
        break;
      case Field::kJobFile:
        line += FieldText(entry.jobFile);
        break;
      case Field::kCommandLine:
        line += FieldText(entry.commandLine);
        break;
      case Field::kPid:
        line += std::to_string(entry.pid);
        break;
      case Field::kCode:
        line += std::to_string(entry.code);
        break;
      case Field::kText:
        line += FieldText(entry.text);
        break;
    }
  }
  // CheckField runs before the line grows, so the hash covers everything up to, but not including,
  // the tab in front of the check.
  line += '\t' + CheckField(line) + '\n';
  return line;
}

bool ParseHistoryLine(std::string_view line, HistoryEntry& entry, bool* unchecked) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // A caller that passes null for unchecked accepts only lines with a right check; otherwise a
  // line with a missing or wrong one is still parsed, and the flag tells which case it was.
  const std::string_view checked = CheckedPart(line);
  if (!checked.empty())
    line = checked;
  else if (!unchecked)
    return false;
  if (unchecked) *unchecked = checked.empty();
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // Two tabs in a row give an empty field, so an empty text still counts and the field total
    // matches its layout.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() < 2) return false;
  const EventLayout* layout = nullptr;
  // The 2 stands for the moment and the name. A "report" line with three fields therefore takes
  // the old layout, and one with four takes the current one.
  for (const EventLayout& candidate : Layouts())
    if (candidate.name == fields[1] && fields.size() == candidate.fields.size() + 2)
      layout = &candidate;
  if (!layout) return false;

  // Filled apart from the caller's entry, which stays untouched when a later field is refused.
  HistoryEntry read;
  read.event = layout->event;
  if (!ParseHistoryMoment(fields[0], read.at, read.utcOffsetMinutes)) return false;
  for (size_t i = 0; i < layout->fields.size(); ++i) {
    const std::string_view field = fields[i + 2];
    int64_t number = 0;
    int ignoredOffset;
    switch (layout->fields[i]) {
      case Field::kScheduled:
        // The line's first moment already supplied the offset, and FormatHistoryLine writes the
        // same one here, so this copy is dropped.
        if (!ParseHistoryMoment(field, read.scheduled, ignoredOffset)) return false;
        break;
      case Field::kJobFile:
        if (!ReadFieldText(field, read.jobFile)) return false;
        break;
      case Field::kCommandLine:
        if (!ReadFieldText(field, read.commandLine)) return false;
        break;
      case Field::kPid:
        if (!ReadNumber(field, read.pid) || read.pid < 0) return false;
        break;
      case Field::kCode:
        // The range is tested on the 64-bit number, before the cast to int could change its value.
        if (!ReadNumber(field, number) || number < INT32_MIN || number > INT32_MAX) return false;
        read.code = static_cast<int>(number);
        break;
      case Field::kText:
        if (!ReadFieldText(field, read.text)) return false;
        break;
    }
  }
  entry = std::move(read);
  return true;
}

std::vector<HistoryEntry> ReadHistory(const std::string& programDir) {
  std::vector<HistoryEntry> entries;
  bool checkedSeen = false;
  // The old file must come first: entries are appended in reading order, and a checked line found
  // there makes lines without a check in the current file unacceptable. A file that cannot be read
  // adds nothing.
  ReadHistoryFile(programDir + kOldHistoryFileName, entries, checkedSeen);
  ReadHistoryFile(programDir + kHistoryFileName, entries, checkedSeen);
  return entries;
}
