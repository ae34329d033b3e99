// The last-run store: keys, lookups, the written text, and a save that fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "sched/DueRules.h"
#include "sched/LastRunStore.h"
#include "support/TestUtil.h"
#include "rtl/Exception.h"

namespace {

// Checks how a last-run store turns lines of the form key=moment into lookups and back into a
// file. SetText or LoadFromFile fills the store, Record changes or adds one line and saves the
// whole text to the given path, and Find answers from the lines in memory. The tests compare saved
// bytes and lookups, also after a failed save and between stores that share one job's remembered
// lookup.
TEST(LastRunStoreTest, FindsCommandLinesByTheTextBeforeTheLastEqualsSign) {
  ScopedSettings settings;
  LastRunStore store;
  // The lines end in CR LF, a lone LF or a lone CR, and each must be split off. In run.exe
  // /level=full=2003-01-30 the last equals sign ends the key, so run.exe /level alone finds
  // nothing.
  store.SetText(
      "C:\\Tools\\Run.exe=2003-01-31 14:30:00\r\n"
      "no equals sign\n"
      "run.exe /level=full=2003-01-30\r"
      "empty=\r\n"
      "unreadable=31.01.2003\r\n"
      "twice=2003-01-01\r\n"
      "TWICE=2003-01-02\r\n");
  struct Case {
    const char* key;
    bool found, readable;
    // In a readable row, zero stands for a line with nothing after the equals sign: it is found
    // but holds kNoRun.
    TDateTime moment;
  };
  const Case cases[] = {
      {"c:\\tools\\run.exe", true, true, EncodeDate(2003, 1, 31) + EncodeTime(14, 30, 0, 0)},
      {"run.exe /level=full", true, true, EncodeDate(2003, 1, 30)},
      {"run.exe /level", false, false, 0},
      {"no equals sign", false, false, 0},
      {"empty", true, true, 0},
      {"unreadable", true, false, 0},
      {"twice", true, true, EncodeDate(2003, 1, 2)},  // the last line of a key counts
      {"C:\\Tools\\Run.exe", false, false, 0},        // keys are looked up lower-cased
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const LastRunStore::Run* run = store.Find(c.key);
    ASSERT_EQ(run != nullptr, c.found);
    if (!run) continue;
    EXPECT_EQ(run->readable, c.readable);
    if (c.readable) {
      EXPECT_EQ(run->moment, c.moment == 0 ? LastRunStore::kNoRun : ToMillis(c.moment));
    }
  }
  EXPECT_EQ(store.LastRunText(*store.Find("unreadable")), "31.01.2003");
}

TEST(LastRunStoreTest, RecordsInPlaceOrAtTheEndAndWritesEveryLineBack) {
  ScopedSettings settings;
  TempDir dir;
  const std::string path = dir / "ovsched.dat";
  LastRunStore store;
  store.SetText("x\r\nC:\\Run.exe=2003-01-20 14:30:00\nother=2003-01-01\r\n");
  // Keys match without regard to case, so this replaces the second line where it stands, and the
  // line takes the spelling given here.
  store.Record("c:\\run.EXE", EncodeDate(2003, 1, 27) + EncodeTime(9, 15, 0, 0), path);
  // No line has this key, so one is added at the end; a moment at midnight is written as a date
  // without a time.
  store.Record("new one", EncodeDate(2003, 1, 27), path);
  EXPECT_EQ(ReadBytes(path),
            "x\r\nc:\\run.EXE=2003-01-27 09:15:00\r\nother=2003-01-01\r\nnew one=2003-01-27\r\n");
  EXPECT_EQ(store.Find("new one")->moment, ToMillis(EncodeDate(2003, 1, 27)));
}

TEST(LastRunStoreTest, AFailedSaveLeavesTheStoreAsItWas) {
  ScopedSettings settings;
  TempDir dir;
  const std::string missing = dir / "missing\\ovsched.dat";
  LastRunStore store;
  store.SetText("a=2003-01-20 14:30:00\r\n");
  const TDateTime moment = EncodeDate(2003, 1, 27) + EncodeTime(14, 30, 0, 0);
  for (const char* cmd : {"A", "b"}) {  // a line replaced, a line appended
    SCOPED_TRACE(cmd);
    EXPECT_THROW(store.Record(cmd, moment, missing), EFCreateError);
    // Lines and lookups must both be back in the old state, or the store would report a run that
    // its file does not hold.
    EXPECT_EQ(store.Lines(), std::vector<std::string>{"a=2003-01-20 14:30:00"});
    EXPECT_EQ(store.Find("a")->moment,
              ToMillis(EncodeDate(2003, 1, 20) + EncodeTime(14, 30, 0, 0)));
    EXPECT_EQ(store.Find("b"), nullptr);
  }
}

TEST(LastRunStoreTest, TheNextSaveTakesOverWhatASaveCutShortLeftBehind) {
  ScopedSettings settings;
  TempDir dir;
  const std::string path = dir / "ovsched.dat";
  WriteBytes(path, "a=2003-01-20\r\n");
  WriteBytes(path + ".tmp", "a=2003-");  // a save that was killed halfway
  LastRunStore store;
  store.LoadFromFile(path);
  store.Record("b", EncodeDate(2003, 1, 27), path);
  EXPECT_EQ(ReadBytes(path), "a=2003-01-20\r\nb=2003-01-27\r\n");
  // The temporary file must be gone too, leaving the store's file as the only entry.
  EXPECT_EQ(std::vector<std::string>(1, "ovsched.dat"), [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }());
}

TEST(LastRunStoreTest, ALookupIsAnsweredOnlyByTheStoreThatMadeIt) {
  ScopedSettings settings;
  const TDateTime moment = EncodeDate(2003, 1, 27) + EncodeTime(14, 30, 0, 0);
  // Two stores changed as often as each other, and a job that remembers its lookup.
  LastRunStore holder, other;
  holder.SetText("backup=2003-01-27 14:30:00\r\n");
  other.SetText("other=2003-01-27 15:00:00\r\n");
  ScheduledJob job;
  job.key = "backup";

  // Each store has had one SetText, so a remembered lookup judged by the number of changes alone
  // would pass as current in the other. The third call checks that the empty answer does not stick
  // either.
  ASSERT_NE(holder.Find(job.key, job.lastRun), nullptr);
  EXPECT_EQ(other.Find(job.key, job.lastRun), nullptr);
  ASSERT_NE(holder.Find(job.key, job.lastRun), nullptr);
  // The due rules ask through the job's lookup too.
  const Millis today = DayStart(ToMillis(moment));
  Millis lastRun;
  std::string fault;
  // A store without the key is no fault: the call succeeds and gives kNoRun.
  ASSERT_TRUE(CountedLastRun(other, job, today, lastRun, fault));
  EXPECT_EQ(lastRun, LastRunStore::kNoRun);
  ASSERT_TRUE(CountedLastRun(holder, job, today, lastRun, fault));
  EXPECT_EQ(lastRun, ToMillis(moment));

  // A copy answers for itself once either of the two changes.
  LastRunStore copy = holder;
  ASSERT_NE(copy.Find(job.key, job.lastRun), nullptr);
  copy.SetText("");
  EXPECT_EQ(copy.Find(job.key, job.lastRun), nullptr);
  EXPECT_NE(holder.Find(job.key, job.lastRun), nullptr);
}

}  // namespace
