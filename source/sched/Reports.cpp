// Fault reports, de-duplicated from pass to pass and logged once per occurrence.
#include "sched/Reports.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "error_handler/Error_handler.h"
#include "sched/RunHistory.h"
#include "sched/SharedValues.h"
#include "platform/Report.h"
#include "rtl/Text.h"

namespace {

struct QueuedReport {
  std::string message;
  FaultEffect effect;
  FaultCheck check;
};

struct ReportState {
  std::unordered_set<std::string> previousPass, thisPass;
  std::deque<QueuedReport> queue;
  bool showing = false;
  std::string onScreen;  // the message of the report shown last, while it may be withdrawn
  std::function<void(const std::string&)> display;
  std::function<void()> withdraw;
};

ReportState& State() {
  static ReportState state;
  return state;
}

void Withdraw(ReportState& s) {
  s.onScreen.clear();
  if (s.display) {
    if (s.withdraw) s.withdraw();
  } else {
    platform::WithdrawReport();
  }
}

}  // namespace

void ReportFault(const std::string& message, FaultEffect effect, FaultCheck check,
                 const std::string& jobFile) {
  ReportState& s = State();
  // The insert comes before the test so that a recurring message stays known: seen in passes 1, 2
  // and 4, it is logged in 1 and 4.
  if (!s.thisPass.insert(message).second || s.previousPass.count(message)) return;
  LogError(message);
  // When the history cannot be written, this calls ReportFault again for that fault; the history
  // ignores a record made while it is writing, so the nesting ends there.
  RecordReport(message, jobFile);
  // A fault that went away and came back may still have its earlier report waiting: it is logged
  // again but queued once.
  if (std::none_of(s.queue.begin(), s.queue.end(),
                   [&](const QueuedReport& queued) { return queued.message == message; }))
    s.queue.push_back({message, effect, check});
}

void EndReportPass() {
  ReportState& s = State();
  // The sets move on before the return below, so passes that run while a report is on screen still
  // tell new faults from recurring ones.
  s.previousPass.swap(s.thisPass);
  s.thisPass.clear();
  if (s.showing) return;
  if (!s.onScreen.empty() && !s.previousPass.count(s.onScreen)) Withdraw(s);
  s.showing = true;
  while (!s.queue.empty()) {
    const QueuedReport report = s.queue.front();
    s.queue.pop_front();
    const std::string message = ReportText(report.message);
    // A kOnce report leaves this empty, so a later pass does not withdraw it.
    s.onScreen = report.check == FaultCheck::kEveryPass ? report.message : std::string();
    if (s.display)
      s.display(message);
    else
      platform::ShowReport(kAppTitle, message, report.effect == FaultEffect::kStopsJob);
  }
  s.showing = false;
}

void SetReportDisplay(std::function<void(const std::string&)> display,
                      std::function<void()> withdraw) {
  State().display = std::move(display);
  State().withdraw = std::move(withdraw);
}

// The showing flag is left alone, since a loop in EndReportPass may still be running.
void ResetReports() {
  ReportState& s = State();
  s.previousPass.clear();
  s.thisPass.clear();
  s.queue.clear();
  s.onScreen.clear();
}
