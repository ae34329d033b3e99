// End to end on Linux: the real scheduler and status command, run as the test user, meet
// what a second user on the machine can do to their files: a program folder others may
// write, a FIFO for a store, a lock held on the log, a file-size limit, a store of
// gigabytes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/Autostart.h"
#include "support/SchedProgram.h"
#include "support/TestUser.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's allocator cannot run under a memory limit
#else
constexpr bool kSanitized = false;
#endif

class SchedFileSafetyE2ETest : public SchedProgramTest {
 protected:
  void SetUp() override {
    SchedProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::copy_file(BuiltProgram("ovstatus"), status_);
  }

  struct StatusRun {
    bool ended = false;
    int code = -1;
    std::string out, err;
  };
  // The status command on a program folder (by default the test's), run as the test user.
  StatusRun Status(const SchedProgram* program = nullptr, long long memoryLimit = 0,
                   const std::vector<std::string>& arguments = {}) {
    if (!program) program = &program_;
    ChildProcess::Options options;
    options.env = {{"XDG_CONFIG_HOME", program->root + "config"},
                   {"XDG_RUNTIME_DIR", program->root + "run"}};
    options.outFile = program->root + "status-out.txt";
    options.errFile = program->root + "status-err.txt";
    options.unprivileged = true;
    options.memoryLimit = memoryLimit;
    std::vector<std::string> args = arguments;
    args.push_back(program->dir);
    StatusRun run;
    {
      ChildProcess status(status_, args, options);
      run.ended = status.WaitForExit(60, run.code);
    }
    run.out = ReadBytes(options.outFile);
    run.err = ReadBytes(options.errFile);
    return run;
  }
  // The report line the scheduler writes to standard error.
  static std::string Shown(const std::string& message) {
    return "Orvane Scheduler: " + message + "\n";
  }
  bool ErrorsHold(const std::string& line, double seconds = 30) const {
    return WaitUntil(seconds, [&] { return program_.Errors().find(line) != std::string::npos; });
  }
  std::string FallbackLog() const { return ReadBytes(dir_ / "state\\orvane-scheduler\\log.txt"); }

  const std::string status_ = dir_ / "ovstatus";
};

