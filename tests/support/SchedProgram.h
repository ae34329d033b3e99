// The real scheduler in a program folder of its own, for end-to-end tests that start it
// many times, several at once, under another clock or as a user whom permissions stop.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/SchedTestUtil.h"

using Env = std::vector<std::pair<std::string, std::string>>;

// The mutex the backup application holds while it runs.
inline constexpr char kBackupAppMutex[] = "QuckkyIpyds_3j44730z137";

class SchedProgram {
 public:
  // Lays out, in the existing folder `root` (ending in the delimiter), the program folder
  // "program" with the scheduler under its expected name and an empty jobs folder, and
  // beside it the user's folders for autostart entries, runtime files and state, and the
  // folder "outbox" for the job stand-in's output.
  explicit SchedProgram(const std::string& root);

  // Starts the scheduler as the desktop starts it, with the user's folders in root, the
  // session bus at busSocket (Linux; none unless the test starts one) and standard error
  // going to errFile; `env` is added to its environment (Linux).
  // Unprivileged (Linux, when the tests run as root): it runs as the test user, whom
  // permissions stop as they stop a user; the program folder itself (not what it holds)
  // and the user's folders are handed to that user.
  // `limits` gives its file-size and memory limits (Linux). `program` starts another copy
  // than exe.
  std::unique_ptr<ChildProcess> Start(const Env& env = {}, bool unprivileged = false,
                                      const ChildProcess::Options& limits = {},
                                      const std::string& program = "") const;

  // The backup application's stand-in: it holds the application's mutex, as seen by this
  // scheduler, from the moment it creates `marker` until `marker` is deleted.
  std::unique_ptr<ChildProcess> StartBackupApp(const std::string& marker,
                                               bool unprivileged = false) const;

  // Runs the status command on the program folder, `args` first; its exit code, and what
  // it wrote to standard output in `out` (line ends as "\n").
  int Status(const std::vector<std::string>& args, std::string& out) const;

  // The command line of the job stand-in that appends `tag` to out.
  std::string Command(const std::string& tag) const;
  // A job file whose command is the job stand-in: it appends `tag` to out.
  void DueJob(const std::string& name, const std::string& days, const std::string& time,
              const std::string& tag) const;
  // The tags the started jobs appended to out, in order.
  std::vector<std::string> Ran() const;
  // The store's lines; empty without the file.
  std::vector<std::string> StoreLines() const;
  std::string Errors() const { return ReadBytes(errFile); }
  // The autostart entry's text; empty without one.
  std::string Autostart() const;

  // The scheduler's time text for a time of day given in seconds: "hh:nn:ss" with the
  // regional time separator, as a job file holds it.
  static std::string TimeText(int seconds);
  // The store's text of a scheduled moment, under the scheduler's date-time settings.
  static std::string MomentText(TDateTime moment);
  // The time of day some seconds from now, as a job file holds it, and the moment the
  // store records for it.
  static std::string TimeIn(int seconds, std::string* stored = nullptr);

  const std::string root, dir, exe, jobs, store, outbox, out, errFile;
  const std::string busSocket;  // where the session bus of the test listens, if it starts one
  const std::string probe;  // the job stand-in
};

// An end-to-end test of the real scheduler in a program folder of the test's own. Skipped
// close to midnight, where a window due in a few seconds would run into the next day;
// files are created as the user's own, that no one else may write.
class SchedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;

  TempDir dir_;
  SchedProgram program_{dir_.path()};
};

// Lets `seconds` go by.
void Pause(double seconds);

// Counts of each line of `lines`.
size_t CountOf(const std::vector<std::string>& lines, const std::string& line);
