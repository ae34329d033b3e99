// The status as one JSON document for scripts.
#include "status/Status.h"
#include "platform/Console.h"

namespace {

// A JSON string of a UTF-8 text: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // The length a lead byte announces, and the smallest code point that length may hold.
    const size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    unsigned code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3Fu);
    }
    valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) &&
            !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (code < 0xA0) {
      out += "\\u00";  // C1 control characters
      out += kHex[code >> 4];
      out += kHex[code & 15];
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out + "\"";
}

// Writes a document with two-space indents, one member or element a line.
class JsonWriter {
 public:
  void Open(char bracket) {
    out_ += bracket;
    empty_.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty) NewLine();
    out_ += bracket;
  }
  // Starts a member of an object, or an element of an array with an empty name.
  JsonWriter& Member(std::string_view name) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    NewLine();
    if (!name.empty()) out_ += JsonString(name) + ": ";
    return *this;
  }
  void Text(std::string_view systemText) {
    out_ += JsonString(platform::SystemTextToUtf8(systemText));
  }
  void Utf8(std::string_view text) { out_ += JsonString(text); }
  void TextOrNull(bool present, std::string_view systemText) {
    if (present)
      Text(systemText);
    else
      out_ += "null";
  }
  void Bool(bool value) { out_ += value ? "true" : "false"; }
  void Number(long long value) { out_ += std::to_string(value); }
  void Texts(const std::vector<std::string>& texts) {
    Open('[');
    for (const std::string& text : texts) Member("").Text(text);
    Close(']');
  }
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
  if (job.command.words.empty()) {
    json.TextOrNull(false, "");
  } else {
    json.Texts(job.command.words);
  }
  json.Member("program").TextOrNull(!job.command.program.empty(), job.command.program);
  json.Member("last_run").TextOrNull(job.hasLastRun, job.lastRunText);
  json.Member("last_run_on_a_later_day").Bool(job.lastRunLater);
  json.Member("next_windows").Open('[');
  for (const Window& window : job.next.windows) {
    json.Member("").Open('{');
    json.Member("opens").Utf8(IsoMoment(window.opens));
    json.Member("closes").Utf8(IsoMoment(window.opens + kDueWindowMillis));
    json.Member("open_now").Bool(window.openNow);
    const Millis wait =
        window.openNow ? 0 : RealDuration(report.now, window.opens, report.clockChanges);
    json.Member("seconds_until").Number(wait / 1000);
    json.Close('}');
  }
  json.Close(']');
  json.Member("runs").Bool(job.runs);
  json.Member("never").TextOrNull(!job.runs, job.never);
  json.Member("problems").Texts(job.problems);
  json.Member("warnings").Texts(job.warnings);
  json.Close('}');
}

}  // namespace

std::string StatusJson(const StatusReport& report) {
  JsonWriter json;
  json.Open('{');
  json.Member("program_folder").Text(report.programDir);
  json.Member("jobs_folder").Text(report.jobsDir);
  json.Member("jobs_folder_exists").Bool(report.jobsDirExists);
  json.Member("now").Utf8(IsoMoment(report.now));
  json.Member("scheduler").Open('{');
  json.Member("path").Text(report.schedulerPath);
  json.Member("running").Bool(report.schedulerRunning);
  json.Close('}');
  json.Member("autostart").Open('{');
  json.Member("registered").Bool(report.autostartRegistered);
  json.Member("path").TextOrNull(report.autostartRegistered, report.autostartPath);
  json.Member("location").TextOrNull(report.autostartRegistered, report.autostartLocation);
  json.Member("names_this_scheduler").Bool(report.autostartNamesScheduler);
  json.Close('}');
  json.Member("backup_application").Open('{');
  json.Member("running").Bool(report.backupAppRunning);
  json.Close('}');
  json.Member("problems").Texts(report.problems);
  json.Member("jobs").Open('[');
  for (const JobStatus& job : report.jobs) {
    json.Member("");
    WriteJob(json, job, report);
  }
  json.Close(']');
  json.Member("exit_code").Number(report.ExitCode());
  json.Close('}');
  return json.Done();
}
