// The scheduler's operating-system services: named mutexes, the autostart value and the
// start of command lines, each on the real system.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "support/SchedTestUtil.h"
#include "platform/Access.h"
#include "platform/App.h"
#include "platform/Autostart.h"
#include "platform/Launch.h"
#include "platform/Mutex.h"

#ifdef _WIN32
#include <windows.h>

#include "support/win32/AccessList.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/ShellWords.h"
#endif

namespace {

TEST(NamedMutexTest, OneHolderAtATimeAndAProbeThatNeverTakesTheName) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  const std::string name = UniqueName("OrvaneTestMutex");
  EXPECT_FALSE(platform::NamedMutexExists(name));
#ifndef _WIN32
  // The probe did not create the name's lock file either.
  EXPECT_FALSE(std::filesystem::exists(dir / "run\\" + name + ".lock"));
#endif
  {
    const platform::NamedMutex first(name);
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(platform::NamedMutexExists(name));
    const platform::NamedMutex second(name);
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_TRUE(platform::NamedMutexExists(name));
  }
  EXPECT_FALSE(platform::NamedMutexExists(name));
  const platform::NamedMutex again(name);
  EXPECT_FALSE(again.AlreadyExists());
}

TEST(NamedMutexTest, HeldByAnotherProcess) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  const std::string name = UniqueName("OrvaneTestMutex");
  const std::string marker = dir / "held";
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  ChildProcess holder(BuiltProgram("tests/hold_mutex"), {name, marker});
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(WaitUntil(60, [&] { return std::filesystem::exists(marker); }));
  EXPECT_TRUE(platform::NamedMutexExists(name));
  EXPECT_TRUE(platform::NamedMutex(name).AlreadyExists());
  std::filesystem::remove(marker);
  int code = -1;
  ASSERT_TRUE(holder.WaitForExit(30, code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(platform::NamedMutexExists(name));
}

// The scheduler probes for the backup application on every pass of its loop: a holder
// that comes, one that goes (leaving its lock file behind on Linux) and, on Linux, one that
// comes in a runtime folder made anew at the same path are each seen at the next pass.
TEST(NamedMutexTest, TheLoopsProbeFollowsTheHolderAndTheFolderItsNameLivesIn) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  const std::string name = UniqueName("OrvaneTestMutex");
  std::unique_ptr<platform::NamedMutex> holder;
  std::vector<bool> seen;
  platform::RunApp(
      "OrvaneTestLoop", 20,
      [&] {
        seen.push_back(platform::NamedMutexExists(name));
        switch (seen.size()) {
          case 3:
            holder = std::make_unique<platform::NamedMutex>(name);
            break;
          case 6:
            holder.reset();
            break;
          case 9:
#ifndef _WIN32
            std::filesystem::rename(dir / "run", dir / "run.old");
            std::filesystem::create_directory(dir / "run");
            std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
#endif
            holder = std::make_unique<platform::NamedMutex>(name);
            ASSERT_FALSE(holder->AlreadyExists());
            break;
          case 12:
            platform::QuitApp();
            break;
        }
      },
      [] {});
  const std::vector<bool> expected = {false, false, false, true, true, true,
                                      false, false, false, true, true, true};
  EXPECT_EQ(seen, expected);
}

TEST(AutostartTest, WritesAndRemovesTheValue) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  const std::string exe = NativePath("C:\\Program Files\\Orvane\\ovsched.exe");
  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", exe));
#ifdef _WIN32
  // Quoted, so that C:\Program.exe can never be started in its place.
  EXPECT_EQ(sandbox.Autostart(), "\"" + exe + "\"");
  EXPECT_EQ(sandbox.Autostart(true), "");
  std::string registered, location;
  ASSERT_TRUE(platform::ReadAutostartValue("Orvane Scheduler", registered, location));
  EXPECT_EQ(registered, exe);
#else
  EXPECT_EQ(sandbox.Autostart(),
            "[Desktop Entry]\nType=Application\nName=Orvane Scheduler\n"
            "Exec=\"C:/Program Files/Orvane/ovsched.exe\"\n");
  // Characters a desktop entry's Exec value reserves are escaped.
  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", "/opt/a \"b\" $c `d` 100%\\e"));
  EXPECT_NE(sandbox.Autostart().find(
                "\nExec=\"/opt/a \\\\\"b\\\\\" \\\\$c \\\\`d\\\\` 100%%\\\\\\\\e\"\n"),
            std::string::npos);
#endif
  platform::DeleteAutostartValue("Orvane Scheduler");
  EXPECT_EQ(sandbox.Autostart(), "");
}