TEST_F(SchedFileSafetyE2ETest, AProgramFolderOthersMayWriteIsNotRunFrom) {
  if (!TestsRunAsRoot()) GTEST_SKIP() << "the folder's group can only be set by root";
  struct Case {
    const char* what;
    mode_t mode;
    gid_t group;
    const char* acl;  // the folder's access list, or none
    bool above;       // the folder above it is a sticky one that every user may write
    bool refused;
  };
  const Case cases[] = {
      {"every user may write it", 0777, TheTestUser().gid, nullptr, false, true},
      {"a group with other members may write it", 0775, kNobody, nullptr, false, true},
      {"the user's private group may write it", 0775, TheTestUser().gid, nullptr, false, false},
      {"its access list lets another user write it", 0755, TheTestUser().gid,
       "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx", false, true},
      {"every user may write the folder above it", 0755, TheTestUser().gid, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SchedProgram program(dir.path());
    const std::string root = dir.path().substr(0, dir.path().size() - 1);
    program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(2), "daily");
    {
      // The entry an earlier start from this place wrote.
      ScopedSandbox sandbox(dir);
      ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", program.exe));
    }
    GiveToTestUser(dir / "config\\autostart");
    ASSERT_EQ(chown(program.dir.c_str(), TheTestUser().uid, c.group), 0);
    ASSERT_EQ(chmod(program.dir.c_str(), c.mode), 0);
    if (c.acl) SetAccessList(program.dir, c.acl);
    if (c.above) ASSERT_EQ(chmod(root.c_str(), 01777), 0);
    auto scheduler = program.Start({}, true);
    int code = -1;
    if (!c.refused) {
      ASSERT_TRUE(WaitUntil(30, [&] { return program.Ran().size() == 1; })) << program.Errors();
      EXPECT_NE(program.Autostart(), "");
      EXPECT_FALSE(scheduler->WaitForExit(0, code));
      continue;
    }
    const std::string others = "other users can write to it";
    const std::string fault =
        "The scheduler does not run from the program folder " + program.dir + ": " +
        (c.above ? "another user could replace it (" + root + ": " + others + ")" : others);
    ASSERT_TRUE(scheduler->WaitForExit(30, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(program.Errors(), Shown(fault));
    EXPECT_EQ(program.Autostart(), "");
    Pause(3);
    EXPECT_TRUE(program.Ran().empty());
    // The report is kept outside the folder others may write.
    EXPECT_NE(ReadBytes(dir / "state\\orvane-scheduler\\log.txt").find("\t" + fault + "\r\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(program.dir + "log.txt"));

    // The status command names the same fault as a problem.
    const StatusRun status = Status(&program);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 1);
    EXPECT_NE(status.out.find(fault), std::string::npos) << status.out;
    chmod(root.c_str(), 0755);
  }
}

// The program folder and the jobs folder are looked at again at every pass: one that
// another user came to be able to change while the scheduler ran starts no job. The
// scheduler leaves a program folder as it would at start-up, and no longer registers for
// either.
TEST_F(SchedFileSafetyE2ETest, AFolderOthersCameToWriteStartsNoJob) {
  if (!TestsRunAsRoot()) GTEST_SKIP() << "only root can change the folders under the scheduler";
  struct Case {
    const char* what;
    bool programFolder;  // else the jobs folder
    const char* acl;     // the access list it comes to have; else it becomes 0777
  };
  const Case cases[] = {
      {"every user came to be able to write the program folder", true, nullptr},
      {"an access list came to let another user write the program folder", true,
       "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"},
      {"every user came to be able to write the jobs folder", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SchedProgram program(dir.path());
    program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(5), "daily");
    auto scheduler = program.Start({}, true);
    ASSERT_TRUE(WaitUntil(30, [&] { return program.Autostart() != ""; })) << program.Errors();
    const std::string folder = c.programFolder ? program.dir : program.jobs;
    if (c.acl)
      SetAccessList(folder, c.acl);
    else
      ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    const std::string fault =
        c.programFolder ? "The scheduler does not run from the program folder " + folder +
                              ": other users can write to it"
                        : "The jobs folder " + folder + " is not read: other users can write to it";
    ASSERT_TRUE(WaitUntil(30, [&] {
      return program.Errors().find(Shown(fault)) != std::string::npos;
    })) << program.Errors();
    Pause(2);
    EXPECT_TRUE(program.Ran().empty());
    EXPECT_EQ(program.Autostart(), "");
    int code = -1;
    if (c.programFolder) {
      EXPECT_TRUE(scheduler->WaitForExit(10, code));
      EXPECT_EQ(code, 0);
      EXPECT_NE(ReadBytes(dir / "state\\orvane-scheduler\\log.txt").find("\t" + fault + "\r\n"),
                std::string::npos);
    } else {
      EXPECT_FALSE(scheduler->WaitForExit(0, code));
    }
  }
}

// The instance lock is the user's alone: a lock held from outside is reported and ends the
// scheduler with an error, a lock file that others could open is made private again, and
// only a scheduler of the user's own counts as running.
TEST_F(SchedFileSafetyE2ETest, TheInstanceLockIsTheUsersAlone) {
  if (!TestsRunAsRoot()) GTEST_SKIP() << "another user's lock can only be laid out by root";
  const std::string lock = program_.dir + "ovsched.lock";
  // As a looser umask left it: any user may open it, and one who did holds a lock on it.
  WriteBytes(lock, "");
  chmod(lock.c_str(), 0644);
  GiveToTestUser(lock);
  const std::string marker = dir_ / "held";
  auto holder = std::make_unique<ChildProcess>(BuiltProgram("tests/hold_file"),
                                               std::vector<std::string>{lock, marker, "record"});
  ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(marker); }));
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4), "daily");
  auto scheduler = program_.Start({}, true);
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(30, code));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(program_.Errors(), Shown("The scheduler does not run: its lock " + lock +
                                     " cannot be taken: a process of another user holds it"));
  StatusRun status = Status();
  EXPECT_NE(status.out.find("\n  scheduler   not running\n"), std::string::npos) << status.out;

  // Once it lets go, the scheduler takes the lock, made private, and a second scheduler
  // of the user's leaves at once, saying so in the log alone.
  fs::remove(marker);
  ASSERT_TRUE(holder->WaitForExit(30, code));
  scheduler = program_.Start({}, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Autostart() != ""; })) << program_.Errors();
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  status = Status();
  EXPECT_NE(status.out.find("\n  scheduler   running\n"), std::string::npos) << status.out;
  {
    ChildProcess::Options options;
    options.env = {{"XDG_CONFIG_HOME", program_.root + "config"},
                   {"XDG_RUNTIME_DIR", program_.root + "run"},
                   {"XDG_STATE_HOME", program_.root + "state"}};
    options.errFile = program_.root + "second-err.txt";
    options.unprivileged = true;
    ChildProcess second(program_.exe, {}, options);
    ASSERT_TRUE(second.WaitForExit(30, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(options.errFile), "");
  }
  const std::string log = ReadBytes(program_.dir + "log.txt");
  const std::string line = "\tThe scheduler runs already from the program folder " + program_.dir +
                           ": this start ends\r\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line));
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  EXPECT_FALSE(scheduler->WaitForExit(0, code));
}

