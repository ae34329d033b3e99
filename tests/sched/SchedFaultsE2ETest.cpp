// End to end on Linux: the real scheduler meets a program folder it may not write, a jobs
// folder it may not read, and a program folder that is removed while it runs. Where the
// tests run as root, whom permissions do not stop, the scheduler runs as the test user.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/SchedProgram.h"

#ifndef _WIN32
#include "support/TestUser.h"

namespace fs = std::filesystem;

namespace {

using SchedFaultsE2ETest = SchedProgramTest;

TEST_F(SchedFaultsE2ETest, AStoreInAReadOnlyFolderKeepsTheJobFromStartingUntilItCanBeWritten) {
  std::string stored;
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3, &stored), "daily");
  // The folder was written before: an earlier start left the scheduler's lock file, which
  // it takes again (without one the scheduler could not tell whether another runs).
  const std::string lock = program_.dir + "ovsched.lock";
  WriteBytes(lock, "");
  GiveToTestUser(lock);
  fs::permissions(program_.dir, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  auto scheduler = program_.Start({}, true);
  const std::string fault = "Orvane Scheduler: Cannot create file " + program_.store +
                            ": the job " + program_.jobs + "daily.ovj was not started\n";
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Errors().find(fault) != std::string::npos; }))
      << program_.Errors();
  Pause(2.5);
  EXPECT_TRUE(program_.Ran().empty());
  EXPECT_FALSE(fs::exists(program_.store));
  // Each once, however many passes tried; the run history cannot be written there either.
  EXPECT_EQ(program_.Errors(), "Orvane Scheduler: Cannot write the run history " + program_.dir +
                                   "ovsched.history: Permission denied\n" + fault);
  int code;
  EXPECT_FALSE(scheduler->WaitForExit(0, code));

  // Once the user may write the folder, the next pass inside the window starts the job.
  fs::permissions(program_.dir, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); }));
  Pause(2);
  EXPECT_EQ(program_.Ran(), std::vector<std::string>{"daily"});
  EXPECT_EQ(program_.StoreLines(),
            std::vector<std::string>{program_.Command("daily") + "=" + stored});
}

TEST_F(SchedFaultsE2ETest, AJobsFolderThatCannotBeReadKeepsTheSchedulerRegistered) {
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(8), "daily");
  fs::permissions(program_.jobs, fs::perms::none);
  auto scheduler = program_.Start({}, true);
  const std::string fault =
      "Orvane Scheduler: The jobs folder " + program_.jobs + " cannot be read\n";
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Errors().find(fault) != std::string::npos; }))
      << program_.Errors();
  Pause(1.5);
  int code;
  ASSERT_FALSE(scheduler->WaitForExit(0, code)) << "ended with " << code;
  EXPECT_NE(program_.Autostart(), "");
  EXPECT_EQ(program_.Errors(), fault);

  // Readable again, it is read when the backup application next runs, and its job runs.
  fs::permissions(program_.jobs, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  const std::string marker = program_.outbox + "held";
  auto backupApp = program_.StartBackupApp(marker, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(marker); }));
  EXPECT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  fs::remove(marker);
  EXPECT_EQ(program_.Ran(), std::vector<std::string>{"daily"});
}

TEST_F(SchedFaultsE2ETest, TheProgramFolderRemovedWhileTheSchedulerRuns) {
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(4), "daily");
  auto scheduler = program_.Start();
  // The first pass, a second after the start, reads the job files.
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Autostart() != ""; }));
  Pause(2);
  fs::remove_all(program_.dir);

  // Its window opens: the start cannot be recorded, so the job is not started.
  const std::string fault = "Orvane Scheduler: Cannot create file " + program_.store +
                            ": the job " + program_.jobs + "daily.ovj was not started\n";
  ASSERT_TRUE(WaitUntil(30, [&] { return program_.Errors().find(fault) != std::string::npos; }))
      << program_.Errors();
  Pause(1.5);
  EXPECT_TRUE(program_.Ran().empty());
  EXPECT_EQ(program_.Errors(), "Orvane Scheduler: Cannot write the run history " + program_.dir +
                                   "ovsched.history: No such file or directory\n" + fault);

  // The next refresh finds no jobs folder: the scheduler unregisters itself and ends.
  const std::string marker = program_.outbox + "held";
  auto backupApp = program_.StartBackupApp(marker);
  ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(marker); }));
  int code = -1;
  EXPECT_TRUE(scheduler->WaitForExit(30, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(program_.Autostart(), "");
  fs::remove(marker);
}

}  // namespace
#endif
