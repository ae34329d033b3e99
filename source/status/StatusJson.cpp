// The status as one JSON document for scripts.
#include "status/Status.h"
#include "platform/TimeZone.h"
#include "rtl/DisplayText.h"

namespace {

// A JSON string of a UTF-8 text. What the display rule would not show as it is stays
// exact in JSON's own escapes (control characters as \n, \t or \u00XX, bidi controls as
// \uXXXX); a byte that is not UTF-8, which no JSON string can hold, becomes the text \xNN
// that the table shows for it.
std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  // Characters that are shown as they are; only quotes and backslashes need escaping.
  auto appendShown = [](std::string& out, std::string_view shown) {
    // Going byte by byte is enough: in UTF-8 no byte of a multi-byte character equals a quote or a
    // backslash.
    for (char c : shown) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  };
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const DisplayUnit unit = DisplayUnitAt(text, i);
    const char32_t c = unit.code;
    switch (unit.kind) {
      case DisplayUnit::kShown:
        appendShown(out, text.substr(i, unit.length));
        break;
      case DisplayUnit::kNotUtf8:
        // DisplayText writes the byte as \xNN, and appendShown then doubles that backslash. The
        // document holds \\xNN, which a JSON reader turns back into the four characters \xNN.
        // Without the doubling, \x would be an invalid JSON escape.
        appendShown(out, DisplayText(text.substr(i, unit.length)));
        break;
      case DisplayUnit::kControl:
      case DisplayUnit::kBidiControl:
        if (c == '\n') {
          out += "\\n";
        } else if (c == '\r') {
          out += "\\r";
        } else if (c == '\t') {
          out += "\\t";
        } else {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        }
        break;
    }
    i += unit.length;
  }
  return out + "\"";
}

// Writes a document with two-space indents, one member or element a line.
class JsonWriter {
 public:
  void Open(char bracket) {
    out_ += bracket;
    // Each open bracket has one flag here, true until its first member is written. The number of
    // flags is also the nesting depth that NewLine indents by.
    empty_.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = empty_.back();
    // The level is dropped before the line break, so the closing bracket lines up with the line
    // that opened it. An object or array without members closes on the same line, as {} or [].
    empty_.pop_back();
    if (!empty) NewLine();
    out_ += bracket;
  }
  // Starts a member of an object, or an element of an array with an empty name.
  JsonWriter& Member(std::string_view name) {
    // The comma is written before a member rather than after it, so the last one leaves none
    // behind. A bracket must be open here, and exactly one value, or one Open and Close pair, must
    // follow the call.
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    NewLine();
    if (!name.empty()) out_ += JsonString(name) + ": ";
    return *this;
  }
  // For texts that still have to go through OutputText; Utf8 below takes those that are UTF-8
  // already.
  void Text(const StatusText& text) { out_ += JsonString(OutputText(text)); }
  void Utf8(std::string_view text) { out_ += JsonString(text); }
  // Null means that there is no such text, while a text that is present but empty is written as
  // "".
  void TextOrNull(bool present, const StatusText& text) {
    if (present)
      Text(text);
    else
      out_ += "null";
  }
  void Bool(bool value) { out_ += value ? "true" : "false"; }
  void Number(long long value) { out_ += std::to_string(value); }
  void NumberOrNull(bool present, long long value) {
    if (present)
      Number(value);
    else
      out_ += "null";
  }
  void MomentOrNull(bool present, Millis moment, int utcOffsetMinutes) {
    if (present)
      Utf8(IsoMoment(moment, utcOffsetMinutes));
    else
      out_ += "null";
  }
  // A template because the lists differ in their element type: words and warnings are plain
  // strings, problems are StatusText.
  template <typename Text>
  void Texts(const std::vector<Text>& texts) {
    Open('[');
    for (const Text& text : texts) Member("").Text(text);
    Close(']');
  }
  // Call this once every bracket is closed; it adds the final line break and does not check the
  // nesting.
  std::string Done() { return out_ + "\n"; }