TEST_F(SchedFileSafetyE2ETest, AFifoForAStoreStallsNeitherProgram) {
  std::string stored;
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4, &stored), "daily");
  ASSERT_EQ(mkfifo(program_.store.c_str(), 0600), 0);
  GiveToTestUser(program_.store);

  const StatusRun status = Status();
  ASSERT_TRUE(status.ended) << "ovstatus waits on the FIFO";
  EXPECT_EQ(status.code, 1);
  EXPECT_NE(status.out.find("Cannot open file " + program_.store + ": it is not a regular file"),
            std::string::npos)
      << status.out;

  auto scheduler = program_.Start({}, true);
  const std::string fault = "Cannot open file " + program_.store +
                            ": it is not a regular file: no job is started until it can be read";
  ASSERT_TRUE(ErrorsHold(Shown(fault))) << program_.Errors();
  Pause(5);  // past the job's time: it is not started while the store cannot be read
  EXPECT_TRUE(program_.Ran().empty());
  EXPECT_EQ(program_.Errors(), Shown(fault));  // once, however many passes try

  // Once the store can be read (here: there is none), a pass inside the window starts it.
  fs::remove(program_.store);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  EXPECT_EQ(program_.StoreLines(),
            std::vector<std::string>{program_.Command("daily") + "=" + stored});
  scheduler->Stop();
  int code = -1;
  EXPECT_TRUE(scheduler->WaitForExit(10, code));
  EXPECT_EQ(code, 0);
}