#ifdef _WIN32
TEST(AutostartTest, FallsBackToTheUserWhenTheMachineMayNotBeWritten) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  sandbox.RefuseMachineWrites();
  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", "C:\\Orvane\\ovsched.exe"));
  EXPECT_EQ(sandbox.Autostart(), "");
  EXPECT_EQ(sandbox.Autostart(true), "\"C:\\Orvane\\ovsched.exe\"");
  platform::DeleteAutostartValue("Orvane Scheduler");
  EXPECT_EQ(sandbox.Autostart(true), "");
}

TEST(AutostartTest, AMachineWideValueReplacesAPerUserOne) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  // Left by an earlier start of an old copy that could not register machine-wide.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                            0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string old = "C:\\Old\\ovsched.exe";
  RegSetValueExA(key, "Orvane Scheduler", 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                 static_cast<DWORD>(old.size() + 1));
  RegCloseKey(key);
  ASSERT_EQ(sandbox.Autostart(true), old);

  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", "C:\\Orvane\\ovsched.exe"));
  EXPECT_EQ(sandbox.Autostart(), "\"C:\\Orvane\\ovsched.exe\"");
  EXPECT_EQ(sandbox.Autostart(true), "");
}

// A value that an older scheduler wrote unquoted names the same executable: it is the same
// registration, and it is rewritten quoted.
TEST(AutostartTest, AnUnquotedValueOfTheSamePathCountsAndIsRewrittenQuoted) {
  const std::string exe = "C:\\Program Files\\Orvane Scheduler\\ovsched.exe";
  TempDir dir;
  ScopedSandbox sandbox(dir);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                          0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Orvane Scheduler", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                 static_cast<DWORD>(exe.size() + 1));
  RegCloseKey(key);
  std::string registered, location;
  ASSERT_TRUE(platform::ReadAutostartValue("Orvane Scheduler", registered, location));
  EXPECT_EQ(registered, exe);
  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", exe));
  EXPECT_EQ(sandbox.Autostart(), "\"" + exe + "\"");
  EXPECT_EQ(sandbox.Autostart(true), "");
}

// Which entries of an access list let other users change a file, or a folder and so what
// it holds by name.
TEST(AccessTest, EntriesThatLetOtherUsersWrite) {
  ASSERT_FALSE(CurrentUserSid().empty());
  // Wine keeps an access list only as far as the file's mode bits carry it: Everyone's
  // rights. The other rows run on Windows.
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  struct Case {
    const char* what;
    const char* entry;  // added to the list of the system, the administrators and the user
    bool writes;        // others may change the file or folder
    bool replaces;      // others may put another file in place of one the folder holds
    bool wineKeeps;
  };
  const Case cases[] = {
      {"ours alone", "", false, false, true},
      {"everyone may read and run", "(A;;FRFX;;;WD)", false, false, true},
      {"everyone may write", "(A;;FW;;;WD)", true, true, true},
      {"users may modify", "(A;;0x1301bf;;;BU)", true, true, false},
      {"authenticated users may make subfolders", "(A;;0x4;;;AU)", true, false, false},
      {"another user may delete", "(A;;SD;;;S-1-5-21-1-2-3-1001)", true, true, false},
      {"another user may change the list", "(A;;WD;;;S-1-5-21-1-2-3-1001)", true, true, false},
      {"everyone may write only what is made inside", "(A;OICIIO;FW;;;WD)", false, false, false},
      {"a service may write", "(A;;FW;;;NS)", false, false, false},
  };
  TempDir dir;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (wine && !c.wineKeeps) continue;
    const std::string folder = dir / std::to_string(++number);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\job.ovj";
    WriteBytes(file, "");
    ASSERT_TRUE(SetAccessList(file, OwnAccessList(c.entry)));
    ASSERT_TRUE(SetAccessList(folder, OwnAccessList(c.entry)));
    const std::string named = c.writes ? "other users can write to it" : "";
    EXPECT_EQ(platform::OthersMayWrite(file), named);
    EXPECT_EQ(platform::OthersMayWrite(folder), named);
    // For a name the folder holds, or one free there, its list decides by what it lets
    // others do there.
    EXPECT_EQ(platform::OthersMayReplace(folder + "\\ovsched.exe"),
              c.replaces ? folder + ": other users can write to it" : "");
  }
}
#else
TEST(AutostartTest, ReportsAFolderThatCannotBeWritten) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  WriteBytes(dir / "config", "a file where the folder should be");
  EXPECT_FALSE(platform::WriteAutostartValue("Orvane Scheduler", "/opt/ovsched"));
}

