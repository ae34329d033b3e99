// Day masks in words: the days a mask selects and the days it has no position for.
#include <vector>

#include "status/Status.h"

namespace {

constexpr char kDash[] = "\u2013";  // an en dash joins the ends of a run of days

// Days 1 to 7 (Monday to Sunday) of a weekday mask, or 1 to 31 of a day-of-month mask.
size_t DaysOfMask(const std::string& days) {
  return days.size() < kMonthMaskLength ? 7 : 31;
}

// A set of days (index 0 unused) in words: runs of three or more as "first–last".
std::string SetInWords(const std::vector<bool>& set, bool monthDays) {
  const size_t n = set.size() - 1;
  size_t count = 0;
  for (size_t d = 1; d <= n; ++d) count += set[d];
  if (count == n) return "every day";
  if (count == 0) return "no day";

  auto name = [&](size_t d) {
    // A weekday mask counts from Monday, day 2 of the week.
    return monthDays ? std::to_string(d) : std::string(WeekdayName(static_cast<int>(d % 7 + 1)));
  };
  const char* separator = monthDays ? ", " : " ";
  std::string words;
  for (size_t d = 1; d <= n;) {
    if (!set[d]) {
      ++d;
      continue;
    }
    size_t last = d;
    while (last + 1 <= n && set[last + 1]) ++last;
    if (!words.empty()) words += separator;
    if (last - d >= 2) {
      words += name(d) + kDash + name(last);
    } else {
      words += name(d);
      if (last > d) words += separator + name(last);
    }
    d = last + 1;
  }
  if (monthDays) words = (count == 1 ? "day " : "days ") + words + " of the month";
  return words;
}

}  // namespace

const char* WeekdayName(int dayOfWeek) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return kNames[dayOfWeek - 1];
}

std::string DaysInWords(const std::string& days) {
  const size_t n = DaysOfMask(days);
  std::vector<bool> set(n + 1, false);
  for (size_t d = 1; d <= n && d <= days.size(); ++d) set[d] = days[d - 1] == '1';
  return SetInWords(set, n == 31);
}

std::string MissingDays(const std::string& days) {
  const size_t n = DaysOfMask(days);
  if (days.size() >= n) return std::string();
  std::vector<bool> set(n + 1, false);
  for (size_t d = days.size() + 1; d <= n; ++d) set[d] = true;
  return SetInWords(set, n == 31);
}