 private:
  void NewLine() {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  std::string out_;
  std::vector<bool> empty_;
};

void WriteJob(JsonWriter& json, const JobStatus& job, const StatusReport& report) {
  const ScheduledJob& values = job.file.job;
  const bool read = job.file.read;
  json.Open('{');
  json.Member("file").Text(job.name);
  json.Member("path").Text(job.file.path);
  json.Member("readable").Bool(read);
  // False for a file that could not be read as well; "readable" tells the two cases apart.
  json.Member("scheduled").Bool(read && job.file.scheduled);
  json.Member("days").TextOrNull(read, values.days);
  json.Member("days_in_words");
  if (read)
    json.Utf8(job.daysInWords);
  else
    json.TextOrNull(false, "");
  json.Member("time").TextOrNull(read, values.time);
  json.Member("command").TextOrNull(read, values.cmd);
  json.Member("words");
  // Without words the member is null, not an empty array.
  if (job.command.words.empty()) {
    json.TextOrNull(false, "");
  } else {
    json.Texts(job.command.words);
  }
  json.Member("program").TextOrNull(!job.command.program.empty(), job.command.program);
  json.Member("last_run").TextOrNull(job.hasLastRun, job.lastRunText);
  json.Member("last_run_on_a_later_day").Bool(job.lastRunLater);
  json.Member("last_run_note").TextOrNull(!job.lastRunNote.empty(), job.lastRunNote);
  json.Member("next_windows").Open('[');
  for (const Window& window : job.next.windows) {
    json.Member("").Open('{');
    // The window opens when the search's wait has gone by: that gives its offset, which
    // tells the two passes of an hour that comes twice apart.
    const int opensOffset =
        window.openNow
            ? report.utcOffsetMinutes
            : static_cast<int>((window.opens - (report.NowReal() + window.wait)) / kMinuteMillis);
    // For a window that opens at 02:30 local time, a wait that ends at 00:30 UTC gives 120
    // minutes, and one that ends at 01:30 UTC gives 60. A window that is already open takes the
    // report's current offset instead.
    json.Member("opens").Utf8(IsoMoment(window.opens, opensOffset));
    // The closing moment gets an offset of its own, since the clocks may change while the window
    // is open. LocalOffsetAt counts in seconds, hence the division by 60.
    json.Member("closes").Utf8(IsoMoment(
        window.closes, static_cast<int>(platform::LocalOffsetAt(UnixTimeOf(window.closes)) / 60)));
    json.Member("open_now").Bool(window.openNow);
    // Whole seconds, rounded down: a wait of 1999 ms gives 1.
    json.Member("seconds_until").Number(window.wait / 1000);
    json.Close('}');
  }
  json.Close(']');
  json.Member("runs").Bool(job.runs);
  json.Member("never").TextOrNull(!job.runs, job.never);
  json.Member("last_outcome");
  if (job.hasOutcome) {
    const RunOutcome& outcome = job.outcome;
    // Only a run that started and whose end is known has an end to report; otherwise "ended",
    // "exit_code" and "signal" are all null.
    const bool ended = outcome.startFailure.empty() && !outcome.running &&
                       !outcome.runningAtSchedulerEnd && !outcome.endNotRecorded;
    json.Open('{');
    json.Member("scheduled").Utf8(IsoMoment(outcome.scheduled, outcome.startedOffset));
    json.Member("started").MomentOrNull(outcome.startFailure.empty(), outcome.started,
                                        outcome.startedOffset);
    json.Member("ended").MomentOrNull(ended, outcome.ended, outcome.endedOffset);
    // At most one of "exit_code" and "signal" is a number. A run ended by signal 9 has a null exit
    // code, and a signal of 0 means that the exit code counts.
    json.Member("exit_code").NumberOrNull(ended && !outcome.signal, outcome.exitCode);
    json.Member("signal").NumberOrNull(ended && outcome.signal, outcome.signal);
    json.Member("running").Bool(outcome.running);
    // Not a flag but a moment: when the scheduler stopped, or null if this case does not apply.
    json.Member("end_not_recorded")
        .MomentOrNull(outcome.endNotRecorded, outcome.schedulerStopped,
                      outcome.schedulerStoppedOffset);
    json.Member("dated_in_future").Bool(outcome.inFuture);
    json.Member("start_failure").TextOrNull(!outcome.startFailure.empty(), outcome.startFailure);
    json.Close('}');
  } else {
    json.TextOrNull(false, "");
  }
  json.Member("missed").Open('[');
  for (const MissedWindow& missed : job.missed) {
    json.Member("").Open('{');
    json.Member("opens").Utf8(IsoMoment(missed.opens, missed.opensOffset));
    json.Member("reason").Text(missed.reason);
    // Null as long as the missed window has not been made up.
    json.Member("made_up").MomentOrNull(missed.madeUp, missed.madeUpAt, missed.madeUpOffset);
    json.Close('}');
  }
  json.Close(']');
  json.Member("catch_up").Bool(job.catchUp);
  json.Member("catch_up_next").TextOrNull(!job.catchUpNext.empty(), job.catchUpNext);
  json.Member("problems").Texts(job.problems);
  json.Member("warnings").Texts(job.warnings);
  json.Close('}');
}

}  // namespace

