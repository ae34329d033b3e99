// Locale time formats read for their choices, and the long time format composed from them.
#include "rtl/TimeFormat.h"

#include <vector>

namespace {

// A locale time format as a row of fields and the literal text between them.
struct Item {
  enum Kind { kHour, kMinute, kSecond, kDesignator, kLiteral } kind;
  bool twelveHour = false;  // kHour
  bool leadingZero = true;  // kHour
  std::string text;         // kLiteral
};

using Items = std::vector<Item>;

void AddLiteral(Items& items, std::string_view text) {
  if (text.empty()) return;
  if (!items.empty() && items.back().kind == Item::kLiteral)
    items.back().text += text;
  else
    items.push_back({Item::kLiteral, false, true, std::string(text)});
}

void AddHour(Items& items, bool twelveHour, bool leadingZero) {
  items.push_back({Item::kHour, twelveHour, leadingZero, {}});
}

void AddField(Items& items, Item::Kind kind) {
  items.push_back({kind, false, true, {}});
}

void ParseStrftime(std::string_view format, std::string_view twelveHourFormat, Items& items) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      AddLiteral(items, format.substr(i, 1));
      continue;
    }
    // Flags, a width and the E and O modifiers stand between '%' and the conversion.
    char pad = 0;
    while (i + 1 < format.size() &&
           std::string_view("-_0^#").find(format[i + 1]) != std::string_view::npos)
      pad = format[++i];
    while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') ++i;
    while (i + 1 < format.size() && (format[i + 1] == 'E' || format[i + 1] == 'O')) ++i;
    if (i + 1 >= format.size()) break;
    const char conversion = format[++i];
    const bool unpadded = pad == '-' || pad == '_';
    switch (conversion) {
      case 'H':
        AddHour(items, false, !unpadded);
        break;
      case 'I':
        AddHour(items, true, !unpadded);
        break;
      case 'k':
        AddHour(items, false, pad == '0');
        break;
      case 'l':
        AddHour(items, true, pad == '0');
        break;
      case 'M':
        AddField(items, Item::kMinute);
        break;
      case 'S':
        AddField(items, Item::kSecond);
        break;
      case 'p':
      case 'P':
        AddField(items, Item::kDesignator);
        break;
      case 'T':
      case 'X':
        ParseStrftime("%H:%M:%S", {}, items);
        break;
      case 'R':
        ParseStrftime("%H:%M", {}, items);
        break;
      case 'r':
        // The locale's 12-hour format; one that refers to itself means the usual one.
        ParseStrftime(
            twelveHourFormat.empty() || twelveHourFormat.find("%r") != std::string_view::npos
                ? std::string_view("%I:%M:%S %p")
                : twelveHourFormat,
            {}, items);
        break;
      case 'n':
        AddLiteral(items, "\n");
        break;
      case 't':
        AddLiteral(items, "\t");
        break;
      case '%':
        AddLiteral(items, "%");
        break;
      default:  // the date, the time zone and the like: not part of a written time
        break;
    }
  }
}

void ParsePicture(std::string_view picture, Items& items) {
  for (size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted text, in which '' stands for one quote.
      std::string text;
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != '\'') {
          text += picture[i];
        } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
          text += '\'';
          ++i;
        } else {
          break;
        }
      }
      AddLiteral(items, text);
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case 'h':
        AddHour(items, true, run >= 2);
        break;
      case 'H':
        AddHour(items, false, run >= 2);
        break;
      case 'm':
        AddField(items, Item::kMinute);
        break;
      case 's':
        AddField(items, Item::kSecond);
        break;
      case 't':
        AddField(items, Item::kDesignator);
        break;
      default:
        AddLiteral(items, picture.substr(i, run));
        break;
    }
    i += run - 1;
  }
}

// A separator that cannot be mistaken for a digit, a blank, a letter or part of a
// multi-byte character.
bool UsableSeparator(std::string_view text) {
  if (text.size() != 1) return false;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  return c > ' ' && c < 0x7f && !(c >= '0' && c <= '9') &&
         !((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The choices of the parsed format. The separator is the text between the hours and the
// minutes when that is one usable character, else `fallback` when usable, else ':'.
TimeFormatChoices Choose(const Items& items, std::string_view fallback) {
  TimeFormatChoices choices;
  size_t hour = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Item::kHour) {
      hour = i;
      break;
    }
  }
  if (hour == items.size()) return choices;
  choices.twelveHour = items[hour].twelveHour;
  choices.leadingZero = items[hour].leadingZero;
  for (size_t i = 0; i < hour; ++i)
    if (items[i].kind == Item::kDesignator) choices.designatorFirst = true;
  if (hour + 2 < items.size() && items[hour + 1].kind == Item::kLiteral &&
      items[hour + 2].kind == Item::kMinute && UsableSeparator(items[hour + 1].text))
    choices.separator = items[hour + 1].text[0];
  else if (UsableSeparator(fallback))
    choices.separator = fallback[0];
  return choices;
}

}  // namespace

TimeFormatChoices ChoicesOfStrftimeFormat(std::string_view format,
                                          std::string_view twelveHourFormat) {
  Items items;
  ParseStrftime(format, twelveHourFormat, items);
  return Choose(items, {});
}

TimeFormatChoices ChoicesOfTimePicture(std::string_view picture, std::string_view separator) {
  Items items;
  ParsePicture(picture, items);
  return Choose(items, separator);
}

std::string LongTimeFormatOf(const TimeFormatChoices& choices) {
  const std::string time = (choices.leadingZero ? "hh" : "h") + std::string(":nn:ss");
  if (!choices.twelveHour) return time;
  return choices.designatorFirst ? "AMPM " + time : time + " AMPM";
}
