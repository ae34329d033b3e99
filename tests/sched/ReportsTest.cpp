// Fault reports: shown once while a fault recurs, logged, one on screen at a time.
#include <gtest/gtest.h>

#include "paths/Paths.h"
#include "sched/Reports.h"
#include "support/TestUtil.h"

namespace {

class ReportsTest : public ::testing::Test {
 protected:
  ReportsTest() : savedLog_(LogFileName) {
    LogFileName = dir_ / "log.txt";
    ResetReports();
    SetReportDisplay([this](const std::string& message) { shown_.push_back(message); });
  }
  ~ReportsTest() override {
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
      Pass({"X", "C"});
      Pass({"X", "C", "D"});
    }
    events.push_back("close " + message);
  });
  Pass({"X"});
  EXPECT_EQ(events, (std::vector<std::string>{"open X", "close X", "open C", "close C", "open D",
                                              "close D"}));
}

}  // namespace