// Fills one writer from top to bottom, so the order of the calls is the order of the members in
// the document. Every Open needs its Close on the same level, or the commas and indents after it
// go wrong.
std::string StatusJson(const StatusReport& report) {
  JsonWriter json;
  json.Open('{');
  json.Member("program_folder").Text(report.programDir);
  json.Member("jobs_folder").Text(report.jobsDir);
  // Tells a missing folder from one without job files, as "jobs" can be empty in both cases.
  json.Member("jobs_folder_exists").Bool(report.jobsDirExists);
  json.Member("now").Utf8(IsoMoment(report.now, report.utcOffsetMinutes));
  json.Member("scheduler").Open('{');
  json.Member("path").Text(report.schedulerPath);
  json.Member("running").Bool(report.schedulerRunning);
  json.Member("other_folder_running").Bool(report.otherSchedulerRunning);
  json.Close('}');
  json.Member("autostart").Open('{');
  json.Member("registered").Bool(report.autostartRegistered);
  json.Member("path").TextOrNull(report.autostartRegistered, report.autostartPath);
  json.Member("location").TextOrNull(report.autostartRegistered, report.autostartLocation);
  json.Member("names_this_scheduler").Bool(report.autostartNamesScheduler);
  json.Member("replaceable_by_others")
      .TextOrNull(!report.autostartUnsafe.empty(), report.autostartUnsafe);
  json.Close('}');
  json.Member("backup_application").Open('{');
  json.Member("running").Bool(report.backupAppRunning);
  json.Close('}');
  json.Member("reports").Open('{');
  json.Member("reach_the_desktop").Bool(!report.reports.shownAs.empty());
  // Exactly one of "shown_as" and "why_not" is a text; the other is null.
  json.Member("shown_as").TextOrNull(!report.reports.shownAs.empty(), report.reports.shownAs);
  json.Member("why_not").TextOrNull(report.reports.shownAs.empty(), report.reports.missing);
  json.Close('}');
  json.Member("problems").Texts(report.problems);
  json.Member("jobs").Open('[');
  for (const JobStatus& job : report.jobs) {
    // Starts the array element, with its comma and line break, because WriteJob writes only the
    // object itself.
    json.Member("");
    WriteJob(json, job, report);
  }
  json.Close(']');
  // The same value that StatusMain returns, so a script can take it from either place.
  json.Member("exit_code").Number(report.ExitCode());
  json.Close('}');
  return json.Done();
}
