// How the status outputs show texts: the table and the JSON document escape the same
// characters by one rule, and the table's columns line up whatever the texts hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "rtl/DisplayWidth.h"
#include "status/Status.h"
#include "support/JsonReader.h"
#include "support/TestUtil.h"

namespace {

// A report with one problem that holds `text` as words of the status command's own, UTF-8
// on every system, between angle brackets so that the text can be found in the output
// whatever it holds.
StatusReport ReportShowing(const std::string& text) {
  StatusReport report;
  report.programDir = NativePath("C:\\Orvane\\");
  report.jobsDir = report.programDir + "Backup Jobs" + NativePath("\\");
  // A fixed moment, midnight at the start of 2003-01-27, keeps the outputs independent of the day
  // on which the tests run.
  report.now = ToMillis(EncodeDate(2003, 1, 27));
  // The text goes into the second part of the entry. ReportOfLongTexts does the same with its wide
  // characters, while its plain ASCII problems go in as bare strings.
  report.problems.push_back({"", "<" + text + ">"});
  return report;
}

// The two outputs escape alike but differ once decoded. A valid character such as ESC or U+202E
// comes back from the JSON as itself, whereas a byte that is not valid UTF-8 cannot be held by a
// JSON string and stays there as the visible text \xNN, just as in the table.
TEST(StatusTextTest, TheTableAndTheJsonEscapeTheSameCharacters) {
  ScopedSettings settings;
  struct Case {
    const char* what;
    std::string text;
    std::string table;  // as the table shows it
    std::string json;   // the JSON string's value, its escapes decoded
  };
  // The malformed cases sit right at the limits of UTF-8: F4 8F BF BF is U+10FFFF and passes, F4
  // 90 80 80 would be U+110000 and is escaped byte by byte. C0 AF would spell a slash that needs
  // only one byte. The C1 literal is split in two because the digits of 31m would otherwise be
  // read as part of the hex escape.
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
    // With the brackets in the search, a stray byte before or after the escaped text makes the
    // case fail too.
    EXPECT_NE(table.find("<" + c.table + ">"), std::string::npos) << table;

    const std::string json = StatusJson(report);
    JsonValue document;
    std::string error;
    // The document is read on the next line, so a JSON text that does not parse ends the test and
    // prints both the error and the text.
    ASSERT_TRUE(JsonValue::Read(json, document, error)) << error << "\n" << json;
    EXPECT_EQ(document["problems"][0].Text(), "<" + c.json + ">");

    // Neither output carries a character it would escape.
    for (const std::string* output : {&table, &json}) {
      // The search covers the whole output, not just the problem. The line break is not in this
      // list, since the table ends its own rows with it.
      for (const char* raw : {"\x1B", "\x7F", "\xC2\x9B", "\xE2\x80\xAE", "\xED\xA0", "\xC0"})
        EXPECT_EQ(output->find(raw), std::string::npos) << *output;
    }
  }
}

TEST(StatusTextTest, ColumnsLineUpByTheWidthATerminalGives) {
#ifdef _WIN32
  // The names below are UTF-8 bytes, and their widths hold only where file names are read as
  // UTF-8. The skip also returns, so nothing after it runs.
  GTEST_SKIP() << "job file names are in the ANSI code page here";
#endif
  ScopedSettings settings;
  StatusReport report = ReportShowing("");
  // ReportShowing adds its bracketed problem even for an empty text; clearing it leaves a table of
  // jobs alone.
  report.problems.clear();
  // Two wide characters, a combining accent after each e, and plain ASCII.
  for (const char* name : {"\xE6\xAF\x8E\xE6\x97\xA5.ovj", "e\xCC\x81te\xCC\x81.ovj", "a.ovj"}) {
    JobStatus& job = report.jobs.emplace_back();
    job.name = name;
    job.file.read = true;
    job.never = "it is not scheduled (do_schedule is not 1)";
  }
  const std::string table = StatusTable(report);
  // The widest name takes 8 columns, two wide characters at 2 each plus the 4 of ".ovj", and two
  // blanks follow, so SCHEDULED starts after 10 columns. The accented name is 11 bytes but 7
  // columns and gets three blanks; a.ovj gets five. Padding by bytes or by characters would shift
  // these rows.
  for (const char* row : {"\nJOB       SCHEDULED  DAYS", "\n\xE6\xAF\x8E\xE6\x97\xA5.ovj  no         ",
                          "\ne\xCC\x81te\xCC\x81.ovj   no         ", "\na.ovj     no         "}) {
    // Each expected row begins with a line break to tie it to the start of a line; the trace
    // leaves that break out.
    SCOPED_TRACE(row + 1);
    EXPECT_NE(table.find(row), std::string::npos) << table;
  }
}

