// The job list refresh of the scheduling pass: the refresh countdown, the job file rules,
// and the end of the scheduler when no job is scheduled.
#include <gtest/gtest.h>

#include <filesystem>

#include "directory/Directory.h"
#include "paths/Paths.h"
#include "platform/Mutex.h"
#include "platform/Process.h"
#include "rtl/DisplayText.h"
#include "support/SchedTestUtil.h"

#ifdef _WIN32
#include <windows.h>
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
TEST_F(SchedRefreshTest, AJobFileNamedOutsideTheCodePageIsNeverIgnored) {
  // "Резерв.ovj" (Cyrillic), made with the wide functions: the code page of an English
  // system has none of its letters.
  if (GetACP() == 1251 || GetACP() == 65001) GTEST_SKIP() << "the code page holds the name";
  const std::string record =
      std::string(22, '\n') +
      ScheduleRecord(
          {{"do_schedule", "1"}, {"days", "0000000"}, {"time", "12:00"}, {"cmd", "cyrillic"}}) +
      "\r\n";
  wchar_t folder[MAX_PATH];
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, JobsDir.c_str(), -1, folder, MAX_PATH), 0);
  const std::wstring path = std::wstring(folder) + L"\x0420\x0435\x0437\x0435\x0440\x0432.ovj";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);

  const FDirectory listing(JobsDir, 0, 0);
  Pass();
  // Where the volume keeps an 8.3 name, the job is read through it; where it keeps none,
  // the file is reported. Either way the scheduler stays, registered.
  if (listing.leftOut.empty()) {
    ASSERT_EQ(listing.entries.Count(), 1);
    ASSERT_EQ(listing.shortNamed.size(), 1u);  // its 8.3 name ends in ".OVJ"
    ASSERT_EQ(ScheduledJobs->size(), 1u);
    EXPECT_EQ(ScheduledJobs->front().cmd, "cyrillic");
    EXPECT_TRUE(shown_.empty());
  } else {
    ASSERT_EQ(listing.leftOut.size(), 1u);
    EXPECT_EQ(listing.leftOut[0].fault, NameFault::kNotInCodePage);
    EXPECT_TRUE(ScheduledJobs->empty());
    EXPECT_EQ(shown_, std::vector<std::string>{
                          "Job file " + JobsDir + listing.leftOut[0].name +
                          ": the name of this job file cannot be read in the system's code "
                          "page: rename it"});
  }
  EXPECT_FALSE(Form().Closing());
  EXPECT_NE(sandbox_.Autostart().find(SchedulerExecutable()), std::string::npos);
}
#endif

#ifndef _WIN32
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