// What the desktop starts at log-on must not be a path that another user could fill.
TEST(AutostartTest, NamesWhatAnotherUserCouldReplace) {
  TempDir dir;
  const std::string root = dir.path().substr(0, dir.path().size() - 1);
  struct Case {
    const char* what;
    const char* folder;   // made in the test's folder, holding the file "ovsched"
    mode_t folderMode;
    mode_t fileMode;
    const char* link;     // a link in the test's folder to the file, checked instead
    std::string named;    // the file or folder named, relative to the test's folder
  };
  const Case cases[] = {
      {"folders and file of ours alone", "safe", 0755, 0755, nullptr, ""},
      {"a folder everyone may write", "open", 0777, 0755, nullptr, "/open"},
      {"a sticky folder everyone may write", "sticky", 01777, 0755, nullptr, "/sticky"},
      {"a file everyone may write", "file", 0755, 0757, nullptr, "/file/ovsched"},
      {"a safe link to a file in a sticky folder", "shared", 01777, 0755, "link", "/shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = root + "/" + c.folder;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteBytes(folder + "/ovsched", "");
    ASSERT_EQ(chmod((folder + "/ovsched").c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    std::string path = folder + "/ovsched";
    if (c.link) {
      path = root + "/" + c.link;
      ASSERT_EQ(symlink((folder + "/ovsched").c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(platform::OthersMayReplace(path),
              c.named.empty() ? "" : root + c.named + ": other users can write to it");
  }
  EXPECT_EQ(platform::OthersMayReplace("/tmp/ovsched"), "/tmp: other users can write to it");
}
#endif

// A real start of the job stand-in, which records how it was started.
TEST(LaunchTest, StartsTheCommandLineOnItsOwn) {
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  TempDir dir;
  const std::string out = dir / "with space.txt";
  std::string reason;
  ASSERT_TRUE(platform::StartCommand(
      "\"" + BuiltProgram("tests/job_probe") + "\" \"" + out + "\" first \"second word\"",
      dir.path(), reason))
      << reason;
  ASSERT_TRUE(WaitUntil(60, [&] { return ReadBytes(out).find('\n') != std::string::npos; }));
#ifdef _WIN32
  EXPECT_EQ(ReadBytes(out), "first|second word\n");
#else
  EXPECT_EQ(ReadBytes(out), "first|second word|session-leader|stdin-null\n");
  // Once it has ended it is collected: no zombie is left for anyone else to wait for.
  EXPECT_TRUE(WaitUntil(10, [] {
    platform::ReapStartedCommands();
    int status;
    const pid_t left = waitpid(-1, &status, WNOHANG);
    EXPECT_LE(left, 0) << "a started command was left as a zombie";
    return left < 0 && errno == ECHILD;
  }));
#endif
  EXPECT_FALSE(platform::StartCommand("\"" + (dir / "missing-program") + "\"", dir.path(), reason));
  EXPECT_FALSE(reason.empty());
}

#ifdef _WIN32
// A job runs in the program folder, whatever folder the scheduler was started from (the
// system folder, when the desktop starts it at log-on): a batch job's relative paths are
// the program folder's.
TEST(LaunchTest, AJobRunsInTheFolderItIsGiven) {
  TempDir dir;
  WriteBytes(dir / "where.bat", "@echo %CD%> where.txt\r\n");
  ASSERT_NE(std::filesystem::current_path().string() + "\\", dir.path());
  std::string reason;
  ASSERT_TRUE(platform::StartCommand("\"" + (dir / "where.bat") + "\"", dir.path(), reason))
      << reason;
  ASSERT_TRUE(WaitUntil(60, [&] { return ReadBytes(dir / "where.txt").find('\n') != std::string::npos; }));
  const std::string folder = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_EQ(ReadBytes(dir / "where.txt"), folder + "\r\n");
}
#else
TEST(LaunchTest, SplitsWordsAsAShellDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"tar -czf out.tgz Documents", {"tar", "-czf", "out.tgz", "Documents"}},
      {"  a\tb\nc  ", {"a", "b", "c"}},
      {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
      {"'' \"\" x", {"", "", "x"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"'it''s' 'a\\b' \"q\\\"x\\\\y\\$z\\n\"", {"its", "a\\b", "q\"x\\y$z\\n"}},
      {"\\'x \\\"y \\\\z", {"'x", "\"y", "\\z"}},
      {"a\\\nb \"c\\\nd\"", {"ab", "cd"}},
      {"$HOME *.txt a|b c;d >out 2>&1 #x", {"$HOME", "*.txt", "a|b", "c;d", ">out", "2>&1", "#x"}},
      {"end\\", {"end\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(platform::SplitShellWords(c.line, words, error)) << error;
    EXPECT_EQ(words, c.words);
  }
  for (const char* open : {"'a", "a \"b", "\"a\\\""}) {
    SCOPED_TRACE(open);
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(platform::SplitShellWords(open, words, error));
    EXPECT_FALSE(error.empty());
  }
}
#endif

}  // namespace
