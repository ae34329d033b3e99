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

struct ReportState {
  std::unordered_set<std::string> previousPass, thisPass;
  std::deque<std::string> queue;
  bool showing = false;
  std::function<void(const std::string&)> display;
};

ReportState& State() {
  static ReportState state;
  return state;
}

}  // namespace

void ReportFault(const std::string& message, const std::string& jobFile) {
  ReportState& s = State();
  if (!s.thisPass.insert(message).second || s.previousPass.count(message)) return;
  LogError(message);
  RecordReport(message, jobFile);
  if (std::find(s.queue.begin(), s.queue.end(), message) == s.queue.end())
    s.queue.push_back(message);
}

void EndReportPass() {
  ReportState& s = State();
  s.previousPass.swap(s.thisPass);
  s.thisPass.clear();
  if (s.showing) return;
  s.showing = true;
  while (!s.queue.empty()) {
    const std::string message = ReportText(s.queue.front());
    s.queue.pop_front();
    if (s.display)
      s.display(message);
    else
      platform::ShowReport(kAppTitle, message);
  }
  s.showing = false;
}

void SetReportDisplay(std::function<void(const std::string&)> display) {
  State().display = std::move(display);
}

void ResetReports() {
  ReportState& s = State();
  s.previousPass.clear();
  s.thisPass.clear();
  s.queue.clear();
}
