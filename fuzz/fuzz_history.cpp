// Fuzzes the run history's lines: a line that reads is written back as one line that reads
// the same, and any text goes into a field and comes back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "history/History.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto checkLine = [](const HistoryEntry& entry) {
    const std::string line = FormatHistoryLine(entry);
    if (line.find('\n') != line.size() - 1) std::abort();
    HistoryEntry read;
    if (!ParseHistoryLine(line, read) || !(read == entry)) std::abort();
  };
  HistoryEntry entry;
  if (ParseHistoryLine(text, entry)) checkLine(entry);
  // Lines without their check, as earlier schedulers wrote them, read the same way.
  bool unchecked = false;
  if (ParseHistoryLine(text, entry, &unchecked)) checkLine(entry);

  HistoryEntry failed;
  failed.event = HistoryEvent::kJobStartFailed;
  failed.at = 46000 * kDayMillis + 1234;
  failed.scheduled = 46000 * kDayMillis;
  failed.jobFile = text;
  failed.commandLine = text;
  failed.text = text;
  checkLine(failed);
  return 0;
}