TEST_F(SchedFileSafetyE2ETest, TheStatusCommandNamesFilesTheSchedulerCannotUse) {
  struct Case {
    const char* what;
    std::function<void(const SchedProgram&)> layOut;
    const char* file;     // the file the problem names, in the program folder
    const char* problem;  // after "Cannot open file PATH" or "Cannot create file PATH"
    bool needsRoot;
  };
  const Case cases[] = {
      {"nothing in the way", [](const SchedProgram&) {}, "", "", false},
      {"a program folder the user may not write",
       [](const SchedProgram& p) { chmod(p.dir.c_str(), 0555); }, "ovsched.dat",
       " (Permission denied): a job that falls due is not started", true},
      {"a store that is a link",
       [](const SchedProgram& p) { fs::create_symlink(p.root + "elsewhere", p.store); },
       "ovsched.dat", ": it is a symbolic link", false},
      {"a skip list that is a FIFO",
       [](const SchedProgram& p) {
         mkfifo((p.dir + "skip_paths.txt").c_str(), 0600);
         GiveToTestUser(p.dir + "skip_paths.txt");
       },
       "skip_paths.txt", ": it is not a regular file", false},
      {"a skip list of another user's",
       [](const SchedProgram& p) {
         WriteBytes(p.dir + "skip_paths.txt", "Private\r\n");
         ASSERT_EQ(chown((p.dir + "skip_paths.txt").c_str(), kNobody, kNobody), 0);
       },
       "skip_paths.txt", ": owned by another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !TestsRunAsRoot()) continue;
    TempDir dir;
    SchedProgram program(dir.path());
    GiveToTestUser(program.dir);
    WriteJobFile(program.jobs + "daily.ovj",
                 ScheduleRecord({{"do_schedule", "1"},
                                 {"days", "1111111"},
                                 {"time", "12:00"},
                                 {"cmd", "/bin/true"}}));
    c.layOut(program);
    const StatusRun status = Status(&program);
    ASSERT_TRUE(status.ended);
    if (*c.problem == 0) {
      // No scheduler runs there: that the jobs will not start is the only problem.
      EXPECT_EQ(status.code, 1) << status.out;
      EXPECT_EQ(status.out.find("problem"), status.out.rfind("problem")) << status.out;
      EXPECT_NE(status.out.find("nothing will start these jobs"), std::string::npos);
      continue;
    }
    EXPECT_EQ(status.code, 1);
    const std::string verb = std::string(c.problem).starts_with(" (") ? "create" : "open";
    EXPECT_NE(status.out.find("Cannot " + verb + " file " + program.dir + c.file + c.problem),
              std::string::npos)
        << status.out;
  }
}

TEST_F(SchedFileSafetyE2ETest, ALockHeldOnTheLogDoesNotDelayAJob) {
  // A log as it was created before: any user may read it, so any user may lock it.
  const std::string log = program_.dir + "log.txt";
  WriteBytes(log, "");
  chmod(log.c_str(), 0644);
  GiveToTestUser(log);
  const std::string marker = dir_ / "held";
  ChildProcess holder(BuiltProgram("tests/hold_file"), {log, marker, "lock"});
  ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(marker); }));

  // A job file without a schedule record is reported, and logged, at the first pass.
  WriteBytes(program_.jobs + "broken.ovj", "one line\r\n");
  const TDateTime due = Now() + 4 / 86400.0;
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4), "daily");
  auto scheduler = program_.Start({}, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  // Started at the first pass after its time, not held up by the lock.
  EXPECT_LT((Now() - due) * 86400, 3.0);
  const std::string fault =
      "Job file " + program_.jobs + "broken.ovj: List index out of bounds (22)";
  EXPECT_NE(ReadBytes(log).find("\t" + fault + "\r\n"), std::string::npos) << ReadBytes(log);

  scheduler->Stop();
  int code = -1;
  EXPECT_TRUE(scheduler->WaitForExit(10, code));
  EXPECT_EQ(code, 0);
  fs::remove(marker);
}

TEST_F(SchedFileSafetyE2ETest, AFileSizeLimitDuringTheSkipListsRewriteKeepsTheUsersLines) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "/home/user/Private/folder " + std::to_string(i) + "\r\n";
  const std::string skipFile = program_.dir + "skip_paths.txt";
  WriteBytes(skipFile, lines);
  GiveToTestUser(skipFile);

  // The rewrite, with the defaults added, is larger than any file the scheduler may write.
  ChildProcess::Options limits;
  limits.fileSizeLimit = 256;
  program_.DueJob("idle.ovj", "0000000", "12:00:00", "idle");
  auto scheduler = program_.Start({}, true, limits);
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Autostart() != ""; })) << program_.Errors();
  Pause(1.5);  // its loop runs, where a stop is taken as the desktop means it
  scheduler->Stop();
  int code = -1;
  ASSERT_TRUE(scheduler->WaitForExit(10, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(skipFile), lines);
  EXPECT_FALSE(fs::exists(skipFile + ".tmp"));

  // Without the limit the defaults go after the user's lines.
  scheduler = program_.Start({}, true);
  EXPECT_TRUE(WaitUntil(30, [&] {
    return ReadBytes(skipFile).starts_with(lines + "Temporary Internet Files\r\n");
  }));
}

