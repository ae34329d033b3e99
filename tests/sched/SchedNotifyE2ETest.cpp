// End to end on Linux: the real scheduler, run as the test user, shows its reports as
// desktop notifications on a session bus of the test's own (a real dbus-daemon) through a
// stand-in notification service that records each call; without a bus or a service its
// reports go to standard error alone, and a service that never answers delays no job.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <filesystem>

#include "platform/posix/Notifications.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "support/JsonReader.h"
#include "support/SchedProgram.h"

namespace fs = std::filesystem;

namespace {

class SchedNotifyE2ETest : public SchedProgramTest {
 protected:
  void SetUp() override {
    SchedProgramTest::SetUp();
    if (IsSkipped()) return;
    // The bus and the service run as the user whose desktop it is: the scheduler's.
    HandToTestUser({program_.root + "run", program_.outbox});
  }

  // A session bus that listens at the program's busSocket.
  void StartBus() {
    const char* daemon = "/usr/bin/dbus-daemon";
    ASSERT_TRUE(fs::exists(daemon)) << "tools/setup.sh installs dbus-daemon";
    const std::string config = program_.root + "session.conf";
    // Any user may connect: the status command runs as the tests' user.
    WriteBytes(config,
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
                   program_.busSocket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    ChildProcess::Options options;
    options.unprivileged = CanRunAsTestUser();
    options.errFile = program_.root + "bus-errors.txt";
    bus_ = std::make_unique<ChildProcess>(
        daemon, std::vector<std::string>{"--config-file=" + config, "--nofork", "--nopidfile"},
        options);
    ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(program_.busSocket); }))
        << ReadBytes(options.errFile);
  }

  // The notification service on that bus; `silent`: one that never answers.
  void StartService(bool silent = false) {
    ChildProcess::Options options;
    options.unprivileged = CanRunAsTestUser();
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + program_.busSocket}};
    std::vector<std::string> args{calls_};
    if (silent) args.push_back("silent");
    service_ = std::make_unique<ChildProcess>(BuiltProgram("tests/notify_service"), args, options);
    ASSERT_TRUE(WaitUntil(30, [&] { return fs::exists(calls_); }));
  }

  // The calls the service received, in order.
  std::vector<std::string> Calls() const {
    TStringList lines;
    lines.SetText(ReadBytes(calls_));
    return lines.Lines();
  }
  size_t NotifyCalls() const {
    size_t count = 0;
    for (const std::string& call : Calls()) count += call.rfind("Notify\t", 0) == 0;
    return count;
  }

  // The call that shows `body` (as markup) replacing the notification `replaces`.
  std::string NotifyCall(int replaces, const std::string& body, bool critical = true) const {
    return "Notify\tOrvane Scheduler\t" + std::to_string(replaces) + "\tfile://" + program_.dir +
           "ovsched.ico\tOrvane Scheduler\t" + body + "\t" + (critical ? "2" : "1") + "\t-1";
  }

  // A job file whose time cannot be read: every pass reports it.
  std::string BrokenJob(const std::string& name) {
    program_.DueJob(name, "1111111", "later", "broken");
    return "Job file " + program_.jobs + name + ": 'later' is not a valid date and time: " +
           kJobTimeAdvice;
  }

  // The stderr line of a report.
  static std::string Line(const std::string& report) {
    return "Orvane Scheduler: " + report + "\n";
  }

  const std::string calls_ = program_.outbox + "calls.txt";
  std::unique_ptr<ChildProcess> bus_, service_;
};

TEST_F(SchedNotifyE2ETest, EachNewReportReplacesTheNotificationShownAndARecurringOneGivesNone) {
  StartBus();
  StartService();
  const std::string broken = BrokenJob("broken.ovj");
  // A command that cannot start; its text holds what markup would read.
  const std::string command = program_.root + "missing \"a&b <c>\"";
  WriteJobFile(program_.jobs + "nostart.ovj", ScheduleRecord({{"name", "nostart.ovj"},
                                                              {"do_schedule", "1"},
                                                              {"days", "1111111"},
                                                              {"time", SchedProgram::TimeIn(4)},
                                                              {"cmd", command}}));
  const std::string cannotStart = "Cannot start the command line " + command + " of the job " +
                                  program_.jobs + "nostart.ovj: No such file or directory";
  auto scheduler = program_.Start({}, true);

  ASSERT_TRUE(WaitUntil(30, [&] { return NotifyCalls() == 2; })) << ReadBytes(calls_);
  // The broken job recurs pass after pass, and the start that failed is not tried again:
  // its notification stays on screen.
  Pause(2.5);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{
                "GetCapabilities",
                NotifyCall(0, broken),
                NotifyCall(1, "Cannot start the command line " + program_.root +
                                  "missing \"a&amp;b &lt;c&gt;\" of the job " + program_.jobs +
                                  "nostart.ovj: No such file or directory"),
            }));
  // Standard error keeps every report.
  EXPECT_EQ(program_.Errors(), Line(broken) + Line(cannotStart));
  int code;
  EXPECT_FALSE(scheduler->WaitForExit(0, code));
}

