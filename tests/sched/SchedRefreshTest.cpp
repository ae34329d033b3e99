// The job list refresh of the scheduling pass: the refresh countdown, the job file rules,
// and the end of the scheduler when no job is scheduled.
#include <gtest/gtest.h>

#include <filesystem>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "platform/Mutex.h"
#include "platform/Process.h"
#include "rtl/DisplayText.h"
#include "rtl/Text.h"
#include "status/Status.h"
#include "support/SchedTestUtil.h"

#ifdef _WIN32
#include <windows.h>

#include "support/win32/AccessList.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::string>;

class SchedRefreshTest : public SchedFixture {
 protected:
  // A scheduled job that never falls due.
  void IdleJob(const std::string& name) {
    Job(name, {{"do_schedule", "1"}, {"days", "0000000"}, {"time", "12:00"}, {"cmd", name}});
  }
};

TEST_F(SchedRefreshTest, RefreshesWhileTheBackupApplicationRunsAndTenPassesAfter) {
  IdleJob("a.ovj");
  Pass();  // the first pass of a process always reads the job files
  EXPECT_EQ(JobFiles(), Files{"a.ovj"});
  EXPECT_EQ(RefreshCountdown, 0);

  IdleJob("b.ovj");
  Pass();
  EXPECT_EQ(JobFiles(), Files{"a.ovj"});

  Files expected{"a.ovj", "b.ovj"};
  {
    const platform::NamedMutex backupApp(BackupAppMutexName);
    ASSERT_FALSE(backupApp.AlreadyExists());
    for (const char* name : {"c.ovj", "d.ovj"}) {
      IdleJob(name);
      expected.push_back(name);
      Pass();
      EXPECT_EQ(JobFiles(), expected);
      EXPECT_EQ(RefreshCountdown, 10);
    }
  }
  // Once it has gone, exactly ten more passes read the job files.
  for (int pass = 1; pass <= 11; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass) + " after the backup application");
    const std::string name = "after" + std::to_string(100 + pass) + ".ovj";
    IdleJob(name);
    if (pass <= 10) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    Pass();
    EXPECT_EQ(JobFiles(), expected);
    EXPECT_EQ(RefreshCountdown, pass <= 10 ? 10 - pass : 0);
  }
  EXPECT_FALSE(Form().Closing());
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SchedRefreshTest, JobFileRules) {
  const Items scheduled{{"do_schedule", "1"}, {"days", "0000000"}, {"time", "9:00"}};
  for (const char* name : {"a.ovj", "b.OVJ", "c.ovj.bak", "e.Ovj", "ovj", "f.ovj.ovj"})
    Job(name, scheduled);
  fs::create_directory(JobsDir + "d.ovj");
  Job("g.ovj", {{"do_schedule", "0"}, {"cmd", "x"}});
  Job("h.ovj", {{"do_schedule", "true"}});
  Job("i.ovj", {{"do_schedule", " 1"}});
  Job("j.ovj", {{"cmd", "no do_schedule"}});
  Job("k.ovj", {{"cmd", "x"}, {"do_schedule", "1"}, {"days", "0000000"}, {"time", "9:00"}});
  // Only line 23 counts.
  WriteJobFile(JobsDir + "l.ovj", ScheduleRecord(scheduled) + "\r\ndo_schedule=0", 21);
  WriteBytes(JobsDir + "m.ovj", std::string(22, '\n') + ScheduleRecord(scheduled) + "\n" +
                                    ScheduleRecord({{"do_schedule", "0"}}) + "\n");
  WriteBytes(JobsDir + "n.ovj", std::string(22, '\r') + ScheduleRecord(scheduled));
  // Faulty files are reported and skipped; the files listed after them are still read.
  WriteJobFile(JobsDir + "p.ovj", ScheduleRecord(scheduled), 21);
  WriteJobFile(JobsDir + "q.ovj", "do_schedule=1,days={0000000");
  Pass();
  EXPECT_EQ(JobFiles(), (Files{"a.ovj", "f.ovj.ovj", "k.ovj", "m.ovj", "n.ovj"}));
  std::sort(shown_.begin(), shown_.end());
  EXPECT_EQ(shown_, (std::vector<std::string>{
                        "Job file " + JobsDir + "p.ovj: List index out of bounds (22)",
                        "Job file " + JobsDir + "q.ovj: Tokens, {...} do not match, " +
                            "do_schedule=1,days={0000000",
                    }));
  const std::string log = ReadBytes(LogFileName);
  EXPECT_NE(log.find("p.ovj: List index out of bounds (22)\r\n"), std::string::npos);
  EXPECT_NE(log.find("q.ovj: Tokens"), std::string::npos);
}