TEST_F(SchedFileSafetyE2ETest, EscapeSequencesInNamesAndCommandsReachNeitherTerminalNorLog) {
  // A job file named to clear the screen and set the terminal's title, without a schedule
  // record; a job whose command, turned right to left, cannot be started.
  WriteBytes(program_.jobs + "\x1b[2J\x1b]0;owned\x07.ovj", "one line\r\n");
  const std::string cmd = "no-such-program \x1b[31m\xe2\x80\xae" "gpj.exe";
  WriteJobFile(program_.jobs + "title.ovj",
               ScheduleRecord({{"do_schedule", "1"},
                               {"days", "1111111"},
                               {"time", SchedProgram::TimeIn(2)},
                               {"cmd", cmd}}));
  auto scheduler = program_.Start({}, true);
  ASSERT_TRUE(ErrorsHold(
      "Cannot start the command line no-such-program \\x1b[31m\\u{202E}gpj.exe of the job "))
      << program_.Errors();
  Pause(1.5);
  const std::pair<const char*, std::string> outputs[] = {
      {"standard error", program_.Errors()}, {"log", ReadBytes(program_.dir + "log.txt")}};
  for (const auto& [where, text] : outputs) {
    SCOPED_TRACE(where);
    for (const char* raw : {"\x1b", "\x07", "\xe2\x80\xae"})
      EXPECT_EQ(text.find(raw), std::string::npos);
    EXPECT_NE(text.find("\\x1b[2J\\x1b]0;owned\\x07.ovj"), std::string::npos);
  }
}

TEST_F(SchedFileSafetyE2ETest, AStoreOfGigabytesIsReportedAsTooLarge) {
  // Sparse: it takes no room on the disk, but claims two gigabytes.
  WriteBytes(program_.store, "run=2003-01-27 12:00:00\r\n");
  fs::resize_file(program_.store, 2ull << 30);
  GiveToTestUser(program_.store);
  const std::string fault = "Cannot open file " + program_.store + ": it is larger than 64 MiB";
  // A gigabyte of address space is ample for either program, and far from two.
  const long long memoryLimit = kSanitized ? 0 : 1ll << 30;

  const StatusRun status = Status(nullptr, memoryLimit);
  ASSERT_TRUE(status.ended);
  EXPECT_EQ(status.code, 1) << status.err;
  EXPECT_NE(status.out.find(fault), std::string::npos) << status.out;

  ChildProcess::Options limits;
  limits.memoryLimit = memoryLimit;
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(2), "daily");
  auto scheduler = program_.Start({}, true, limits);
  ASSERT_TRUE(ErrorsHold(Shown(fault + ": no job is started until it can be read")))
      << program_.Errors();
  Pause(3);
  EXPECT_TRUE(program_.Ran().empty());
  int code = -1;
  EXPECT_FALSE(scheduler->WaitForExit(0, code));
  scheduler->Stop();
  EXPECT_TRUE(scheduler->WaitForExit(10, code));
  EXPECT_EQ(code, 0);
}

TEST_F(SchedFileSafetyE2ETest, RunningOutOfMemoryIsSaidInWords) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator cannot run under a memory limit";
  // A job file whose command is 60 MB: reading it takes more than the scheduler may have.
  const std::string huge = std::string(22, '\n') + "do_schedule=1,days=1111111,time=12:00,cmd=" +
                           std::string(60 << 20, 'x') + "\r\n";
  WriteBytes(program_.jobs + "huge.ovj", huge);
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3), "daily");
  ChildProcess::Options limits;
  limits.memoryLimit = 48ll << 20;
  auto scheduler = program_.Start({}, true, limits);
  ASSERT_TRUE(ErrorsHold(Shown("Job file " + program_.jobs + "huge.ovj: Out of memory")))
      << program_.Errors();
  // The other job still starts.
  EXPECT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  scheduler->Stop();
  int code = -1;
  EXPECT_TRUE(scheduler->WaitForExit(10, code));
  EXPECT_EQ(code, 0);
  fs::remove(program_.jobs + "huge.ovj");

  // The status command asked for a thousand windows of each of 300 jobs: what it would
  // write does not fit, and it says so instead of ending abruptly.
  for (int i = 0; i < 300; ++i)
    WriteJobFile(program_.jobs + "job" + std::to_string(i) + ".ovj",
                 ScheduleRecord({{"do_schedule", "1"},
                                 {"days", "1111111"},
                                 {"time", "12:00"},
                                 {"cmd", "/bin/true " + std::to_string(i)}}));
  const StatusRun status = Status(nullptr, 24ll << 20, {"--next", "1000"});
  ASSERT_TRUE(status.ended);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(status.err, "ovstatus: Out of memory\n");
  EXPECT_TRUE(status.out.empty());
}

}  // namespace
#endif
