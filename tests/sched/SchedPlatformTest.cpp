// The scheduler's operating-system services: named mutexes, the autostart value, who may
// change a file, and the start of command lines, each on the real system.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/SchedTestUtil.h"
#include "platform/Access.h"
#include "platform/App.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/HeldPath.h"
#include "platform/Launch.h"
#include "platform/Mutex.h"

#ifdef _WIN32
#include <windows.h>

#include "support/win32/AccessList.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/ShellWords.h"
#include "support/TestUser.h"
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

// The status command tests a program folder's instance lock while schedulers may be
// starting: its test sees the holder, and never keeps a starting scheduler out.
TEST(InstanceLockTest, ATestSeesTheHolderAndNeverKeepsAStartOut) {
  TempDir dir;
  const std::string name = UniqueName("OrvaneTestScheduler");
  EXPECT_FALSE(platform::InstanceLockHeld(dir.path(), name));
  std::atomic<bool> done = false;
  std::atomic<int> tests = 0;
  std::thread tester([&] {
    while (!done) {
      platform::InstanceLockHeld(dir.path(), name);
      ++tests;
    }
  });
  int held = 0, seen = 0;
  constexpr int kStarts = 200;
  for (int i = 0; i < kStarts; ++i) {
    const platform::InstanceLock lock(dir.path(), name);
    held += lock.Held();
    seen += platform::InstanceLockHeld(dir.path(), name);
  }
  done = true;
  tester.join();
  EXPECT_EQ(held, kStarts);
  EXPECT_EQ(seen, kStarts);
  EXPECT_GT(tests, 0);
  EXPECT_FALSE(platform::InstanceLockHeld(dir.path(), name));

  // A scheduler of the same folder under another name (Windows: of another session) is
  // kept out by the folder's lock; the shared name tells only that some scheduler runs.
  const platform::InstanceLock first(dir.path(), name);
  ASSERT_TRUE(first.Held());
  const platform::InstanceLock second(dir.path(), UniqueName("OrvaneTestScheduler"));
  EXPECT_TRUE(second.HeldElsewhere());
  EXPECT_TRUE(platform::InstanceLockHeld(dir.path(), name));
#ifdef _WIN32
  EXPECT_TRUE(platform::InstanceNameHeld(name));
#else
  EXPECT_FALSE(platform::InstanceNameHeld(name));
#endif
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

// The desktop entry is read as the program's own files are: nothing another user placed
// there, nothing that stalls or floods the reader.
TEST(AutostartTest, ReadsOnlyAnEntryOfItsOwn) {
  TempDir dir;
  ScopedSandbox sandbox(dir);
  ASSERT_TRUE(platform::WriteAutostartValue("Orvane Scheduler", "/opt/orvane/ovsched"));
  const std::string entry = dir / "config\\autostart\\orvane-scheduler.desktop";
  const std::string written = ReadBytes(entry);
  const std::string copy = dir / "entry-copy";
  WriteBytes(copy, written);
  struct Case {
    const char* what;
    std::function<void()> layOut;
    bool read;
    bool needsRoot;
  };
  const Case cases[] = {
      {"the entry as written", [&] { WriteBytes(entry, written); }, true, false},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); }, false, false},
      {"a link to an entry", [&] { ASSERT_EQ(symlink(copy.c_str(), entry.c_str()), 0); }, false,
       false},
      {"an entry of a megabyte", [&] { WriteBytes(entry, written + std::string(1 << 20, '#')); },
       false, false},
      {"another user's entry",
       [&] {
         WriteBytes(entry, written);
         ASSERT_EQ(chown(entry.c_str(), kNobody, kNobody), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !TestsRunAsRoot()) continue;
    std::filesystem::remove(entry);
    c.layOut();
    const std::string answer = RunInChild(
        [] {
          std::string path, location;
          return platform::ReadAutostartValue("Orvane Scheduler", path, location) ? path : "none";
        },
        10);
    EXPECT_EQ(answer, c.read ? "/opt/orvane/ovsched" : "none");
  }
}