TEST_F(SchedRefreshTest, NoScheduledJobRemovesTheAutostartValueAndEndsTheScheduler) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool ends;
  };
  const Case cases[] = {
      {"no jobs folder", [] { fs::remove(JobsDir); }, true},
      {"an empty jobs folder", [] {}, true},
      {"no job scheduled",
       [this] {
         Job("a.ovj", {{"do_schedule", "0"}});
         fs::create_directory(JobsDir + "sub.ovj");
       },
       true},
      // A job file that could not be read may hold a scheduled job.
      {"only a faulty job file", [] { WriteJobFile(JobsDir + "short.ovj", "do_schedule=1", 21); },
       false},
#ifndef _WIN32
      // Nor may one whose name no listing can carry.
      {"only a job file whose name cannot be listed",
       [this] {
         Job("\x01.ovj", {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "9:00"}});
       },
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    JobsDir = dir / "Backup Jobs\\";
    fs::create_directory(JobsDir);
    c.prepare();
    InitializeSchedMain();
    RefreshCountdown = 1;
    TForm1 form;
    EXPECT_NE(sandbox_.Autostart().find(SchedulerExecutable()), std::string::npos);
    form.LoadJobsTimer(nullptr);
    EXPECT_EQ(form.Closing(), c.ends);
    EXPECT_EQ(sandbox_.Autostart().empty(), c.ends);
  }
}

TEST_F(SchedRefreshTest, TheFormLoadsTheLastRunStoreWhenItExists) {
  WriteBytes(ProgramDir + kLastRunFileName, "a=2003-01-20 09:00:00\r\nnot a run\nb=\r");
  Form();
  EXPECT_EQ(LastRuns->Lines(), (Files{"a=2003-01-20 09:00:00", "not a run", "b="}));
  EXPECT_EQ(DateSeparator, '-');
  EXPECT_EQ(ShortDateFormat, "yyyy/mm/dd");
}

#ifdef _WIN32
// How the ANSI code page spells a name: exactly, with look-alike letters in place of those it
// lacks ("Tagliche" for "Tägliche"), or with '?' for them.
enum class Spelling { kExact, kLookAlike, kNone };

Spelling SpellingOf(const std::wstring& name) {
  char text[MAX_PATH];
  BOOL lacking = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, text, sizeof text, nullptr,
                      &lacking);
  if (!lacking) return Spelling::kExact;
  WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, text, sizeof text, nullptr, nullptr);
  return std::string(text).find('?') == std::string::npos ? Spelling::kLookAlike
                                                          : Spelling::kNone;
}

