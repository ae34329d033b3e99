// End to end on Linux: one scheduler per program folder however it was started, a
// scheduler that no failed write and no missing jobs folder ends, an executable under
// another name, and jobs that start from the program folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/Autostart.h"
#include "platform/Mutex.h"
#include "support/SchedProgram.h"
#include "support/TestUser.h"

namespace fs = std::filesystem;

namespace {

class SchedInstanceE2ETest : public SchedProgramTest {
 protected:
  // The line the job stand-in appended for one start, with what it adds on Linux.
  static std::string StartedLine(const std::string& tag) {
    return tag + "|session-leader|stdin-null\n";
  }
  bool LogHolds(const SchedProgram& program, const std::string& text) const {
    return WaitUntil(30, [&] {
      return ReadBytes(program.dir + "log.txt").find(text) != std::string::npos;
    });
  }
};

// What the desktop, a terminal, ssh or a broken session may leave in XDG_RUNTIME_DIR.
const std::pair<const char*, const char*> kRuntimeFolders[] = {
    {"the desktop's", nullptr}, {"none", ""}, {"a missing folder", "/nonexistent/run"}};

TEST_F(SchedInstanceE2ETest, StartsFromDifferentEnvironmentsGiveOneRun) {
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4), "daily");
  std::vector<std::unique_ptr<ChildProcess>> schedulers;
  for (const auto& [what, runtime] : kRuntimeFolders) {
    Env env;
    if (runtime) env.emplace_back("XDG_RUNTIME_DIR", runtime);
    schedulers.push_back(program_.Start(env, true));
  }
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); }));
  Pause(3);
  EXPECT_EQ(program_.Ran(), std::vector<std::string>{"daily"});
  // All but one ended at once, with exit code 0.
  int running = 0;
  for (auto& scheduler : schedulers) {
    int code = -1;
    if (scheduler->WaitForExit(0, code))
      EXPECT_EQ(code, 0);
    else
      ++running;
  }
  EXPECT_EQ(running, 1);
}

