// The run history's lines: every event written and read back, moments with their offsets,
// texts that hold tabs, line breaks and escapes, and the two files read across a rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/History.h"
#include "platform/Files.h"
#include "support/TestUtil.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

Millis Moment(int year, int month, int day, int hour, int minute, int second, int millis = 0) {
  return ToMillis(EncodeDate(year, month, day)) +
         ((hour * 60 + minute) * 60 + second) * Millis{1000} + millis;
}

HistoryEntry Entry(HistoryEvent event) {
  HistoryEntry entry;
  entry.at = Moment(2026, 12, 17, 13, 45, 2);
  entry.utcOffsetMinutes = 60;
  entry.event = event;
  return entry;
}

HistoryEntry JobEntry(HistoryEvent event, int64_t pid, int code = 0) {
  HistoryEntry entry = Entry(event);
  entry.scheduled = Moment(2026, 12, 17, 13, 45, 0);
  entry.jobFile = "/srv/ovsched/Backup Jobs/daily.ovj";
  entry.pid = pid;
  entry.code = code;
  return entry;
}

TEST(HistoryLineTest, EveryEventReadsBackAsWritten) {
  struct Case {
    HistoryEntry entry;
    std::string line;
  };
  HistoryEntry started = Entry(HistoryEvent::kSchedulerStarted);
  started.pid = 4242;
  HistoryEntry jobStarted = JobEntry(HistoryEvent::kJobStarted, 5150);
  jobStarted.commandLine = "backup --full 'My Documents'";
  HistoryEntry failed = JobEntry(HistoryEvent::kJobStartFailed, 0);
  failed.commandLine = "no-such-program";
  failed.text = "No such file or directory";
  HistoryEntry report = Entry(HistoryEvent::kReport);
  report.text = "Job file /srv/ovsched/Backup Jobs/x.ovj: List index out of bounds (22)";
  report.jobFile = "/srv/ovsched/Backup Jobs/x.ovj";
  HistoryEntry otherReport = Entry(HistoryEvent::kReport);
  otherReport.text = "Cannot write the run history";
  const char kAt[] = "2026-12-17T13:45:02+01:00\t";
  const char kJob[] = "2026-12-17T13:45:00+01:00\t/srv/ovsched/Backup Jobs/daily.ovj\t";
  const std::vector<Case> cases = {
      {started, std::string(kAt) + "scheduler-started\t4242\n"},
      {Entry(HistoryEvent::kSchedulerEnded), std::string(kAt) + "scheduler-ended\n"},
      {Entry(HistoryEvent::kAlive), std::string(kAt) + "alive\n"},
      {jobStarted,
       std::string(kAt) + "job-started\t" + kJob + "backup --full 'My Documents'\t5150\n"},
      {failed, std::string(kAt) + "job-start-failed\t" + kJob +
                   "no-such-program\tNo such file or directory\n"},
      {JobEntry(HistoryEvent::kJobExited, 5150, 3),
       std::string(kAt) + "job-exited\t" + kJob + "5150\t3\n"},
      {JobEntry(HistoryEvent::kJobExited, 5150, -1073741819),  // a Windows status code
       std::string(kAt) + "job-exited\t" + kJob + "5150\t-1073741819\n"},
      {JobEntry(HistoryEvent::kJobSignalled, 5150, 9),
       std::string(kAt) + "job-signalled\t" + kJob + "5150\t9\n"},
      {JobEntry(HistoryEvent::kJobRunning, 5150),
       std::string(kAt) + "job-running\t" + kJob + "5150\n"},
      {report, std::string(kAt) + "report\t" + report.jobFile + "\t" + report.text + "\n"},
      {otherReport, std::string(kAt) + "report\t\t" + otherReport.text + "\n"},
      {Entry(HistoryEvent::kJobsRead), std::string(kAt) + "jobs-read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The fields, then the line's check: eight hex digits.
    const std::string line = FormatHistoryLine(c.entry);
    const std::string fields = c.line.substr(0, c.line.size() - 1) + "\t";
    ASSERT_EQ(line.size(), fields.size() + 9);
    EXPECT_EQ(line.substr(0, fields.size()), fields);
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef", fields.size()), line.size() - 1);
    HistoryEntry read;
    ASSERT_TRUE(ParseHistoryLine(line, read));
    EXPECT_EQ(read, c.entry);
    // The reader is also given lines without their end.
    HistoryEntry withoutEnd;
    ASSERT_TRUE(ParseHistoryLine(line.substr(0, line.size() - 1), withoutEnd));
    EXPECT_EQ(withoutEnd, c.entry);
  }
  EXPECT_EQ(FormatHistoryLine(Entry(HistoryEvent::kAlive)),
            std::string(kAt) + "alive\t" + "30df7223\n");
}

// A line proves itself whole: one cut short, even where what is left would read, or changed
// in any byte, is refused. Lines that earlier schedulers wrote without a check are read
// only when the reader allows them, and they are told apart.
TEST(HistoryLineTest, ALineCutShortOrChangedIsRefused) {
  const std::string line = FormatHistoryLine(JobEntry(HistoryEvent::kJobStarted, 5150));
  HistoryEntry read;
  bool unchecked = true;
  ASSERT_TRUE(ParseHistoryLine(line, read, &unchecked));
  EXPECT_FALSE(unchecked);
  for (size_t size = 1; size < line.size() - 1; ++size) {
    SCOPED_TRACE(line.substr(0, size));
    EXPECT_FALSE(ParseHistoryLine(line.substr(0, size), read));
  }
  std::string changed = line;
  changed[changed.find("5150")] = '6';
  EXPECT_FALSE(ParseHistoryLine(changed, read));

  const std::string old =
      "2026-12-17T13:45:02+01:00\tjob-started\t2026-12-17T13:45:00+01:00\t/j/a.ovj\tbackup\t51";
  EXPECT_FALSE(ParseHistoryLine(old, read));
  ASSERT_TRUE(ParseHistoryLine(old, read, &unchecked));
  EXPECT_TRUE(unchecked);
  EXPECT_EQ(read.pid, 51);
  // An earlier report names its job file in its text alone.
  ASSERT_TRUE(ParseHistoryLine("2026-12-17T13:45:02+01:00\treport\tJob file /j/a.ovj: x", read,
                               &unchecked));
  EXPECT_EQ(read.jobFile, "");
  EXPECT_EQ(read.text, "Job file /j/a.ovj: x");
}

TEST(HistoryLineTest, MomentsCarryTheirOffset) {
  struct Case {
    Millis at;
    int offset;
    const char* text;
  };
  const Case cases[] = {
      {Moment(2026, 12, 17, 13, 45, 2), 60, "2026-12-17T13:45:02+01:00"},
      {Moment(2026, 7, 1, 0, 0, 0), 0, "2026-07-01T00:00:00+00:00"},
      {Moment(2026, 3, 8, 23, 59, 59), -300, "2026-03-08T23:59:59-05:00"},
      {Moment(2024, 2, 29, 6, 5, 4), 330, "2024-02-29T06:05:04+05:30"},
      {Moment(2026, 10, 4, 2, 30, 0), -570, "2026-10-04T02:30:00-09:30"},
      {Moment(2026, 1, 1, 9, 0, 0, 7), 840, "2026-01-01T09:00:00.007+14:00"},
      {Moment(1999, 12, 31, 12, 0, 0, 999), -720, "1999-12-31T12:00:00.999-12:00"},
      {Moment(1899, 12, 30, 0, 0, 1), 0, "1899-12-30T00:00:01+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatHistoryMoment(c.at, c.offset), c.text);
    Millis at = 0;
    int offset = 0;
    ASSERT_TRUE(ParseHistoryMoment(c.text, at, offset));
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(offset, c.offset);
  }
  // What a moment cannot be.
  for (const char* text :
       {"2026-12-17T13:45:02", "2026-12-17T13:45:02Z", "2026-12-17 13:45:02+01:00",
        "2026-02-29T13:45:02+01:00", "2026-12-17T24:00:00+01:00", "2026-12-17T13:60:00+01:00",
        "2026-13-01T00:00:00+00:00", "2026-12-17T13:45:02.5+01:00", "2026-12-17T13:45:02+0100",
        "2026-12-17T13:45:02+01:60", "2026-12-17T13:45:02+01:00 "}) {
    SCOPED_TRACE(text);
    Millis at;
    int offset;
    EXPECT_FALSE(ParseHistoryMoment(text, at, offset));
  }
}

TEST(HistoryLineTest, TextsWithTabsLineBreaksAndEscapesReadBackExactly) {
  const std::string texts[] = {
      "backup\t--full\n--then\r\nverify",
      "C:\\Program Files\\Backup\\run.exe /x1b \\x1b",  // backslashes that look like escapes
      "\x1b[31mred\x1b[0m \x7f \xc2\x9b",               // terminal controls, DEL, U+009B
      "gpj.exe\xe2\x80\xae",                            // a bidi control (U+202E)
      "not utf-8: \xff\xfe \xc3",
      "ends in a backslash \\",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    HistoryEntry entry = JobEntry(HistoryEvent::kJobStartFailed, 0);
    entry.jobFile = "/jobs/" + text + ".ovj";
    entry.commandLine = text;
    entry.text = "reason: " + text;
    const std::string line = FormatHistoryLine(entry);
    // One line of exactly its fields: nothing of the text is a tab, a line break or a
    // control character.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6);
    for (char c : line.substr(0, line.size() - 1))
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << static_cast<int>(c);
    HistoryEntry read;
    ASSERT_TRUE(ParseHistoryLine(line, read));
    EXPECT_EQ(read, entry);
  }
  HistoryEntry entry = Entry(HistoryEvent::kReport);
  entry.text = "tab\there";
  EXPECT_TRUE(FormatHistoryLine(entry).starts_with("2026-12-17T13:45:02+01:00\treport\t\ttab\\x09here\t"));
  entry.text = "C:\\x1b";
  EXPECT_TRUE(FormatHistoryLine(entry).starts_with("2026-12-17T13:45:02+01:00\treport\t\tC:\\\\x1b\t"));
}

TEST(HistoryLineTest, LinesThatDoNotReadAreRefused) {
  const char* lines[] = {
      "",
      "2026-12-17T13:45:02+01:00",
      "2026-12-17T13:45:02+01:00\t",
      "2026-12-17T13:45:02+01:00\tscheduler-stopped",          // unknown event
      "2026-12-17T13:45:02+01:00\tscheduler-started",          // a field missing
      "2026-12-17T13:45:02+01:00\tscheduler-started\t42\t43",  // a field too many
      "2026-12-17T13:45:02+01:00\tscheduler-started\t-42",     // no such pid
      "2026-12-17T13:45:02+01:00\tscheduler-started\t4x",
      "2026-12-17 13:45:02\tscheduler-ended",  // not the moment's form
      "2026-12-17T13:45:02+01:00\tjob-exited\t2026-12-17T13:45:00+01:00\t/j.ovj\t1\t",
      "2026-12-17T13:45:02+01:00\tjob-exited\tyesterday\t/j.ovj\t1\t0",
      "2026-12-17T13:45:02+01:00\tjob-exited\t2026-12-17T13:45:00+01:00\t/j.ovj\t1\t99999999999",
      "2026-12-17T13:45:02+01:00\treport\tbad escape \\q",
      "2026-12-17T13:45:02+01:00\treport\tcut escape \\x1",
      "2026-12-17T13:45:02+01:00\treport\tcut escape \\",
      "2026-12-17T13:45:02+01:00\treport\tbad code \\u{D800}",
      "2026-12-17T13:45:02+01:00\treport\tunclosed \\u{202E",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    HistoryEntry entry;
    bool unchecked;
    EXPECT_FALSE(ParseHistoryLine(line, entry, &unchecked));
  }
}

TEST(HistoryFilesTest, BothFilesReadInOrderAcrossARotation) {
  TempDir dir;
  std::vector<HistoryEntry> older, newer;
  for (int i = 0; i < 3; ++i) {
    HistoryEntry entry = JobEntry(HistoryEvent::kJobExited, 100 + i, i);
    older.push_back(entry);
    entry.pid += 100;
    newer.push_back(entry);
  }
  std::string oldFile, newFile;
  for (const HistoryEntry& entry : older) oldFile += FormatHistoryLine(entry);
  for (const HistoryEntry& entry : newer) newFile += FormatHistoryLine(entry);
  // A line that does not read is skipped, and so is the last one when a write was cut short
  // (the rotation leaves the older file's half line where it was).
  const std::string cut = FormatHistoryLine(Entry(HistoryEvent::kAlive));
  WriteBytes(dir / kOldHistoryFileName, oldFile.substr(0, oldFile.size() / 2 + 1) + "garbage\n" +
                                            oldFile.substr(oldFile.size() / 2 + 1) +
                                            cut.substr(0, 10));
  WriteBytes(dir / kHistoryFileName, newFile + cut.substr(0, cut.size() - 1));

  std::vector<HistoryEntry> expected = older;
  expected.insert(expected.end(), newer.begin(), newer.end());
  std::vector<HistoryEntry> read = ReadHistory(dir.path());
  // The line the garbage was put into the middle of is lost, no other.
  ASSERT_EQ(read.size(), expected.size() - 1);
  const size_t lost = 1;
  expected.erase(expected.begin() + lost);
  EXPECT_EQ(read, expected);

  // Either file alone, or neither.
  TempDir onlyNew;
  WriteBytes(onlyNew / kHistoryFileName, newFile);
  EXPECT_EQ(ReadHistory(onlyNew.path()), newer);
  TempDir onlyOld;
  WriteBytes(onlyOld / kOldHistoryFileName, oldFile);
  EXPECT_EQ(ReadHistory(onlyOld.path()), older);
  TempDir none;
  EXPECT_TRUE(ReadHistory(none.path()).empty());
}

TEST(HistoryFilesTest, LinesAreAppendedWholeAndTheFileRotatesBeforeItPassesTheLimit) {
  TempDir dir;
  const std::string path = dir / kHistoryFileName, old = dir / kOldHistoryFileName;
  std::string reason;
  const HistoryEntry first = JobEntry(HistoryEvent::kJobStarted, 1);
  ASSERT_TRUE(AppendHistory(dir.path(), first, reason)) << reason;
  EXPECT_EQ(ReadBytes(path), FormatHistoryLine(first));
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds command lines: the user's alone
#endif

  // A line that would take the file past the limit goes into a new file; the full one
  // replaces the rotation before.
  const HistoryEntry next = JobEntry(HistoryEvent::kJobExited, 2, 3);
  const std::string line = FormatHistoryLine(next);
  std::string full = ReadBytes(path);
  while (full.size() + line.size() <= kHistoryRotateBytes) full += line;
  WriteBytes(path, full);
  WriteBytes(old, "the rotation before\n");
  ASSERT_TRUE(AppendHistory(dir.path(), next, reason)) << reason;
  EXPECT_EQ(ReadBytes(old), full);
  EXPECT_EQ(ReadBytes(path), line);
  const std::vector<HistoryEntry> read = ReadHistory(dir.path());
  ASSERT_EQ(read.size(), (full.size() - FormatHistoryLine(first).size()) / line.size() + 2);
  EXPECT_EQ(read.front(), first);
  EXPECT_EQ(read.back(), next);
}

TEST(HistoryFilesTest, ALineCutShortDoesNotTakeTheNextLineWithIt) {
  TempDir dir;
  const HistoryEntry before = JobEntry(HistoryEvent::kJobStarted, 1);
  // Cut inside its process number: what is left would read as a line without a check.
  const std::string cut = FormatHistoryLine(JobEntry(HistoryEvent::kJobStarted, 5150));
  WriteBytes(dir / kHistoryFileName, FormatHistoryLine(before) + cut.substr(0, cut.find("5150") + 2));
  HistoryEntry started = Entry(HistoryEvent::kSchedulerStarted);
  started.pid = 77;
  std::string reason;
  ASSERT_TRUE(AppendHistory(dir.path(), started, reason)) << reason;
  ASSERT_TRUE(AppendHistory(dir.path(), Entry(HistoryEvent::kAlive), reason)) << reason;
  EXPECT_EQ(ReadHistory(dir.path()),
            (std::vector<HistoryEntry>{before, started, Entry(HistoryEvent::kAlive)}));

  // The lines of an earlier scheduler, which carry no check, still read before the first
  // line that has one.
  TempDir earlier;
  const std::string old =
      "2026-12-17T13:45:02+01:00\tscheduler-started\t42\n"
      "2026-12-17T13:45:03+01:00\treport\tJob file /j/a.ovj: x\n";
  WriteBytes(earlier / kHistoryFileName, old);
  ASSERT_TRUE(AppendHistory(earlier.path(), Entry(HistoryEvent::kAlive), reason)) << reason;
  const std::vector<HistoryEntry> read = ReadHistory(earlier.path());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].pid, 42);
  EXPECT_EQ(read[1].text, "Job file /j/a.ovj: x");
  EXPECT_EQ(read[2], Entry(HistoryEvent::kAlive));
}