std::string Utf8Of(const std::wstring& text) {
  char utf8[4 * MAX_PATH];
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

// Job files named as a user's Explorer names them, made with the wide functions: every one
// is read under its real name, or, when only that name opens it, reported.
TEST_F(SchedRefreshTest, EveryJobFileNameIsReadWhateverTheCodePage) {
  const std::wstring names[] = {
      L"Daily.ovj",
      L"T\x00e4gliche Sicherung.ovj",              // Tägliche Sicherung
      L"\x0141\x00f3" L"d\x017a.ovj",              // Łódź
      L"\x0420\x0435\x0437\x0435\x0440\x0432.ovj",  // Резерв
      L"\xbc31\xc5c5.ovj",                          // 백업
      L"\x65e5\x6b21\x30d0\x30c3\x30af\x30a2\x30c3\x30d7.ovj",  // 日次バックアップ
  };
  wchar_t folder[MAX_PATH];
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, JobsDir.c_str(), -1, folder, MAX_PATH), 0);
  bool lookAlike = false, none = false;
  for (size_t i = 0; i < std::size(names); ++i) {
    lookAlike |= SpellingOf(names[i]) == Spelling::kLookAlike;
    none |= SpellingOf(names[i]) == Spelling::kNone;
    // Each job's command is its number, so a file read in another's place shows.
    const std::string record =
        std::string(22, '\n') +
        ScheduleRecord({{"do_schedule", "1"},
                        {"days", "0000000"},
                        {"time", "12:00"},
                        {"cmd", std::to_string(i)}}) +
        "\r\n";
    const HANDLE file = CreateFileW((folder + names[i]).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Every code page lacks some of these letters, and has look-alikes for some.
  EXPECT_TRUE(lookAlike) << "code page " << GetACP();
  EXPECT_TRUE(none) << "code page " << GetACP();

  Pass();
  std::vector<std::string> read, expectedRead, expectedShown;
  for (const ScheduledJob& job : *ScheduledJobs) read.push_back(job.cmd);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(Utf8Of(names[i]) + " in code page " + std::to_string(GetACP()));
    WIN32_FIND_DATAW data;
    const HANDLE found = FindFirstFileW((folder + names[i]).c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    FindClose(found);
    // Where the volume keeps an 8.3 name, a name the code page lacks is opened by it; where
    // it keeps none, only the real name would open the file, and it is reported.
    if (SpellingOf(names[i]) == Spelling::kExact || data.cAlternateFileName[0]) {
      expectedRead.push_back(std::to_string(i));
    } else {
      char listed[MAX_PATH];
      WideCharToMultiByte(CP_ACP, 0, names[i].c_str(), -1, listed, sizeof listed, nullptr,
                          nullptr);
      expectedShown.push_back(
          ReportText("Job file " + JobsDir + listed +
                     ": the name of this job file cannot be spelled in the system's code page "
                     "and it has no 8.3 name to open it by: rename it"));
    }
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, expectedRead);
  std::sort(shown_.begin(), shown_.end());
  std::sort(expectedShown.begin(), expectedShown.end());
  EXPECT_EQ(shown_, expectedShown);
  EXPECT_FALSE(Form().Closing());
  EXPECT_NE(sandbox_.Autostart().find(SchedulerExecutable()), std::string::npos);

  // ovstatus shows each job by its real name, in UTF-8.
  const StatusReport report = CollectStatus(ProgramDir, ToMillis(Now()), 1, 7);
  std::vector<std::string> shownNames, realNames;
  for (const JobStatus& job : report.jobs) shownNames.push_back(OutputText(job.name));
  for (const std::wstring& name : names) realNames.push_back(Utf8Of(name));
  std::sort(shownNames.begin(), shownNames.end());
  std::sort(realNames.begin(), realNames.end());
  EXPECT_EQ(shownNames, realNames);
}
#endif

#ifdef _WIN32
// A job file or jobs folder whose access list lets other users write is refused as on Linux:
// its commands would run as this user.
TEST_F(SchedRefreshTest, JobFilesWhoseAccessListLetsOthersWriteAreRefused) {
  IdleJob("good.ovj");
  IdleJob("shared.ovj");
  ASSERT_TRUE(SetAccessList(JobsDir + "shared.ovj", OwnAccessList("(A;;FW;;;WD)")));
  Pass();
  EXPECT_EQ(JobFiles(), Files{"good.ovj"});
  EXPECT_EQ(shown_, std::vector<std::string>{"Job file " + JobsDir +
                                             "shared.ovj: other users can write to it"});

  // A jobs folder that others may write is not read at all, and does not end the scheduler.
  ASSERT_TRUE(SetAccessList(JobsDir, OwnAccessList("(A;;FW;;;WD)")));
  RefreshCountdown = 1;
  shown_.clear();
  Pass();
  EXPECT_TRUE(JobFiles().empty());
  EXPECT_EQ(shown_, std::vector<std::string>{"The jobs folder " + JobsDir +
                                             " is not read: other users can write to it"});
  EXPECT_FALSE(Form().Closing());
}
#else
TEST_F(SchedRefreshTest, EveryJobFileNameIsReadAsItselfOrReported) {
  // Each file's command names its own file, so a file read in another's place shows.
  const std::vector<std::string> carried = {
      "Daily.ovj",   " Daily.ovj", "q\"d.ovj",    "\"quoted\".ovj", "<lt>|*.ovj",
      "a,b{c}#.ovj", "tab\t.ovj",  "\tstart.ovj", "new\nline.ovj",  "\xff\xfe.ovj"};
  const std::vector<std::string> reported = {"\x01.ovj", "p\x03q.ovj"};
  auto numberedJob = [this](const std::string& name, size_t number) {
    Job(name, {{"do_schedule", "1"},
               {"days", "0000000"},
               {"time", "12:00"},
               {"cmd", std::to_string(number)}});
  };
  for (size_t i = 0; i < carried.size(); ++i) numberedJob(carried[i], i);
  for (const std::string& name : reported) IdleJob(name);
  // Not job files: their extension is ".ovj " and ".ovj\t".
  IdleJob("Daily.ovj ");
  IdleJob("Weekly.ovj\t");
  Pass();
  Files expected = carried;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(JobFiles(), expected);
  for (const ScheduledJob& job : *ScheduledJobs)
    EXPECT_EQ(job.file, JobsDir + carried.at(std::stoul(job.cmd)));
  std::sort(shown_.begin(), shown_.end());
  std::vector<std::string> reports;
  for (const std::string& name : reported)
    reports.push_back(DisplayText("Job file " + JobsDir + name +
                                  ": the name of this job file holds control codes 1 to 4, "
                                  "which a listing cannot carry: rename it"));
  EXPECT_EQ(shown_, reports);
}

// A program is given its command line up to a NUL byte: a line that holds one is a fault
// of its job file, never started cut short.
TEST_F(SchedRefreshTest, ACommandLineWithANulByteIsAFaultOfItsJobFile) {
  Job("nul.ovj", {{"do_schedule", "1"},
                  {"days", "1111111"},
                  {"time", "08:00:01"},
                  {"cmd", std::string("backup --quiet\0 --delete-everything", 35)}});
  Pass();
  clock_.Advance(2);
  Pass();
  EXPECT_TRUE(JobFiles().empty());
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(shown_, std::vector<std::string>{"Job file " + JobsDir +
                                             "nul.ovj: its command line "
                                             "holds a NUL byte, at which it would be cut short"});
}

TEST_F(SchedRefreshTest, JobFilesOtherUsersMayChangeAreRefused) {
  IdleJob("good.ovj");
  IdleJob("shared.ovj");
  chmod((JobsDir + "shared.ovj").c_str(), 0666);
  const bool root = geteuid() == 0;
  if (root) {
    IdleJob("foreign.ovj");
    ASSERT_EQ(chown((JobsDir + "foreign.ovj").c_str(), kNobody, kNobody), 0);
    // The group of nobody has a member other than the file's owner.
    IdleJob("group.ovj");
    ASSERT_EQ(chown((JobsDir + "group.ovj").c_str(), 0, kNobody), 0);
    chmod((JobsDir + "group.ovj").c_str(), 0664);
  }
  Pass();
  EXPECT_EQ(JobFiles(), Files{"good.ovj"});
  std::sort(shown_.begin(), shown_.end());
  std::vector<std::string> expected;
  if (root) {
    expected.push_back("Job file " + JobsDir + "foreign.ovj: owned by another user");
    expected.push_back("Job file " + JobsDir + "group.ovj: other users can write to it");
  }
  expected.push_back("Job file " + JobsDir + "shared.ovj: other users can write to it");
  EXPECT_EQ(shown_, expected);

  // A jobs folder that others may write is not read at all, and does not end the scheduler.
  chmod(JobsDir.c_str(), 0777);
  RefreshCountdown = 1;
  Pass();
  EXPECT_TRUE(JobFiles().empty());
  EXPECT_EQ(shown_.back(),
            "The jobs folder " + JobsDir + " is not read: other users can write to it");
  EXPECT_FALSE(Form().Closing());
}
#endif

}  // namespace
