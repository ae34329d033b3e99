// Fuzzes the last-run store through its loading, lookup and recording: every line is kept
// and written back, each command line finds its last line, a failed save leaves the store
// as it was, and a recorded moment reads back from the file as the same moment.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sched/LastRunStore.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string folder;

// What a lookup must give for every key: the last line that carries it.
void CheckLookups(const LastRunStore& store) {
  const std::vector<std::string>& lines = store.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t eq = lines[i].rfind('=');
    if (eq == std::string::npos) continue;
    const std::string key = LowerCase(lines[i].substr(0, eq));
    const LastRunStore::Run* run = store.Find(key);
    Check(run != nullptr && run->line >= i && run->line < lines.size());
    const std::string& found = lines[run->line];
    Check(found.rfind('=') != std::string::npos &&
          LowerCase(found.substr(0, found.rfind('='))) == key);
    const std::string text = lines[i].substr(eq + 1);
    if (run->line != i) continue;
    Check(store.LastRunText(*run) == text);
    TDateTime value;
    Check(run->readable == (text.empty() || TryStrToDateTime(text, value)));
    if (text.empty()) Check(run->moment == LastRunStore::kNoRun);
    if (!text.empty() && run->readable) Check(run->moment == ToMillis(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  pattern += "/ovsched-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first bytes pick the regional time format and the moment to record.
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
  TimeSeparator = data[0] & 2 ? '.' : ':';
  LongTimeFormat = data[0] & 1 ? "h:nn:ss AMPM" : "hh:nn:ss";
  TimeAMString = "AM";
  TimePMString = "PM";
  DecimalSeparator = TimeSeparator == '.' ? ',' : '.';
  const int seconds = static_cast<int>((data[1] << 8 | data[2]) * 86400LL / 65536);
  const TDateTime moment = EncodeDate(1995 + data[3] % 100, 1, 1) + (data[3] / 100) * 61 +
                           EncodeTime(seconds / 3600, seconds / 60 % 60, seconds % 60, 0);
  const std::string content(reinterpret_cast<const char*>(data) + 4, size - 4);

  LastRunStore store;
  store.SetText(content);
  Check(store.Lines() == SplitLines(content));
  CheckLookups(store);

  // Written and read again, the store is the same.
  LastRunStore again;
  again.SetText(store.Text());
  Check(again.Lines() == store.Lines());
  CheckLookups(again);

  // A command line taken from the file, so that both a line replaced and a line appended
  // occur: the text before the first line's last '=', or the first line itself.
  std::string cmd = store.Lines().empty() ? std::string() : store.Lines()[0];
  if (const size_t eq = cmd.rfind('='); eq != std::string::npos && data[0] & 4) cmd.resize(eq);
  const std::string key = LowerCase(cmd);
  const LastRunStore::Run* before = store.Find(key);
  const LastRunStore::Run kept = before ? *before : LastRunStore::Run{};

  // A save that fails leaves every line and the lookup as they were.
  const std::string missing = folder + "missing/ovsched.dat";
  try {
    store.Record(cmd, moment, missing);
    Check(false);
  } catch (const EFCreateError& e) {
    Check(e.Message() == "Cannot create file " + missing);
  }
  Check(store.Lines() == again.Lines());
  const LastRunStore::Run* after = store.Find(key);
  Check((after != nullptr) == (before != nullptr));
  if (after)
    Check(after->line == kept.line && after->readable == kept.readable &&
          after->moment == kept.moment);

  // A save that succeeds writes the store's text, and the moment reads back from the file.
  const std::string path = folder + "ovsched.dat";
  store.Record(cmd, moment, path);
  Check(store.Find(key) && store.Find(key)->moment == ToMillis(moment));
  LastRunStore loaded;
  loaded.LoadFromFile(path);
  Check(loaded.Lines() == store.Lines());
  const LastRunStore::Run* reread = loaded.Find(key);
  Check(reread && reread->readable && reread->moment == ToMillis(moment));
  CheckLookups(loaded);
  return 0;
}