// The status command reads the history while the scheduler appends to it and rotates it
// (on Windows a file held open refuses what its opener did not share).
TEST(HistoryFilesTest, ReadWhileItIsAppendedToAndRotated) {
  TempDir dir;
  const std::string path = dir / kHistoryFileName;
  const HistoryEntry first = JobEntry(HistoryEvent::kJobStarted, 1);
  std::string reason;
  ASSERT_TRUE(AppendHistory(dir.path(), first, reason)) << reason;
  {
    platform::OwnFileOptions reading;
    reading.readWhileWritten = true;
    platform::OwnFile reader(path, reading);
    ASSERT_TRUE(reader.IsOpen());
    const HistoryEntry next = JobEntry(HistoryEvent::kJobExited, 1, 0);
    EXPECT_TRUE(AppendHistory(dir.path(), next, reason)) << reason;
    WriteBytes(path, ReadBytes(path) + std::string(kHistoryRotateBytes, 'x') + "\n");
  }
  {
    platform::OwnFileOptions reading;
    reading.readWhileWritten = true;
    platform::OwnFile reader(path, reading);
    EXPECT_TRUE(AppendHistory(dir.path(), first, reason)) << reason;  // rotates
  }
  EXPECT_EQ(ReadBytes(path), FormatHistoryLine(first));
  platform::OwnFileOptions appending;
  appending.use = platform::OwnFileOptions::kAppend;
  platform::OwnFile appender(path, appending);
  ASSERT_TRUE(appender.IsOpen());
  EXPECT_EQ(ReadHistory(dir.path()).size(), 3u);
}

