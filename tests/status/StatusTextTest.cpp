// How the status outputs show texts: the table and the JSON document escape the same
// characters by one rule.
#include <gtest/gtest.h>

#include "status/Status.h"
#include "support/JsonReader.h"
#include "support/TestUtil.h"

namespace {

// A report with one problem that holds `text`, between angle brackets so that the text can
// be found in the output whatever it holds.
StatusReport ReportShowing(const std::string& text) {
  StatusReport report;
  report.programDir = NativePath("C:\\Orvane\\");
  report.jobsDir = report.programDir + "Backup Jobs" + NativePath("\\");
  report.now = ToMillis(EncodeDate(2003, 1, 27));
  report.problems.push_back("<" + text + ">");
  return report;
}

TEST(StatusTextTest, TheTableAndTheJsonEscapeTheSameCharacters) {
#ifdef _WIN32
  GTEST_SKIP() << "problem texts are in the ANSI code page here";
#endif
  ScopedSettings settings;
  struct Case {
    const char* what;
    std::string text;
    std::string table;  // as the table shows it
    std::string json;   // the JSON string's value, its escapes decoded
  };
  const Case cases[] = {
      {"ASCII", "Mon Fri", "Mon Fri", "Mon Fri"},
      {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three-byte", "\xE6\xAF\x8E\xE6\x97\xA5", "\xE6\xAF\x8E\xE6\x97\xA5",
       "\xE6\xAF\x8E\xE6\x97\xA5"},
      {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"no-break space", "a\xC2\xA0z", "a\xC2\xA0z", "a\xC2\xA0z"},
      {"overlong slash", "\xC0\xAF", "\\xc0\\xaf", "\\xc0\\xaf"},
      {"overlong three-byte", "\xE0\x80\x80", "\\xe0\\x80\\x80", "\\xe0\\x80\\x80"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "\\xf0\\x8f\\xbf\\xbf", "\\xf0\\x8f\\xbf\\xbf"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
      {"truncated at the end", "a\xE6\x97", "a\\xe6\\x97", "a\\xe6\\x97"},
      {"truncated before ASCII", "\xE6\x97z", "\\xe6\\x97z", "\\xe6\\x97z"},
      {"stray continuation byte", "\x80z", "\\x80z", "\\x80z"},
      {"Latin-1 byte", "caf\xE9", "caf\\xe9", "caf\\xe9"},
      {"escape sequence", "\x1B[2J", "\\x1b[2J", "\x1B[2J"},
      {"line break and tab", "a\nb\tc", "a\\x0ab\\x09c", "a\nb\tc"},
      {"DEL", "a\x7F", "a\\x7f", "a\x7F"},
      {"C1 control", "\xC2\x9B" "31m", "\\xc2\\x9b31m", "\xC2\x9B" "31m"},
      {"right-to-left override", "a\xE2\x80\xAEz", "a\\u{202E}z", "a\xE2\x80\xAEz"},
      {"isolate", "\xE2\x81\xA6x\xE2\x81\xA9", "\\u{2066}x\\u{2069}",
       "\xE2\x81\xA6x\xE2\x81\xA9"},
      {"quote and backslash", "\"C:\\x\"", "\"C:\\x\"", "\"C:\\x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StatusReport report = ReportShowing(c.text);

    const std::string table = StatusTable(report);
    EXPECT_NE(table.find("<" + c.table + ">"), std::string::npos) << table;

    const std::string json = StatusJson(report);
    JsonValue document;
    std::string error;
    ASSERT_TRUE(JsonValue::Read(json, document, error)) << error << "\n" << json;
    EXPECT_EQ(document["problems"][0].Text(), "<" + c.json + ">");

    // Neither output carries a character it would escape.
    for (const std::string* output : {&table, &json}) {
      for (const char* raw : {"\x1B", "\x7F", "\xC2\x9B", "\xE2\x80\xAE", "\xED\xA0", "\xC0"})
        EXPECT_EQ(output->find(raw), std::string::npos) << *output;
    }
  }
}

}  // namespace