// Removes what it planted in /tmp at the end of the test.
struct Planted {
  std::string path;
  ~Planted() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

// Without XDG_RUNTIME_DIR the backup application's lock lies in a folder of the user's own
// in /tmp, made private: whatever another user put in its place first is not used.
TEST_F(SchedInstanceE2ETest, ALockFolderPlantedInTmpChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> plant;
    bool needsRoot;
  };
  const std::string target = dir_ / "target";
  fs::create_directory(target);
  GiveToTestUser(target);
  chmod(target.c_str(), 0700);
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
       false},
      {"a symbolic link to a folder of the user's",
       [&](const std::string& path) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); },
       false},
      {"a folder of another user's that every user may write",
       [](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
         ASSERT_EQ(chmod(path.c_str(), 0777), 0);
         ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
       },
       true},
      {"a folder of the user's that every user may write",
       [](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
         ASSERT_EQ(chmod(path.c_str(), 0777), 0);
         GiveToTestUser(path);
       },
       false},
  };
  const std::string folder = "/tmp/orvane-" + std::to_string(TheTestUser().uid);
  const std::string name = UniqueName("OrvaneTestBackupApp");
  // Whether a backup application of the test user's, started without XDG_RUNTIME_DIR,
  // holds its name as the scheduler's probe sees it.
  auto heldAsSeen = [&name] {
    return RunAsTestUser([&name] {
      unsetenv("XDG_RUNTIME_DIR");
      const platform::NamedMutex held(name);
      return platform::NamedMutexExists(name) ? std::string("seen") : std::string("not seen");
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !TestsRunAsRoot()) continue;
    Planted planted{folder};
    fs::remove_all(folder);
    c.plant(folder);
    EXPECT_EQ(heldAsSeen(), "not seen");
    EXPECT_FALSE(fs::exists(target + "/" + name + ".lock"));
    TempDir dir;
    SchedProgram program(dir.path());
    program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3), "daily");
    // Started without XDG_RUNTIME_DIR, as from a terminal or ssh.
    auto first = program.Start({{"XDG_RUNTIME_DIR", ""}}, true);
    auto second = program.Start({{"XDG_RUNTIME_DIR", ""}}, true);
    ASSERT_TRUE(WaitUntil(30, [&] { return !program.Ran().empty(); }))
        << ReadBytes(program.dir + "log.txt");
    Pause(3);
    EXPECT_EQ(program.Ran(), std::vector<std::string>{"daily"});
    int code = -1;
    EXPECT_NE(first->WaitForExit(0, code), second->WaitForExit(0, code));
  }
  // With nothing in the way, the folder is made the user's alone.
  Planted planted{folder};
  fs::remove_all(folder);
  EXPECT_EQ(heldAsSeen(), "seen");
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, TheTestUser().uid);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SchedInstanceE2ETest, AClosedPipeOrAFileSizeLimitLeavesTheSchedulerRunning) {
  struct Case {
    const char* what;
    long long fileSizeLimit;
  };
  const Case cases[] = {{"its log has reached the file-size limit", 8192},
                        {"its standard error is a pipe nobody reads", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SchedProgram program(dir.path());
    // A job file without a schedule record is reported at the first pass.
    WriteBytes(program.jobs + "broken.ovj", "one line\r\n");
    program.DueJob("later.ovj", "1111111", SchedProgram::TimeIn(5), "later");
    ChildProcess::Options limits;
    limits.fileSizeLimit = c.fileSizeLimit;
    std::unique_ptr<ChildProcess> scheduler;
    if (c.fileSizeLimit) {
      const std::string log = program.dir + "log.txt";
      WriteBytes(log, std::string(c.fileSizeLimit, 'x'));
      chmod(log.c_str(), 0600);
      GiveToTestUser(log);
      scheduler = program.Start({}, true, limits);
    } else {
      // Its standard error is opened once the test opens the pipe's other end, which is
      // closed again before the first report.
      ASSERT_EQ(mkfifo(program.errFile.c_str(), 0666), 0);
      scheduler = program.Start({}, true);
      const int reader = open(program.errFile.c_str(), O_RDONLY);
      ASSERT_GE(reader, 0);
      close(reader);
    }
    ASSERT_TRUE(WaitUntil(30, [&] { return !program.Ran().empty(); }))
        << ReadBytes(program.dir + "log.txt");
    int code = -1;
    EXPECT_FALSE(scheduler->WaitForExit(0, code)) << code;
    // The job itself starts with every signal at its default.
    EXPECT_EQ(ReadBytes(program.out), StartedLine("later"));
  }
}

TEST_F(SchedInstanceE2ETest, AJobsFolderThatCannotBeReachedKeepsTheSchedulerRegistered) {
  struct Case {
    const char* what;
    const char* target;   // the folder "Backup Jobs" links to, in the test's folder
    const char* blocked;  // a folder above it that may not be entered, or none
  };
  const Case cases[] = {
      {"a link to a drive that is not mounted", "media/usb/jobs", nullptr},
      {"a link into a folder the user may not enter", "locked/jobs", "locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SchedProgram program(dir.path());
    fs::remove(fs::path(program.jobs).parent_path());
    const std::string target = dir.path() + c.target;
    if (c.blocked) {
      fs::create_directories(target);
      ASSERT_EQ(chmod((dir.path() + c.blocked).c_str(), 0), 0);
    }
    ASSERT_EQ(symlink(target.c_str(), fs::path(program.jobs).parent_path().c_str()), 0);
    auto scheduler = program.Start({}, true);
    ASSERT_TRUE(LogHolds(program, "The jobs folder " + program.jobs))
        << ReadBytes(program.dir + "log.txt");
    Pause(2);
    int code = -1;
    EXPECT_FALSE(scheduler->WaitForExit(0, code));
    EXPECT_NE(program.Autostart(), "");

    // Once the folder can be reached, the next refresh reads it.
    if (c.blocked) chmod((dir.path() + c.blocked).c_str(), 0755);
    fs::create_directories(target);
    program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4), "daily");
    const std::string marker = program.outbox + "backup-app";
    auto backupApp = program.StartBackupApp(marker, true);
    ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(marker); }));
    EXPECT_TRUE(WaitUntil(30, [&] { return !program.Ran().empty(); }))
        << ReadBytes(program.dir + "log.txt");
    fs::remove(marker);
  }
}