// "Other users may write" reads the access list as well as the permission bits, whose
// group bits are then only the list's mask: through a path, an open file and a held folder.
TEST(AccessTest, AnAccessListThatLetsAnotherUserWriteCounts) {
  const std::string owner = std::to_string(geteuid());
  struct Case {
    const char* what;
    std::string acl;
    bool sharedGroup;  // the owning group is nobody's, which has another member
    bool others;
  };
  // Without a shared group, the group bits (the mask) alone show nothing of another user.
  const Case cases[] = {
      {"a named user other than the owner", "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx", false, true},
      {"a named group with another member", "u::rwx,g::r-x,o::r-x,g:65534:rwx,m::rwx", false, true},
      {"the owning group, with another member", "u::rwx,g::rwx,o::r-x,m::rwx", true, true},
      {"the owning group, the owner's own", "u::rwx,g::rwx,o::r-x,m::rwx", false, false},
      {"a named user who may only read", "u::rwx,g::r-x,o::r-x,u:65534:r-x,m::r-x", true, false},
      {"a named user behind a mask without write", "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::r-x", true,
       false},
      {"the owner, named", "u::rwx,g::r-x,o::r-x,u:" + owner + ":rwx,m::rwx", false, false},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sharedGroup && !TestsRunAsRoot()) continue;  // only root gives a file another group
    const std::string folder = dir / ("folder" + std::to_string(n));
    const std::string file = dir / ("file" + std::to_string(n++));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteBytes(file, "");
    for (const std::string& path : {folder, file}) {
      // The group of nobody has a member other than the owner; the owner's own may not.
      ASSERT_EQ(chown(path.c_str(), geteuid(), c.sharedGroup ? kNobody : getegid()), 0);
      SetAccessList(path, c.acl);
    }
    const std::string expected = c.others ? "other users can write to it" : "";
    EXPECT_EQ(platform::OthersMayWrite(folder), expected);
    EXPECT_EQ(platform::HeldPath(folder).OthersMayWrite(), expected);
    EXPECT_EQ(platform::OthersMayWrite(file), expected);
    platform::OwnFileOptions options;
    options.othersMustNotWrite = true;
    const platform::OwnFile open(file, options);
    EXPECT_EQ(open.IsOpen(), !c.others);
    EXPECT_EQ(open.Reason(), expected);
  }
}

// A folder held open is asked again at every pass: it sees what changed since, and a
// folder above it that others came to be able to change.
TEST(AccessTest, AHeldFolderSeesWhatChangedSince) {
  TempDir dir;
  const std::string root = dir.path().substr(0, dir.path().size() - 1);
  const std::string folder = dir / "program";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const platform::HeldPath held(folder + "/");
  EXPECT_EQ(held.OthersMayWrite(), "");
  EXPECT_EQ(held.OthersMayReplace(), "");
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string itself;   // what OthersMayWrite says
    std::string replace;  // what OthersMayReplace says
  };
  const std::string others = "other users can write to it";
  const Case cases[] = {
      {"every user may write it", [&] { chmod(folder.c_str(), 0777); }, others,
       folder + ": " + others},
      {"its access list lets another user write",
       [&] { SetAccessList(folder, "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"); }, others,
       folder + ": " + others},
      {"every user may write the folder above, sticky", [&] { chmod(root.c_str(), 01777); }, "",
       root + ": " + others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(held.OthersMayWrite(), c.itself);
    EXPECT_EQ(held.OthersMayReplace(), c.replace);
    SetAccessList(folder, "u::rwx,g::r-x,o::r-x");
    chmod(root.c_str(), 0755);
    EXPECT_EQ(held.OthersMayReplace(), "");
  }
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

#ifndef _WIN32
// What the status command's check says of a command line is what its start finds.
TEST(LaunchTest, TheCheckFindsWhatTheStartFinds) {
  TempDir dir;
  const std::string script = dir / "script";
  const std::string text = dir / "text";
  WriteBytes(script, "#!/bin/sh\nexit 0\n");
  WriteBytes(text, "exit 0\n");  // no "#!": the system cannot start it
  chmod(script.c_str(), 0755);
  chmod(text.c_str(), 0755);
  struct Case {
    const char* what;
    std::string line;
    std::string reason;
  };
  const Case cases[] = {
      {"a script", "'" + script + "' a", ""},
      {"a program", "true a", ""},
      {"a file that is neither a script nor a program", "'" + text + "' a", "Exec format error"},
      {"an argument past the system's limit", "true " + std::string(256 << 10, 'x'),
       "Argument list too long"},
      {"arguments past the system's limit together",
       "true" +
           [] {
             std::string many;
             for (int i = 0; i < 4096; ++i) many += " " + std::string(4000, 'y');
             return many;
           }(),
       "Argument list too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::CheckCommand(c.line, dir.path()).reason, c.reason);
    std::string reason;
    EXPECT_EQ(platform::StartCommand(c.line, dir.path(), reason), c.reason.empty());
    EXPECT_EQ(reason, c.reason);
  }
}
#endif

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
