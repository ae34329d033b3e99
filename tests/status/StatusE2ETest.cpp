// End to end: the real status command on a program folder of its own, with real job
// files, a real last-run store, real holders of the mutexes and a real autostart value.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "history/History.h"
#include "support/JsonReader.h"
#include "support/SchedProgram.h"
#include "support/SchedTestUtil.h"
#include "platform/Autostart.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

class StatusE2ETest : public ::testing::Test {
 protected:
  struct Run {
    int code = -1;
    std::string out, err;
  };

  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
#ifndef _WIN32
    umask(022);
    fs::create_directory(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
#endif
    fs::copy_file(BuiltProgram("ovstatus"), exe_);
    fs::create_directory(jobs_);
  }

  Run Status(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ChildProcess::Options options;
    options.env = {{"XDG_CONFIG_HOME", dir_ / "config"},
                   {"XDG_RUNTIME_DIR", dir_ / "run"},
                   {"XDG_STATE_HOME", dir_ / "state"}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.outFile = dir_ / "out.txt";
    options.errFile = dir_ / "err.txt";
    Run run;
    {
      ChildProcess status(exe_, args, options);
      EXPECT_TRUE(status.WaitForExit(120, run.code)) << "ovstatus did not end";
    }
    run.out = ReadBytes(options.outFile);
    run.err = ReadBytes(options.errFile);
    std::erase(run.out, '\r');
    std::erase(run.err, '\r');
    return run;
  }

  void Job(const std::string& name, const Items& items) {
    WriteJobFile(jobs_ + name, ScheduleRecord(items));
  }
  // A command line that starts a program that exists.
  std::string Probe(const std::string& word) const {
    return "\"" + BuiltProgram("tests/job_probe") + "\" \"" + (dir_ / "out.txt") + "\" " + word;
  }

  // The cells of a job's row in the table: the columns are two blanks or more apart.
  static std::vector<std::string> Row(const std::string& table, const std::string& job) {
    const size_t at = table.find("\n" + job + " ");
    if (at == std::string::npos) return {};
    const std::string line = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
    std::vector<std::string> cells;
    const std::regex gap(" {2,}");
    for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
      cells.push_back(*it);
    return cells;
  }
  // The indented lines under a job's row: "command ...", "problem ...", and so on.
  static std::vector<std::string> Details(const std::string& table, const std::string& job) {
    std::vector<std::string> lines;
    size_t at = table.find("\n" + job + " ");
    if (at == std::string::npos) return lines;
    for (at = table.find('\n', at + 1);
         at != std::string::npos && at + 1 < table.size() && table[at + 1] == ' ';
         at = table.find('\n', at + 1)) {
      const std::string line = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
      lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.starts_with(start)) return true;
    return false;
  }

  static JsonValue Json(const std::string& text) {
    JsonValue document;
    std::string error;
    EXPECT_TRUE(JsonValue::Read(text, document, error)) << error << "\n" << text;
    return document;
  }
  static const JsonValue& JobNamed(const JsonValue& document, const std::string& file) {
    const JsonValue& jobs = document["jobs"];
    for (size_t i = 0; i < jobs.Size(); ++i)
      if (jobs[i]["file"].Text() == file) return jobs[i];
    ADD_FAILURE() << "no job " << file;
    return jobs[jobs.Size()];
  }

  TempDir dir_;
  const std::string exe_ = dir_.path() + "ovstatus" + std::string(kExeSuffix);
  const std::string jobs_ = dir_ / "Backup Jobs\\";
};

TEST_F(StatusE2ETest, TheTableSaysForEveryJobWhyItWillOrWillNotRun) {
  Job("good.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe("good")}});
  WriteBytes(dir_ / "ovsched.dat", Probe("good") + "=2003-01-27 12:00:00\r\n");
  Job("off.ovj", {{"do_schedule", "0"}, {"days", "1111111"}, {"time", "10:00"}, {"cmd", "x"}});
  WriteJobFile(jobs_ + "short.ovj", "do_schedule=1", 5);
  WriteJobFile(jobs_ + "braces.ovj", "do_schedule=1,days={1111111,time=10:00");
  Job("badtime.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "14.30"}, {"cmd", Probe("t")}});
  Job("fivedays.ovj",
      {{"do_schedule", "1"}, {"days", "11111"}, {"time", "14:30"}, {"cmd", Probe("five")}});
  Job("nocmd.ovj", {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "14:30"}, {"cmd", ""}});
  Job("missing.ovj", {{"do_schedule", "1"},
                      {"days", "1111111"},
                      {"time", "14:30"},
                      {"cmd", "no-such-program-ovstatus --x"}});
  Job("shareA.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "08:00"}, {"cmd", Probe("shared")}});
  Job("shareB.ovj",
      {{"do_schedule", "1"}, {"days", "0000011"}, {"time", "20:00"}, {"cmd", Probe("shared")}});
#ifndef _WIN32
  Job("writable.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "14:30"}, {"cmd", Probe("w")}});
  fs::permissions(jobs_ + "writable.ovj", fs::perms::others_write, fs::perm_options::add);
#endif

  const Run run = Status({});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& table = run.out;
  EXPECT_TRUE(table.starts_with("Orvane Scheduler in " + dir_.path() + "\n")) << table;
  EXPECT_NE(table.find("\nJOB "), std::string::npos) << table;

  struct Case {
    const char* job;
    std::vector<std::string> cells;    // the row, then the next window under it; a cell
                                       // starting with '~' is a pattern
    std::vector<std::string> details;  // lines that begin so under the row
  };
  const std::string path = jobs_;
  const std::string cannotStart = "problem  Cannot start the command line ";
  const Case cases[] = {
      {"good.ovj",
       {"good.ovj", "yes", "every day", "12:00", "Mon 2003-01-27 12:00",
        "~(\\w{3} \\d{4}-\\d\\d-\\d\\d 12:00, in .*|open now, until 12:05)"},
       {"command  " + Probe("good")}},
      {"off.ovj",
       {"off.ovj", "no", "every day", "10:00", "never",
        "never: it is not scheduled (do_schedule is not 1)"},
       {"command  x"}},
      {"short.ovj",
       {"short.ovj", "?", "?", "?", "?", "never: the scheduler cannot read its job file"},
       {"problem  Job file " + path + "short.ovj: List index out of bounds (22)"}},
      {"braces.ovj",
       {"braces.ovj", "?", "?", "?", "?", "never: the scheduler cannot read its job file"},
       {"problem  Job file " + path + "braces.ovj: Tokens, {...} do not match, "}},
      {"badtime.ovj",
       {"badtime.ovj", "yes", "every day", "14.30", "never",
        "never: its time '14.30' cannot be read"},
       {"problem  Job file " + path +
        "badtime.ovj: '14.30' is not a valid date and time: write the time on the 24-hour "
        "clock as hh:mm or hh:mm:ss, such as 18:30"}},
      {"fivedays.ovj",
       {"fivedays.ovj", "yes", "Mon\u2013Fri", "14:30", "never", "~.* 14:30, in .*|open now.*"},
       {"problem  Job file " + path +
        "fivedays.ovj: Range check error: days \"11111\" has no position "}},
      {"nocmd.ovj",
       {"nocmd.ovj", "yes", "every day", "14:30", "never", "never: its command cannot be started"},
       {"command  (empty)", cannotStart + " of the job " + path + "nocmd.ovj: "}},
      {"missing.ovj",
       {"missing.ovj", "yes", "every day", "14:30", "never",
        "never: its command cannot be started"},
       {cannotStart + "no-such-program-ovstatus --x of the job " + path + "missing.ovj: "}},
      {"shareA.ovj",
       {"shareA.ovj", "yes", "every day", "08:00", "never", "~.* 08:00, in .*|open now.*"},
       {"problem  shares one line of ovsched.dat with shareB.ovj "}},
      {"shareB.ovj",
       {"shareB.ovj", "yes", "Sat Sun", "20:00", "never", "~.* 20:00, in .*|open now.*"},
       {"problem  shares one line of ovsched.dat with shareA.ovj "}},
#ifndef _WIN32
      {"writable.ovj",
       {"writable.ovj", "?", "?", "?", "?", "never: the scheduler cannot read its job file"},
       {"problem  Job file " + path + "writable.ovj: other users can write to it"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    std::vector<std::string> row = Row(table, c.job);
    ASSERT_EQ(row.size() + 1, c.cells.size()) << table;
    const std::vector<std::string> details = Details(table, c.job);
    for (const std::string& detail : details)
      if (detail.starts_with("next     ")) row.push_back(detail.substr(9));
    ASSERT_EQ(row.size(), c.cells.size()) << table;
    for (size_t i = 0; i < row.size(); ++i) {
      if (c.cells[i].starts_with("~"))
        EXPECT_TRUE(std::regex_match(row[i], std::regex(c.cells[i].substr(1)))) << row[i];
      else
        EXPECT_EQ(row[i], c.cells[i]);
    }
    for (const std::string& detail : c.details)
      EXPECT_TRUE(Has(details, detail)) << detail << "\nnot in\n" << table;
  }
  // Only jobs with faults carry problems; the five-day mask names the days it lacks.
  EXPECT_FALSE(Has(Details(table, "good.ovj"), "problem"));
  EXPECT_FALSE(Has(Details(table, "off.ovj"), "problem"));
  EXPECT_NE(table.find("has no position 6 (on Sat Sun; next on Sat "), std::string::npos);
#ifndef _WIN32
  // The words the program gets, and the system's reasons.
  EXPECT_TRUE(Has(Details(table, "good.ovj"), "words    \"" + BuiltProgram("tests/job_probe") +
                                                  "\" \"" + (dir_ / "out.txt") + "\" \"good\""));
  EXPECT_TRUE(Has(Details(table, "nocmd.ovj"), cannotStart + " of the job " + path +
                                                   "nocmd.ovj: the command line names no program"));
  EXPECT_TRUE(
      Has(Details(table, "missing.ovj"), cannotStart + "no-such-program-ovstatus --x of the job " +
                                             path + "missing.ovj: No such file or directory"));
#endif
}

TEST_F(StatusE2ETest, JsonHoldsTheSameFacts) {
  Job("good.ovj",
      {{"do_schedule", "1"}, {"days", "1111100"}, {"time", "12:00"}, {"cmd", Probe("good")}});
  WriteBytes(dir_ / "ovsched.dat", Probe("good") + "=2003-01-27 12:00:00\r\n");
  // Quotes, backslashes and a terminal escape in a command line.
  const std::string odd = "say \"hi\" C:\\dir\\x \x1b[2J done";
  Job("odd.ovj", {{"do_schedule", "0"}, {"days", "1111111"}, {"time", "10:00"}, {"cmd", odd}});
  WriteJobFile(jobs_ + "short.ovj", "do_schedule=1", 5);

  const Run run = Status({"--json", "--next", "3"});
  EXPECT_EQ(run.code, 1);
  const JsonValue document = Json(run.out);
  EXPECT_EQ(document["program_folder"].Text(), dir_.path());
  EXPECT_EQ(document["jobs_folder"].Text(), jobs_);
  EXPECT_EQ(document["exit_code"].Number(), 1);
  // No scheduler runs, and none is registered: nothing will start the jobs.
  ASSERT_EQ(document["problems"].Size(), 1u);
  EXPECT_TRUE(document["problems"][0].Text().ends_with("nothing will start these jobs"));
  EXPECT_EQ(document["jobs"].Size(), 3u);

  const JsonValue& good = JobNamed(document, "good.ovj");
  EXPECT_TRUE(good["readable"].Bool());
  EXPECT_TRUE(good["scheduled"].Bool());
  EXPECT_EQ(good["days"].Text(), "1111100");
  EXPECT_EQ(good["days_in_words"].Text(), "Mon\u2013Fri");
  EXPECT_EQ(good["time"].Text(), "12:00");
  EXPECT_EQ(good["command"].Text(), Probe("good"));
  EXPECT_FALSE(good["program"].IsNull());
  EXPECT_EQ(good["last_run"].Text(), "2003-01-27 12:00:00");
  EXPECT_TRUE(good["runs"].Bool());
  EXPECT_TRUE(good["never"].IsNull());
  EXPECT_EQ(good["problems"].Size(), 0u);
  const JsonValue& windows = good["next_windows"];
  ASSERT_EQ(windows.Size(), 3u);
  for (size_t i = 0; i < windows.Size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(
        std::regex_match(windows[i]["opens"].Text(), std::regex("\\d{4}-\\d\\d-\\d\\dT12:00:00[+-]\\d\\d:\\d\\d")));
    EXPECT_TRUE(
        std::regex_match(windows[i]["closes"].Text(), std::regex("\\d{4}-\\d\\d-\\d\\dT12:05:00[+-]\\d\\d:\\d\\d")));
    if (i > 0) {
      EXPECT_LT(windows[i - 1]["seconds_until"].Number(), windows[i]["seconds_until"].Number());
    }
  }
#ifndef _WIN32
  EXPECT_EQ(good["words"].Size(), 3u);
  EXPECT_EQ(good["words"][2].Text(), "good");
  EXPECT_FALSE(document["scheduler"]["running"].Bool());
  EXPECT_FALSE(document["autostart"]["registered"].Bool());
#else
  EXPECT_TRUE(good["words"].IsNull());
#endif

  const JsonValue& oddJob = JobNamed(document, "odd.ovj");
  EXPECT_EQ(oddJob["command"].Text(), odd);
  EXPECT_FALSE(oddJob["scheduled"].Bool());
  EXPECT_FALSE(oddJob["runs"].Bool());
  EXPECT_EQ(oddJob["never"].Text(), "it is not scheduled (do_schedule is not 1)");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);

  const JsonValue& broken = JobNamed(document, "short.ovj");
  EXPECT_FALSE(broken["readable"].Bool());
  EXPECT_TRUE(broken["days"].IsNull());
  EXPECT_TRUE(broken["command"].IsNull());
  ASSERT_EQ(broken["problems"].Size(), 1u);
  EXPECT_EQ(broken["problems"][0].Text(),
            "Job file " + jobs_ + "short.ovj: List index out of bounds (22)");

  // The table shows the escape, not the control character.
  const Run table = Status({});
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  EXPECT_NE(table.out.find("command  say \"hi\" C:\\dir\\x \\x1b[2J done"), std::string::npos)
      << table.out;
}

TEST_F(StatusE2ETest, ExitCodesAndTheCommandLine) {
  Job("good.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe("good")}});
  TempDir other;
  fs::create_directory(other / "Backup Jobs");
  WriteJobFile(other / "Backup Jobs\\short.ovj", "do_schedule=1", 5);
  TempDir empty;
  // Folders as people type them, without the delimiter at the end (which a Windows command
  // line would read as escaping the closing quote).
  const std::string otherFolder = other.path().substr(0, other.path().size() - 1);
  const std::string emptyFolder = empty.path().substr(0, empty.path().size() - 1);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // what the output begins with
    std::string err;  // what standard error holds
  };
  const Case cases[] = {
      // A scheduled job that nothing will start: no scheduler runs, none is registered.
      {{}, 1, "Orvane Scheduler in " + dir_.path() + "\n", ""},
      {{"--json"}, 1, "{\n", ""},
      {{"--next=2"}, 1, "Orvane Scheduler in ", ""},
      {{otherFolder}, 1, "Orvane Scheduler in " + other.path() + "\n", ""},
      {{"--", emptyFolder}, 0, "Orvane Scheduler in " + empty.path() + "\n", ""},
      {{"--help"}, 0, "Usage: ovstatus [--json] [--next N] [--days N] [FOLDER]\n", ""},
      {{"--history"}, 0, "No job was started yet.\n", ""},
      {{"--history", "good", otherFolder},
       2,
       "",
       "ovstatus: no job \"good\" in " + other.path() + "Backup Jobs" + NativePath("\\") +
           "; the jobs are: short.ovj\n"},
      {{"--history", "daily.ovj", emptyFolder},
       2,
       "",
       "ovstatus: no job \"daily.ovj\" in " + empty.path() + "Backup Jobs" + NativePath("\\") +
           "; it holds no job file\n"},
#ifdef _WIN32
      {{"/?"}, 0, "Usage: ovstatus [--json] [--next N] [--days N] [FOLDER]\n", ""},
#else
      {{"/?"}, 2, "", "ovstatus: there is no folder /?\n"},
#endif
      {{"--days=0"}, 2, "", "ovstatus: --days needs a number from 1 to 1000, not '0'\n"},
      {{"--version"}, 0, "ovstatus (Orvane Scheduler) 1.0.0\n", ""},
      {{"--frobnicate"}, 2, "", "ovstatus: unknown option '--frobnicate'\n"},
      {{"--next", "0"}, 2, "", "ovstatus: --next needs a number from 1 to 1000, not '0'\n"},
      {{"--next=1001"}, 2, "", "ovstatus: --next needs a number from 1 to 1000, not '1001'\n"},
      {{"--next"}, 2, "", "ovstatus: --next needs a number\n"},
      {{otherFolder, emptyFolder}, 2, "", "ovstatus: only one folder may be given\n"},
      {{dir_ / "nowhere"}, 2, "", "ovstatus: there is no folder " + (dir_ / "nowhere") + "\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    const Run run = Status(c.args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    if (c.code == 2) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err + "Try 'ovstatus --help' for more information.\n");
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
  // A folder without a jobs folder says so.
  EXPECT_NE(Status({emptyFolder})
                .out.find("note        there is no jobs folder " + empty.path() + "Backup Jobs"),
            std::string::npos);
}

// --history names a job by its file name, with or without ".ovj", letter case aside on
// Windows alone; a name that no job has is a mistake of the command line.
TEST_F(StatusE2ETest, HistoryNamesAJobWithOrWithoutItsExtension) {
  // The names as the error shows them: a name that could drive the terminal is escaped.
  std::vector<std::pair<std::string, std::string>> names = {
      {"daily.ovj", "daily.ovj"}, {"daily.ovj.ovj", "daily.ovj.ovj"}, {"Weekly.ovj", "Weekly.ovj"}};
#ifndef _WIN32
  names.push_back({"clear\x1b[2J.ovj", "clear\\x1b[2J.ovj"});
#endif
  for (const auto& [name, shown] : names)
    Job(name, {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", "x"}});
  const std::string unknown = "; the jobs are: ";
  const std::string folder = dir_.path().substr(0, dir_.path().size() - 1);
  struct Case {
    std::vector<std::string> args;
    std::string job;  // the job found; empty when none is
  };
#ifdef _WIN32
  const std::string anyCase = "Weekly.ovj";
#else
  const std::string anyCase;
#endif
  const Case cases[] = {
      {{"daily"}, "daily.ovj"},
      {{"daily.ovj"}, "daily.ovj"},
      {{"daily.ovj.ovj"}, "daily.ovj.ovj"},
      {{"Weekly"}, "Weekly.ovj"},
      {{"weekly"}, anyCase},
      {{"WEEKLY.OVJ"}, anyCase},
      {{"monthly"}, ""},
      {{jobs_ + "daily.ovj"}, "daily.ovj"},
      {{"daily", folder}, "daily.ovj"},
      {{folder}, "-"},  // the folder: every job
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--history"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front());
    const Run run = Status(args);
    if (c.job == "-") {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.out, "No job was started yet.\n");
    } else if (!c.job.empty()) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.out, "No start of " + c.job + " is recorded.\n");
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.code, 2);
      EXPECT_EQ(run.out, "");
      const std::string error = "ovstatus: no job \"" + c.args.front() + "\" in " + jobs_ + unknown;
      EXPECT_TRUE(run.err.starts_with(error)) << run.err;
      EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
      const std::string list = run.err.substr(0, run.err.find('\n')).substr(error.size());
      size_t size = 0;
      for (const auto& [name, shown] : names) {
        size += (size ? 2 : 0) + shown.size();
        EXPECT_NE(list.find(shown), std::string::npos) << list;
      }
      EXPECT_EQ(list.size(), size) << list;
    }
  }
}

TEST_F(StatusE2ETest, TheSchedulerAndTheBackupApplicationAreSeenRunning) {
  Job("good.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe("good")}});
#ifndef _WIN32
  // Windows names are machine-wide: a scheduler of another test may hold one meanwhile.
  const Run idle = Status({});
  EXPECT_NE(idle.out.find("\n  scheduler   not running\n"), std::string::npos) << idle.out;
  EXPECT_NE(idle.out.find("\n  backup app  not running\n"), std::string::npos) << idle.out;
#endif
  // Stand-ins hold the scheduler's lock of the program folder and the backup application's
  // mutex. Where another scheduler already holds the name (Windows), the stand-in ends at
  // once and the name is held all the same.
  ChildProcess::Options options;
  options.env = {{"XDG_RUNTIME_DIR", dir_ / "run"}};
  std::vector<std::unique_ptr<ChildProcess>> holders;
  const std::vector<std::string> names = {kInstanceMutexName, "QuckkyIpyds_3j44730z137"};
  std::vector<bool> ours;  // held by our stand-in, not by another test's program
  for (const std::string& name : names) {
    const std::string marker = dir_ / (name + ".held");
    std::vector<std::string> args{name, marker};
    if (name == kInstanceMutexName) args.push_back(dir_.path());
    auto& holder = holders.emplace_back(
        std::make_unique<ChildProcess>(BuiltProgram("tests/hold_mutex"), args, options));
    int code;
    ASSERT_TRUE(WaitUntil(60, [&] { return fs::exists(marker) || holder->WaitForExit(0, code); }));
    ours.push_back(fs::exists(marker));
  }
  // A name another test's program holds may be let go at any moment: only names our
  // stand-ins hold are sure to be seen.
  const Run held = Status({});
  const JsonValue document = Json(Status({"--json"}).out);
  if (ours[0]) {
    EXPECT_NE(held.out.find("\n  scheduler   running\n"), std::string::npos) << held.out;
    EXPECT_TRUE(document["scheduler"]["running"].Bool());
  }
  if (ours[1]) {
    EXPECT_NE(held.out.find("\n  backup app  running\n"), std::string::npos) << held.out;
    EXPECT_TRUE(document["backup_application"]["running"].Bool());
  }
  for (const std::string& name : names) fs::remove(dir_ / (name + ".held"));
  for (auto& holder : holders) {
    int code;
    holder->WaitForExit(30, code);
  }
}

// "Running" is said of the scheduler of the folder asked about; a scheduler of another
// folder, which on Windows holds the one name of all schedulers, is named as such.
TEST_F(StatusE2ETest, RunningMeansTheSchedulerOfThisProgramFolder) {
  TempDir oursRoot, theirsRoot;
  const SchedProgram ours(oursRoot.path()), theirs(theirsRoot.path());
  for (const SchedProgram* program : {&ours, &theirs})
    program->DueJob("daily.ovj", "1111111", SchedProgram::TimeText(12 * 3600), "daily");
#ifdef _WIN32
  const bool otherNamed = true;
  const std::string elsewhere =
      "not running here (a scheduler of another program folder is running)";
#else
  const bool otherNamed = false;  // no name is shared beyond a folder
  const std::string elsewhere = "not running";
#endif
  auto scheduler = ours.Start();
  ASSERT_TRUE(WaitUntil(60, [&] { return !ReadHistory(ours.dir).empty(); })) << ours.Errors();
  std::string table, json;
  ours.Status({}, table);
  EXPECT_NE(table.find("\n  scheduler   running\n"), std::string::npos) << table;
  theirs.Status({}, table);
  EXPECT_NE(table.find("\n  scheduler   " + elsewhere + "\n"), std::string::npos) << table;
  theirs.Status({"--json"}, json);
  const JsonValue document = Json(json);
  EXPECT_FALSE(document["scheduler"]["running"].Bool());
  EXPECT_EQ(document["scheduler"]["other_folder_running"].Bool(), otherNamed);

  // Once it has ended, no scheduler runs.
  scheduler->Stop();
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(30, code));
  theirs.Status({}, table);
  EXPECT_NE(table.find("\n  scheduler   not running\n"), std::string::npos) << table;
}

// Windows keeps the value in the machine's Run key, which the scheduler's own tests use
// at the same time under Wine.
#ifndef _WIN32
TEST_F(StatusE2ETest, TheAutostartValueNamesTheSchedulerBesideIt) {
  Job("good.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe("good")}});
  const std::string scheduler = dir_.path() + std::string(kExpectedExeName);
  // Characters that the desktop entry's Exec value quotes or escapes.
  const std::string oddPath = dir_.path() + "with \"quotes\" $HOME 100% back\\slash`";
  struct Case {
    std::string registered;  // the path the autostart value names; empty for none
    std::string line;
    bool namesScheduler;
    std::string replaceable;  // why another user could replace what it names
  };
  const Case cases[] = {
      {"", "not registered", false, ""},
      {scheduler, "registered: " + scheduler, true, ""},
      {"/elsewhere/ovsched", "registered for /elsewhere/ovsched, not for " + scheduler, false, ""},
      {oddPath, "registered for " + oddPath + ", not for " + scheduler, false, ""},
      {"/tmp/ovsched", "registered for /tmp/ovsched, not for " + scheduler, false,
       "/tmp: other users can write to it"},
  };
  ScopedSandbox sandbox(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.registered.empty())
      platform::DeleteAutostartValue(kAppTitle);
    else
      ASSERT_TRUE(platform::WriteAutostartValue(kAppTitle, c.registered));
    const Run run = Status({});
    EXPECT_NE(run.out.find("\n  autostart   " + c.line + "\n"), std::string::npos) << run.out;
    const std::string problem = "\n  problem     The autostart value names " + c.registered +
                                ", which another user could replace (" + c.replaceable + ")\n";
    EXPECT_EQ(run.out.find(problem) != std::string::npos, !c.replaceable.empty()) << run.out;
    // A value that names another scheduler starts none of these jobs.
    EXPECT_EQ(run.code, c.replaceable.empty() && c.namesScheduler ? 0 : 1);
    const JsonValue document = Json(Status({"--json"}).out);
    EXPECT_EQ(document["autostart"]["registered"].Bool(), !c.registered.empty());
    EXPECT_EQ(document["autostart"]["names_this_scheduler"].Bool(), c.namesScheduler);
    if (!c.registered.empty()) {
      EXPECT_EQ(document["autostart"]["path"].Text(), c.registered);
    }
    if (c.replaceable.empty())
      EXPECT_TRUE(document["autostart"]["replaceable_by_others"].IsNull());
    else
      EXPECT_EQ(document["autostart"]["replaceable_by_others"].Text(), c.replaceable);
  }
}
#endif

#ifndef _WIN32
// The last Sunday of a month, as a local date at 00:00.
TDateTime LastSunday(int year, int month) {
  TDateTime day = EncodeDate(month == 12 ? year + 1 : year, month % 12 + 1, 1) - 1;
  while (DayOfWeek(day) != 1) day -= 1;
  return day;
}

TEST_F(StatusE2ETest, ClockChangesInTheLocalTimeZone) {
  // Central European time: forward at 02:00 on the last Sunday of March, back at 03:00 on
  // the last Sunday of October.
  const std::vector<std::pair<std::string, std::string>> zone = {
      {"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  const TDateTime today = Date();
  int year, month, day;
  DecodeDate(today, year, month, day);
  auto next = [&](int changeMonth) {
    TDateTime change = LastSunday(year, changeMonth);
    if (change < today + 2) change = LastSunday(year + 1, changeMonth);
    return change;
  };
  const TDateTime forward = next(3), back = next(10);
  if (std::abs(forward - today) < 2 || std::abs(back - today) < 2)
    GTEST_SKIP() << "a clock change is too near to tell its year from here";
  ScopedSettings settings;
  const std::string forwardDate = FormatDateTime("yyyy-mm-dd", forward);
  const std::string backDate = FormatDateTime("yyyy-mm-dd", back);

  Job("skipped.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "02:30"}, {"cmd", Probe("a")}});
  Job("late.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "02:58"}, {"cmd", Probe("b")}});
  Job("weekdays.ovj",
      {{"do_schedule", "1"}, {"days", "1111100"}, {"time", "02:30"}, {"cmd", Probe("c")}});
  Job("noon.ovj",
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe("d")}});

  const Run run = Status({}, zone);
  EXPECT_EQ(run.code, 1) << run.out;  // nothing will start the jobs; the warnings are none
  const std::vector<std::string> skipped = Details(run.out, "skipped.ovj");
  EXPECT_TRUE(Has(skipped, "warning  on " + forwardDate +
                               " the clock goes forward from 02:00 to 03:00: the window at 02:30 "
                               "does not occur that day and the job does not start"))
      << run.out;
  EXPECT_TRUE(Has(skipped, "warning  on " + backDate +
                               " the clock goes back from 03:00 to 02:00: 02:30 comes twice and "
                               "the job starts only the first time"))
      << run.out;
  EXPECT_TRUE(Has(Details(run.out, "late.ovj"),
                  "warning  on " + forwardDate +
                      " the clock goes forward from 02:00 to 03:00: the window at 02:58 opens "
                      "late, at 03:00"))
      << run.out;
  // Neither change falls on a weekday, nor near noon.
  EXPECT_FALSE(Has(Details(run.out, "weekdays.ovj"), "warning"));
  EXPECT_FALSE(Has(Details(run.out, "noon.ovj"), "warning"));

  const JsonValue document = Json(Status({"--json"}, zone).out);
  EXPECT_EQ(JobNamed(document, "skipped.ovj")["warnings"].Size(), 2u);
  EXPECT_EQ(JobNamed(document, "noon.ovj")["warnings"].Size(), 0u);
}
#endif

// A run stored by a clock that ran ahead, and a last-run text that cannot be read, are shown
// as stored under the job, with what the scheduler does about them.
TEST_F(StatusE2ETest, StoredRunsThatDoNotCountAsTheyReadAreNamed) {
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  if (h == 23 && n >= 58) GTEST_SKIP() << "the day would change while the test runs";
  const std::string today = FormatDateTime("yyyy-mm-dd", Date());
  const std::string later = FormatDateTime("yyyy-mm-dd", Date() + 2);
  for (const char* name : {"ahead", "unread"})
    Job(std::string(name) + ".ovj",
        {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", Probe(name)}});
  WriteBytes(dir_ / "ovsched.dat", Probe("ahead") + "=" + later + " 12:00:00\r\n" +
                                       Probe("unread") + "=" + today + " kl. 12.00\r\n");
  const std::string ahead = "stored by a clock that ran ahead; it does not count";
  const std::string unread =
      "cannot be read; its date, today, counts as a run today, and the next start writes the "
      "line anew";

  const Run table = Status({});
  // LAST RUN in the table's own form, the stored text with the note under it.
  const std::vector<std::string> aheadRow = Row(table.out, "ahead.ovj");
  ASSERT_EQ(aheadRow.size(), 5u) << table.out;
  EXPECT_TRUE(std::regex_match(aheadRow[4], std::regex("\\w{3} " + later + " 12:00"))) << table.out;
  EXPECT_TRUE(
      Has(Details(table.out, "ahead.ovj"), "stored   " + later + " 12:00:00 (" + ahead + ")"))
      << table.out;
  const std::vector<std::string> unreadRow = Row(table.out, "unread.ovj");
  ASSERT_EQ(unreadRow.size(), 5u) << table.out;
  EXPECT_EQ(unreadRow[4], "unreadable");
  EXPECT_TRUE(
      Has(Details(table.out, "unread.ovj"), "stored   " + today + " kl. 12.00 (" + unread + ")"))
      << table.out;
  // A problem of the store's line, not of the job file.
  EXPECT_TRUE(Has(Details(table.out, "unread.ovj"),
                  "problem  The last run of " + Probe("unread") + " in ovsched.dat, '" + today +
                      " kl. 12.00', cannot be read"));

  const JsonValue document = Json(Status({"--json"}).out);
  EXPECT_EQ(JobNamed(document, "ahead.ovj")["last_run_note"].Text(), ahead);
  EXPECT_EQ(JobNamed(document, "unread.ovj")["last_run_note"].Text(), unread);
  EXPECT_TRUE(JobNamed(document, "unread.ovj")["runs"].Bool());
}

// The days a mask lacks are named in the status command's own words, "Wed–Sun" with an
// en dash; a problem quotes them beside the system's text, and both outputs show the dash
// once converted, whatever the system's code page.
TEST_F(StatusE2ETest, ItsOwnWordsInAProblemAreWrittenAsTheyAre) {
  Job("twodays.ovj",
      {{"do_schedule", "1"}, {"days", "11"}, {"time", "12:00"}, {"cmd", Probe("two")}});
  // The next day without a position: today from Wednesday to Sunday, else Wednesday.
  const int today = (DayOfWeek(Date()) + 5) % 7 + 1;
  const std::string missing = "has no position " + std::to_string(today >= 3 ? today : 3) +
                              " (on Wed\u2013Sun; next on ";

  const Run table = Status({});
  EXPECT_EQ(table.code, 1);
  EXPECT_NE(table.out.find(missing), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("\ntwodays.ovj  yes        Mon Tue"), std::string::npos) << table.out;

  const JsonValue document = Json(Status({"--json"}).out);
  const JsonValue& job = JobNamed(document, "twodays.ovj");
  ASSERT_GE(job["problems"].Size(), 1u);
  EXPECT_NE(job["problems"][0].Text().find(missing), std::string::npos)
      << job["problems"][0].Text();
}

}  // namespace