TEST_F(SchedNotifyE2ETest, AMendedFaultClosesItsNotificationAndTheServiceMayComeAndGo) {
  StartBus();
  StartService();
  const std::string broken = BrokenJob("broken.ovj");
  auto scheduler = program_.Start({}, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return NotifyCalls() == 1; })) << ReadBytes(calls_);

  // The job file mended, the next refresh reads it (the backup application runs), and the
  // pass after that no longer finds the fault.
  program_.DueJob("broken.ovj", "1111111", SchedProgram::TimeIn(3600), "broken");
  const std::string marker = program_.outbox + "held";
  auto backupApp = program_.StartBackupApp(marker, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return Calls().size() == 3; })) << ReadBytes(calls_);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetCapabilities", NotifyCall(0, broken),
                                               "CloseNotification\t1"}));

  // A service that went away and came back: the scheduler connects anew for the next report.
  service_.reset();
  bus_.reset();
  fs::remove(program_.busSocket);
  fs::remove(calls_);
  StartBus();
  StartService();
  const std::string again = BrokenJob("again.ovj");
  ASSERT_TRUE(WaitUntil(30, [&] { return NotifyCalls() == 1; }))
      << ReadBytes(calls_) << program_.Errors();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetCapabilities", NotifyCall(0, again)}));
  fs::remove(marker);
  EXPECT_EQ(program_.Errors(), Line(broken) + Line(again));
}

TEST_F(SchedNotifyE2ETest, AServiceThatNeverAnswersDelaysNoJob) {
  StartBus();
  StartService(true);
  // Reports in the first pass, and a job due in the third.
  std::vector<std::string> errors;
  for (const char* name : {"a.ovj", "b.ovj", "c.ovj", "d.ovj"})
    errors.push_back(Line(BrokenJob(name)));
  const auto start = std::chrono::steady_clock::now();
  program_.DueJob("daily.ovj", "1111111", SchedProgram::TimeIn(3), "daily");
  auto scheduler = program_.Start({}, true);
  ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Ran().empty(); })) << program_.Errors();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Due within 3 s, started by the first pass after: a second later at most.
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(program_.Ran(), std::vector<std::string>{"daily"});
  EXPECT_FALSE(Calls().empty()) << "the service was never asked";
  // Each reported once, in the order the folder lists them.
  std::string all;
  for (const std::string& line : errors) {
    EXPECT_NE(program_.Errors().find(line), std::string::npos) << line;
    all += line;
  }
  EXPECT_EQ(program_.Errors().size(), all.size());
}

TEST_F(SchedNotifyE2ETest, WithoutABusOrAServiceReportsGoToStandardErrorAndStatusSaysSo) {
  struct Case {
    const char* name;
    bool bus, service;
    const char* reports;  // what ovstatus says
    const char* whyNot;   // and its JSON; null where they reach the desktop
  };
  const Case cases[] = {
      {"no session bus", false, false, "standard error and log.txt only: no session bus",
       "no session bus"},
      {"a bus without a service", true, false,
       "standard error and log.txt only: no notification service", "no notification service"},
      {"a bus with a service", true, true, "desktop notifications", nullptr},
  };
  const std::string broken = BrokenJob("broken.ovj");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bus && !bus_) StartBus();
    if (c.service && !service_) StartService();
    std::string out;
    program_.Status({}, out);
    EXPECT_NE(out.find("\n  reports     " + std::string(c.reports) + "\n"), std::string::npos)
        << out;
    program_.Status({"--json"}, out);
    JsonValue document;
    std::string error;
    ASSERT_TRUE(JsonValue::Read(out, document, error)) << error;
    const JsonValue& reports = document["reports"];
    EXPECT_EQ(reports["reach_the_desktop"].Bool(), c.whyNot == nullptr);
    EXPECT_EQ(reports["why_not"].IsNull(), c.whyNot == nullptr);
    if (c.whyNot) {
      EXPECT_EQ(reports["why_not"].Text(), c.whyNot);
    }

    auto scheduler = program_.Start({}, true);
    ASSERT_TRUE(WaitUntil(30, [&] { return !program_.Errors().empty(); }));
    Pause(1.5);
    EXPECT_EQ(program_.Errors(), Line(broken));
    EXPECT_EQ(NotifyCalls(), c.service ? 1u : 0u) << ReadBytes(calls_);
  }
}

TEST(NotificationIconTest, ItsPathIsAFileUri) {
  struct Case {
    const char* path;
    const char* uri;
  };
  const Case cases[] = {
      {"/home/anna/Orvane/ovsched.ico", "file:///home/anna/Orvane/ovsched.ico"},
      {"/home/anna/My Orvane/ovsched.ico", "file:///home/anna/My%20Orvane/ovsched.ico"},
      {"/opt/100%/#1?/ovsched.ico", "file:///opt/100%25/%231%3F/ovsched.ico"},
      {"/home/\xc3\x85sa/ovsched_1~.ico", "file:///home/%C3%85sa/ovsched_1~.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::FileUri(c.path), c.uri);
  }
}

}  // namespace
#endif