TEST(StatusTextTest, LinesWrapAtBlanksToTheWidth) {
  struct Case {
    const char* what;
    std::string text;
    // The limit in terminal columns, neither bytes nor characters.
    size_t width;
    std::vector<std::string> lines;
  };
  const std::string wide = "\xE6\xAF\x8E";   // two columns
  const std::string accented = "e\xCC\x81";  // two characters in one column
  // A break swallows the blanks around it, but blanks at the start of the text or inside a line
  // stay. A word wider than the line starts on a line of its own and is cut to the width: at 5,
  // cdefghijkl becomes cdefg and hijkl. Three wide characters need 6 columns, so at 5 only two fit
  // and one column is left unused.
  const Case cases[] = {
      {"fits", "two words", 10, {"two words"}},
      {"fits exactly, blanks kept", "ab    cd", 8, {"ab    cd"}},
      {"breaks at blanks", "aaaa bbbb cccc dd", 9, {"aaaa bbbb", "cccc dd"}},
      {"the blanks at a break are left out", "aaaa   bbbb", 6, {"aaaa", "bbbb"}},
      {"leading blanks stay", "  ab cd", 5, {"  ab", "cd"}},
      {"a word wider than the line", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"a long word after a short one", "ab cdefghijkl xy", 5, {"ab", "cdefg", "hijkl", "xy"}},
      {"wide characters count two", wide + wide + " " + wide + wide, 6, {wide + wide, wide + wide}},
      {"a wide character is not cut", wide + wide + wide, 5, {wide + wide, wide}},
      {"an accent stays with its letter", accented + accented + accented, 2,
       {accented + accented, accented}},
      {"no terminal: never wrapped", "aaaa bbbb cccc", kUnlimitedWidth, {"aaaa bbbb cccc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WrapText(c.text, c.width), c.lines);
  }
}

// A report with jobs whose texts outgrow a line: a long command, a long problem, a path
// longer than a line, words of wide characters, and a job name too long for its column.
StatusReport ReportOfLongTexts(std::vector<std::pair<std::string, std::string>>& details) {
  StatusReport report = ReportShowing("");
  // The assignment replaces the bracketed problem that ReportShowing put in.
  report.problems = {"The autostart value names /home/anna/Orvane/ovsched, which another user "
                     "could replace (the folder /home/anna is writable by the group staff)"};
  const std::string command =
      "tar -czf \"/home/anna/Backups/My Documents.tgz\" /home/anna/Documents /home/anna/Music "
      "/home/anna/Pictures";
  const std::string problem = "Cannot start the command line " + command +
                              " of the job /home/anna/Orvane/Backup Jobs/documents.ovj: No "
                              "such file or directory";
  // This path has 11 + 90 + 10 = 111 columns and no blank, so a line of 80 can hold it only by
  // cutting it within the word.
  const std::string path = "/home/anna/" + std::string(90, 'x') + "/backup.sh";
  std::string wide;
  // Thirty words of 4 columns with 29 blanks between them make 149 columns, though the text is 209
  // bytes long.
  for (int i = 0; i < 30; ++i) wide += (i ? " " : "") + std::string("\xE6\xAF\x8E\xE6\x97\xA5");
  for (const char* name :
       {"documents.ovj", "a-job-whose-name-is-much-too-long-for-the-column-of-job-names.ovj"}) {
    JobStatus& job = report.jobs.emplace_back();
    job.name = name;
    job.file.read = true;
    job.file.scheduled = true;
    job.file.job.days = "11111";
    job.daysInWords = "Mon\u2013Fri";
    job.file.job.time = "18:30";
    job.file.job.cmd = command;
    job.never = "its command cannot be started";
    job.problems.push_back(problem);
    job.problems.push_back(path);
    job.problems.push_back({"", wide});
  }
  // Each label is paired with the text expected behind it. Both jobs carry the same texts, so the
  // caller should find every pair once per job.
  details = {{"command", command}, {"problem", problem}, {"problem", path}, {"problem", wide}};
  return report;
}

TEST(StatusTextTest, TheTableFitsATerminalOfEightyColumns) {
  ScopedSettings settings;
  std::vector<std::pair<std::string, std::string>> details;
  const StatusReport report = ReportOfLongTexts(details);

  const std::string table = StatusTable(report, 80);
  std::vector<std::string> lines;
  for (size_t at = 0; at < table.size();) {
    const size_t end = table.find('\n', at);
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  // The width is measured in columns, because the lines of wide characters hold more bytes than
  // columns. The limit itself may be reached: the first line of the folder's problem is 14 columns
  // of label and 66 of text, exactly 80.
  for (const std::string& line : lines) EXPECT_LE(DisplayWidth(line), 80u) << line << "\n" << table;

  // A wrapped text goes on under its first line; put together again, it is the whole text,
  // broken only at blanks unless a word is wider than a line.
  for (const auto& [label, text] : details) {
    SCOPED_TRACE(label + " " + text.substr(0, 20));
    // Two blanks and the label padded to 9 make 11 columns, the same 11 blanks that open a
    // continuation line. If the table's indent changes, this prefix and the two numbers in the
    // loop below must change with it.
    const std::string start = "  " + label + std::string(9 - label.size(), ' ');
    size_t found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with(start)) continue;
      std::vector<std::string> parts = {lines[i].substr(start.size())};
      // The inner loop moves the outer index along, so continuation lines are used up with the
      // line they belong to.
      while (i + 1 < lines.size() && lines[i + 1].starts_with(std::string(11, ' ')))
        parts.push_back(lines[++i].substr(11));
      // A break at a blank drops that blank, so the parts are joined with one again. The path was
      // cut inside its only word and must be joined with nothing between.
      const bool oneWord = text.find(' ') == std::string::npos;
      std::string whole;
      for (const std::string& part : parts) whole += (whole.empty() || oneWord ? "" : " ") + part;
      if (whole == text) ++found;
      // Every block under this label has to wrap, also those holding another text of the same
      // label; otherwise the test would pass without any wrapping to check.
      EXPECT_GT(parts.size(), 1u) << table;
    }
    EXPECT_EQ(found, report.jobs.size()) << table;
  }
  // The folder's problem goes on under its label too.
  EXPECT_NE(table.find("\n  problem     The autostart value names /home/anna/Orvane/ovsched,"
                       " which another\n              user could replace"),
            std::string::npos)
      << table;

  // Without a terminal, every fact stays on one line.
  const std::string whole = StatusTable(report);
  for (const auto& [label, text] : details) {
    SCOPED_TRACE(label + " " + text.substr(0, 20));
    EXPECT_NE(whole.find("\n  " + label + std::string(9 - label.size(), ' ') + text + "\n"),
              std::string::npos)
        << whole;
  }
}

TEST(StatusTextTest, TheLastRunIsShownInTheFormOfEveryOtherMoment) {
  ScopedSettings settings;
  // The base moment, Sunday 2003-01-26 at 18:30. The cases derive theirs from it: three days more
  // gives Wednesday the 29th, and 7000 milliseconds more gives 18:30:07.
  const Millis lastRun = ToMillis(EncodeDate(2003, 1, 26) + EncodeTime(18, 30, 0, 0));
  const std::string ahead = "stored by a clock that ran ahead; it does not count";
  const std::string unread =
      "cannot be read; its date, an earlier day, counts as no run today, and the next start "
      "writes the line anew";
  struct Case {
    const char* what;
    bool hasLastRun;
    std::string text;
    bool readable;
    // For a text that cannot be read this is only the start of the day it names, so the table must
    // go by the readable flag and show "unreadable" instead of a time at midnight.
    Millis moment;
    std::string note;
    // Seconds appear only when they are not zero: 18:30:00 shows as 18:30, 18:30:07 in full.
    std::string cell;    // LAST RUN
    // The raw text is repeated under the job when the cell does not say it all: when it was stored
    // in another form, when a note goes with it, or when it could not be read.
    std::string stored;  // the line under the job; empty when there is none
  };
  const Case cases[] = {
      {"no line in the store", false, "", false, 0, "", "never", ""},
      {"an empty last-run text", true, "", true, LastRunStore::kNoRun, "", "never", ""},
      {"the same form", true, "2003-01-26 18:30:00", true, lastRun, "", "Sun 2003-01-26 18:30",
       ""},
      {"the regional form", true, "1/26/2003 6:30:00 PM", true, lastRun, "",
       "Sun 2003-01-26 18:30", "1/26/2003 6:30:00 PM"},
      {"with seconds", true, "2003-01-26 18:30:07", true, lastRun + 7000, "",
       "Sun 2003-01-26 18:30:07", ""},
      {"stored by a clock that ran ahead", true, "2003-01-29 18:30:00", true,
       lastRun + 3 * kDayMillis, ahead, "Wed 2003-01-29 18:30",
       "2003-01-29 18:30:00 (" + ahead + ")"},
      {"cannot be read", true, "2003-01-26 kl. 18.30", false, DayStart(lastRun), unread,
       "unreadable", "2003-01-26 kl. 18.30 (" + unread + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatusReport report = ReportShowing("");
    report.problems.clear();
    JobStatus& job = report.jobs.emplace_back();
    job.name = "job.ovj";
    job.file.read = true;
    job.file.job.time = "18:30";
    job.daysInWords = "every day";
    job.never = "it is not scheduled (do_schedule is not 1)";
    // The fields are filled by hand rather than from a store, so the case tests the display alone
    // and can combine them freely.
    job.hasLastRun = c.hasLastRun;
    job.lastRunText = c.text;
    job.lastRunReadable = c.readable;
    job.lastRun = c.moment;
    job.lastRunNote = c.note;
    const std::string table = StatusTable(report);
    EXPECT_NE(table.find("\njob.ovj  no         every day  18:30  " + c.cell + "\n"),
              std::string::npos)
        << table;
    // Without an expected line only the label is searched for, and the comparison then demands
    // that it is absent; with one, the whole line must be there. One check thus serves both kinds
    // of case.
    const std::string stored = c.stored.empty() ? "\n  stored   " : "\n  stored   " + c.stored + "\n";
    EXPECT_EQ(table.find(stored) != std::string::npos, !c.stored.empty()) << table;
  }
}

}  // namespace