TEST_F(SchedInstanceE2ETest, AnExecutableUnderAnotherNameRunsFromItsOwnFolder) {
  const std::string renamed = program_.dir + "orvane-backup-scheduler";
  fs::rename(program_.exe, renamed);
  std::string stored;
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3, &stored), "daily");
  auto scheduler = program_.Start({}, true, {}, renamed);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  EXPECT_EQ(program_.StoreLines(),
            std::vector<std::string>{program_.Command("daily") + "=" + stored});
  EXPECT_NE(program_.Autostart().find(renamed), std::string::npos);
  // The program name it was not started under is still logged.
  EXPECT_NE(ReadBytes(dir_ / "state\\orvane-scheduler\\log.txt").find("\tpn:"),
            std::string::npos);
}

TEST_F(SchedInstanceE2ETest, AnExecutableAnotherUserCouldReplaceIsNotRegistered) {
  // A program folder in a folder that others may change is not run from at all
  // (SchedFileSafetyE2ETest); an executable that others may write still runs.
  TempDir dir;
  SchedProgram program(dir.path());
  program.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3), "daily");
  {
    // The entry an earlier start from this place wrote.
    ScopedSandbox sandbox(dir);
    ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", program.exe));
  }
  GiveToTestUser(dir / "config\\autostart");
  ASSERT_NE(program.Autostart(), "");
  ASSERT_EQ(chmod(program.exe.c_str(), 0757), 0);

  auto scheduler = program.Start({}, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return program.Ran().size() == 1; })) << program.Errors();
  EXPECT_TRUE(LogHolds(program,
                       "The scheduler is not registered to start with the desktop: another "
                       "user could replace " +
                           program.exe + " (" + program.exe + ": other users can write to it)"))
      << ReadBytes(program.dir + "log.txt");
  EXPECT_EQ(program.Autostart(), "");
  int code = -1;
  EXPECT_FALSE(scheduler->WaitForExit(0, code));
}

TEST_F(SchedInstanceE2ETest, ARelativeCommandRunsFromTheProgramFolder) {
  fs::copy_file(program_.probe, program_.dir + "nightly-backup");
  WriteJobFile(program_.jobs + "relative.ovj",
               ScheduleRecord({{"do_schedule", "1"},
                               {"days", "1111111"},
                               {"time", SchedProgram::TimeIn(3)},
                               {"cmd", "./nightly-backup \"" + program_.out + "\" relative"}}));

  // The status command, started elsewhere, finds the program where the scheduler will.
  GiveToTestUser(program_.dir);
  const std::string status = dir_ / "ovstatus";
  fs::copy_file(BuiltProgram("ovstatus"), status);
  ChildProcess::Options options;
  options.env = {{"XDG_CONFIG_HOME", dir_ / "config"}, {"XDG_RUNTIME_DIR", dir_ / "run"}};
  options.outFile = dir_ / "status-out.txt";
  options.unprivileged = true;
  int code = -1;
  {
    ChildProcess run(status, {program_.dir}, options);
    ASSERT_TRUE(run.WaitForExit(60, code));
  }
  // No scheduler runs there yet: that the job will not start is the only problem.
  const std::string found = ReadBytes(options.outFile);
  EXPECT_EQ(code, 1) << found;
  EXPECT_EQ(found.find("problem"), found.rfind("problem")) << found;
  EXPECT_NE(found.find("nothing will start these jobs"), std::string::npos) << found;

  // A descriptor the scheduler was given beyond 0 to 2 is not passed on to the job.
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  auto scheduler = program_.Start({}, true);
  close(inherited);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  EXPECT_EQ(ReadBytes(program_.out), StartedLine("relative"));
}

}  // namespace
#endif
