// Linux: the files the programs keep in the program folder and the jobs folder. What
// another local user, or a slip of the user's own, may leave where they belong (a link, a
// FIFO, a folder, another user's file, a file its group may write), run against every one
// of them as the test user, whom permissions stop; and the permissions of new files.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "directory/Directory.h"
#include "error_handler/Error_handler.h"
#include "paths/Paths.h"
#include "platform/Mutex.h"
#include "sched/JobList.h"
#include "sched/LastRunStore.h"
#include "support/SchedTestUtil.h"
#include "support/TestUser.h"
#include "rtl/Exception.h"

namespace fs = std::filesystem;

namespace {

enum class Plant { kLink, kFifo, kFolder, kOtherUsers, kGroupPrivate, kGroupShared };

struct PlantRow {
  Plant plant;
  const char* name;
  bool needsRoot;  // files of other users and groups can only be laid out by root
};
const PlantRow kPlants[] = {
    {Plant::kLink, "a symbolic link to a file of the user's", false},
    {Plant::kFifo, "a FIFO", false},
    {Plant::kFolder, "a folder", false},
    {Plant::kOtherUsers, "another user's file", true},
    {Plant::kGroupPrivate, "a file its private group may write", true},
    {Plant::kGroupShared, "a file a shared group may write", true},
};

// One program folder of the test user's, the program's names pointing into it, and a file
// of the user's outside it that a followed link would reach.
class ProgramFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    umask(022);
    saved_ = {ProgramDir, JobsDir, LogFileName, FallbackLogFileName};
    if (!DirListCache) InitializeDirectory();
  }
  void TearDown() override {
    ProgramDir = saved_[0];
    JobsDir = saved_[1];
    LogFileName = saved_[2];
    FallbackLogFileName = saved_[3];
  }

  // A fresh program folder for one case.
  void NewProgramFolder(const TempDir& dir) {
    program_ = dir / "program\\";
    victim_ = dir / "victim.txt";
    fs::create_directories(program_ + "Backup Jobs");
    fs::create_directory(dir / "state");
    WriteBytes(victim_, kVictim);
    for (const std::string& path : {program_, program_ + "Backup Jobs", dir / "state", victim_})
      GiveToTestUser(path);
    SetProgramDirNames(program_);
    FallbackLogFileName = dir / "state\\orvane-scheduler\\log.txt";
  }

  // Lays out `plant` at path; a file holds content.
  void PlantAt(const std::string& path, Plant plant, const std::string& content) {
    switch (plant) {
      case Plant::kLink:
        fs::create_symlink(victim_, path);
        break;
      case Plant::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case Plant::kFolder:
        fs::create_directory(path);
        break;
      default:
        WriteBytes(path, content);
    }
    GiveToTestUser(path);
    if (plant == Plant::kOtherUsers) {
      ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
    } else if (plant == Plant::kGroupShared) {
      ASSERT_EQ(chown(path.c_str(), TheTestUser().uid, kNobody), 0);
    }
    if (plant == Plant::kGroupPrivate || plant == Plant::kGroupShared) chmod(path.c_str(), 0664);
  }

  // The text after "Cannot open file PATH: " in a report about path.
  static std::string Reason(const std::string& report, const std::string& path) {
    const std::string head = "Cannot open file " + path + ": ";
    return report.starts_with(head) ? report.substr(head.size()) : report;
  }

  static constexpr char kVictim[] = "the user's own file\n";
  std::string program_, victim_;
  std::vector<std::string> saved_;
};

