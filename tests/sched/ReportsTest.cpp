// Fault reports: shown once while a fault recurs, logged, one on screen at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "support/TestUtil.h"

namespace {

// Runs fault reports through passes and records what reaches the screen and the log. A pass is a
// ReportFault call for each fault followed by EndReportPass. The reporting state, the display and
// the log name outlive a test, so the constructor redirects them and the destructor resets them.
// The clock is fixed at 08:00:00, which lets the log be compared byte for byte.
class ReportsTest : public ::testing::Test {
 protected:
  // savedLog_ takes the old name here, before the body points LogFileName into dir_.
  ReportsTest() : savedLog_(LogFileName) {
    LogFileName = dir_ / "log.txt";
    ResetReports();
    SetReportDisplay([this](const std::string& message) { shown_.push_back(message); });
  }
  ~ReportsTest() override {
    // The display holds this and writes to shown_, so it has to go before the members are
    // destroyed.
    SetReportDisplay(nullptr);
    ResetReports();
    LogFileName = savedLog_;
  }
  // One pass reporting the given faults.
  void Pass(std::initializer_list<const char*> faults) {
    for (const char* fault : faults) ReportFault(fault);
    EndReportPass();
  }

  TempDir dir_;
  ScopedSettings settings_;
  ScopedClock clock_{EncodeDate(2003, 1, 31) + EncodeTime(8, 0, 0, 0)};
  std::vector<std::string> shown_;
  std::string savedLog_;
};

TEST_F(ReportsTest, AFaultIsShownAndLoggedAgainOnlyAfterAPassWithoutIt) {
  Pass({"A", "B", "A"});
  Pass({"A", "B"});
  Pass({"A"});
  Pass({"A", "B"});  // B went away for a pass: new again
  // With nothing reported, A counts as gone, so the next pass shows and logs it a second time.
  Pass({});
  Pass({"A"});
  EXPECT_EQ(shown_, (std::vector<std::string>{"A", "B", "B", "A"}));
  const std::string stamp = "2003-01-31 08:00:00\t";
  EXPECT_EQ(ReadBytes(LogFileName),
            stamp + "A\r\n" + stamp + "B\r\n" + stamp + "B\r\n" + stamp + "A\r\n");
}

TEST_F(ReportsTest, PassesRunningWhileAReportIsShownQueueTheirReports) {
  // The display stands in for a message box whose message loop runs further passes.
  std::vector<std::string> events;
  bool first = true;
  SetReportDisplay([&](const std::string& message) {
    events.push_back("open " + message);
    if (first) {
      first = false;
      // X is still on screen and its own pass has not ended. X is already known and C comes twice,
      // so one report each of C and D waits for the box before it to close.
      Pass({"X", "C"});
      Pass({"X", "C", "D"});
    }
    events.push_back("close " + message);
  });
  Pass({"X"});
  EXPECT_EQ(events, (std::vector<std::string>{"open X", "close X", "open C", "close C", "open D",
                                              "close D"}));
}

TEST_F(ReportsTest, AReportIsWithdrawnWhenAPassNoLongerFindsAFaultThatEveryPassTestsFor) {
  // Faults: "E..." every pass tests for, "O..." reported once (a start that failed).
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> passes;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a fault every pass tests for, gone", {{"E1"}, {"E1"}, {}, {}}, {"show E1", "withdraw"}},
      {"gone, then back: shown anew", {{"E1"}, {}, {"E1"}}, {"show E1", "withdraw", "show E1"}},
      {"a fault reported once stays on screen", {{"O1"}, {}, {}}, {"show O1"}},
      {"replaced, its end withdraws nothing", {{"E1"}, {"E1", "O1"}, {}}, {"show E1", "show O1"}},
      {"the last one shown is the one on screen",
       {{"O1", "E1"}, {"O1"}},
       {"show O1", "show E1", "withdraw"}},
      {"a fault once in the pass that shows another",
       {{"E1", "E2"}, {"E1", "E2"}, {"E1"}},
       {"show E1", "show E2", "withdraw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse E1 and O1, which must not still be known from the case before.
    ResetReports();
    std::vector<std::string> events;
    SetReportDisplay([&](const std::string& message) { events.push_back("show " + message); },
                     [&] { events.push_back("withdraw"); });
    for (const auto& pass : c.passes) {
      for (const char* fault : pass)
        ReportFault(fault, FaultEffect::kStopsJob,
                    fault[0] == 'E' ? FaultCheck::kEveryPass : FaultCheck::kOnce);
      // Withdrawal is decided here, since an empty pass makes no other call. With E1 and E2, the
      // third pass lacks E2, the last one shown, so it is withdrawn though E1 goes on.
      EndReportPass();
    }
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(ReportsTest, WhatCouldDriveATerminalIsShownAndLoggedAsEscapes) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"Job file \x1b[2J\x1b]0;owned\x07.ovj", "Job file \\x1b[2J\\x1b]0;owned\\x07.ovj"},
      {"cmd\r\n2003-01-31 08:00:00\tforged", "cmd\\x0d\\x0a2003-01-31 08:00:00\\x09forged"},
      {"del\x7f", "del\\x7f"},
#ifndef _WIN32
      {"gpj.\xe2\x80\xae" "exe", "gpj.\\u{202E}exe"},
      {"cut \xe2\x80", "cut \\xe2\\x80"},
      {"Gr\xc3\xb6\xc3\x9f" "e", "Gr\xc3\xb6\xc3\x9f" "e"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    shown_.clear();
    std::filesystem::remove(LogFileName);
    Pass({c.message});
    EXPECT_EQ(shown_, std::vector<std::string>{c.shown});
    EXPECT_EQ(ReadBytes(LogFileName), "2003-01-31 08:00:00\t" + std::string(c.shown) + "\r\n");
    Pass({});
  }
}

}  // namespace