TEST(HistoryFilesTest, AHistoryThatIsNotOurFileIsNotWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  TempDir other;
  const std::string target = other / "target";
  WriteBytes(target, "");
  const std::vector<Case> cases = {
#ifdef _WIN32
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "it cannot be opened"},
#else
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "it is not a regular file"},
      {"a link", [&](const std::string& path) { std::filesystem::create_symlink(target, path); },
       "it is a symbolic link"},
      {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0600); },
       "it is not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir / kHistoryFileName);
    std::string reason;
    EXPECT_FALSE(AppendHistory(dir.path(), Entry(HistoryEvent::kAlive), reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(ReadBytes(target), "");
  }
#ifndef _WIN32
  // Another user's file, where the tests run as root and can make one.
  if (geteuid() == 0) {
    TempDir dir;
    WriteBytes(dir / kHistoryFileName, "");
    ASSERT_EQ(chown((dir / kHistoryFileName).c_str(), 65534, 65534), 0);
    std::string reason;
    EXPECT_FALSE(AppendHistory(dir.path(), Entry(HistoryEvent::kAlive), reason));
    EXPECT_EQ(reason, "owned by another user");
  }
#endif
}

// 10,000 jobs started and ended: the history and its rotation stay under 2 MiB together.
TEST(HistoryFilesTest, TenThousandStartsKeepBothFilesUnderTwoMiB) {
  TempDir dir;
  std::string reason;
  for (int i = 0; i < 10000; ++i) {
    HistoryEntry started = JobEntry(HistoryEvent::kJobStarted, 10000 + i);
    started.commandLine =
        "\"/opt/backup/bin/backup\" --full --target '/media/backup disk' " + std::to_string(i);
    ASSERT_TRUE(AppendHistory(dir.path(), started, reason)) << reason;
    ASSERT_TRUE(AppendHistory(dir.path(), JobEntry(HistoryEvent::kJobExited, 10000 + i, 0), reason))
        << reason;
  }
  const uint64_t size = std::filesystem::file_size(dir / kHistoryFileName);
  const uint64_t oldSize = std::filesystem::file_size(dir / kOldHistoryFileName);
  EXPECT_LE(size, kHistoryRotateBytes);
  EXPECT_LE(oldSize, kHistoryRotateBytes);
  EXPECT_LT(size + oldSize, 2u << 20);
  // The newest lines are all there, the last one last.
  const std::vector<HistoryEntry> read = ReadHistory(dir.path());
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back(), JobEntry(HistoryEvent::kJobExited, 19999, 0));
  EXPECT_GT(read.size(), 8000u);
}

}  // namespace