// Every file the programs read or write, and what becomes of each planted thing there:
// the answer of the code that opens it, run as the test user.
TEST_F(ProgramFilesTest, EachFileTheProgramsOpen) {
  const std::string job = ScheduleRecord(
      {{"do_schedule", "1"}, {"days", "1111111"}, {"time", "12:00"}, {"cmd", "run"}});
  struct Target {
    const char* name;
    std::string file;  // in the program folder
    std::string content;
    std::function<std::string(const std::string& path)> probe;
    const char* answers[6];  // by plant, in the order of kPlants
  };
  const Target targets[] = {
      {"a job file", "Backup Jobs\\planted.ovj", std::string(22, '\n') + job + "\r\n",
       [](const std::string& path) {
         std::vector<JobFile> files;
         std::string folderFault;
         ReadJobFiles(files, folderFault);
         for (const JobFile& file : files)
           if (file.path == path) return file.read ? std::string("read") : file.fault;
         return std::string("not a job file");
       },
       {"it is a symbolic link", "it is not a regular file", "not a job file",
        "owned by another user", "read", "other users can write to it"}},
      {"the last-run store", "ovsched.dat", "run=2003-01-27 12:00:00\r\n",
       [](const std::string& path) {
         LastRunStore store;
         try {
           store.LoadFromFile(path);
           return std::string("read");
         } catch (const Exception& e) {
           return Reason(e.Message(), path);
         }
       },
       {"it is a symbolic link", "it is not a regular file", "it is not a regular file",
        "owned by another user", "read", "other users can write to it"}},
      {"the skip list", "skip_paths.txt", "Private\r\n",
       [](const std::string& path) {
         std::string fault;
         SkipPaths = BuildSkipPaths(true, &fault);
         if (!fault.empty()) return Reason(fault, path);
         return std::string(SkipPaths.Holds("private") ? "read" : "not read");
       },
       {"it is a symbolic link", "it is not a regular file", "it is not a regular file",
        "owned by another user", "read", "other users can write to it"}},
      {"the log", "log.txt", "",
       [](const std::string&) {
         LogError("planted");
         const bool fallback = ReadBytes(FallbackLogFileName).find("\tplanted") != std::string::npos;
         return std::string(fallback ? "fallback log" : "program folder's log");
       },
       {"fallback log", "fallback log", "fallback log", "fallback log", "program folder's log",
        "program folder's log"}},
      {"the store's temporary file", "ovsched.dat.tmp", "stale",
       [](const std::string&) {
         LastRunStore store;
         try {
           store.Record("run", EncodeDate(2003, 1, 27) + EncodeTime(12, 0, 0, 0),
                        ProgramDir + kLastRunFileName);
           return std::string("saved");
         } catch (const EFCreateError&) {
           return std::string("not saved");
         }
       },
       {"saved", "saved", "not saved", "not saved", "saved", "saved"}},
      {"the skip list's temporary file", "skip_paths.txt.tmp", "stale",
       [](const std::string&) {
         BuildSkipPaths(true);
         return std::string(fs::exists(ProgramDir + kSkipPathsFileName) ? "written"
                                                                         : "not written");
       },
       {"written", "written", "not written", "not written", "written", "written"}},
      {"the instance lock", "ovsched.lock", "",
       [](const std::string&) {
         const platform::InstanceLock lock(ProgramDir, kInstanceMutexName);
         return lock.Held() ? std::string("taken") : lock.Reason();
       },
       // Another user's file may not be opened for writing at all; one of the user's that
       // others may write is made private before it is taken.
       {"it is a symbolic link", "it is not a regular file", "it is not a regular file",
        "Permission denied", "taken", "taken"}},
  };

  for (const Target& target : targets) {
    for (size_t row = 0; row < std::size(kPlants); ++row) {
      const PlantRow& plant = kPlants[row];
      SCOPED_TRACE(std::string(target.name) + ", " + plant.name);
      if (plant.needsRoot && !TestsRunAsRoot()) continue;
      TempDir dir;
      NewProgramFolder(dir);
      const std::string path = program_ + NativePath(target.file);
      PlantAt(path, plant.plant, target.content);
      const fs::file_type before = fs::symlink_status(path).type();

      EXPECT_EQ(RunAsTestUser([&] { return target.probe(path); }), target.answers[row]);
      // Nothing is ever written through a link, and what is refused stays as it was.
      EXPECT_EQ(ReadBytes(victim_), kVictim);
      const std::string answer = target.answers[row];
      if (answer != "read" && answer != "saved" && answer != "written") {
        EXPECT_EQ(fs::symlink_status(path).type(), before);
      }
    }
  }
}

TEST_F(ProgramFilesTest, NewFilesFollowTheUmaskAndTheStoreAndTheLogStayPrivate) {
  // The permissions of the new store, skip list and log, and of the store once its owner
  // has given it 0640 and it has been replaced.
  struct Case {
    mode_t umask;
    const char* modes;
  };
  const Case cases[] = {
      {077, "600 600 600 640"},
      {022, "600 644 600 640"},
      {002, "600 664 600 640"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    TempDir dir;
    NewProgramFolder(dir);
    const std::string modes = RunAsTestUser([&c] {
      auto mode = [](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        char text[8];
        std::snprintf(text, sizeof text, "%o", st.st_mode & 07777);
        return std::string(text);
      };
      const std::string store = ProgramDir + kLastRunFileName;
      const TDateTime moment = EncodeDate(2003, 1, 27) + EncodeTime(12, 0, 0, 0);
      umask(c.umask);
      LastRunStore runs;
      runs.Record("run", moment, store);
      BuildSkipPaths(true);
      LogError("line");
      std::string modes = mode(store) + " " + mode(ProgramDir + kSkipPathsFileName) + " " +
                          mode(LogFileName);
      chmod(store.c_str(), 0640);
      runs.Record("run", moment + 1, store);
      return modes + " " + mode(store);
    });
    EXPECT_EQ(modes, c.modes);
  }
}

}  // namespace
#endif
