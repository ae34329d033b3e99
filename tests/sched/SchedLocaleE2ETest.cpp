// End to end on Linux: the real scheduler under the locales of Japanese, Korean, Norwegian
// and American desktops starts a job, is started again inside the job's window and does
// not start it a second time; ovstatus reads the run it stored.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/SchedProgram.h"

#ifndef _WIN32
#include <locale.h>
#include <sys/stat.h>

#include "support/posix/LocaleEnv.h"

namespace {

bool LocaleInstalled(const std::string& name) {
  locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  freelocale(loc);
  return true;
}

class SchedLocaleE2ETest : public ::testing::TestWithParam<const char*> {};

TEST_P(SchedLocaleE2ETest, AJobStartsOnceAcrossARestartAndItsRunReadsBack) {
  const std::string locale = GetParam();
  ASSERT_FALSE(BuildDir().empty()) << "OVSCHED_BUILD_DIR is not set";
  if (!LocaleInstalled(locale))
    GTEST_SKIP() << "the locale " << locale << " is not installed (tools/setup.sh makes it)";
  int h, n, s, ms;
  DecodeTime(Now(), h, n, s, ms);
  if (h == 23 && n >= 58) GTEST_SKIP() << "the window would run into midnight";
  umask(022);

  TempDir dir;
  SchedProgram program(dir.path());
  ScopedLocaleEnv env(locale);
  std::string stored;
  const std::string time = SchedProgram::TimeIn(3, &stored);
  program.DueJob("daily.ovj", "1111111", time, "daily");
  const Env localeEnv = {{"LC_ALL", locale}};
  {
    auto scheduler = program.Start(localeEnv);
    ASSERT_TRUE(WaitUntil(30, [&] { return !program.Ran().empty(); })) << program.Errors();
    scheduler->Stop();
    int code;
    ASSERT_TRUE(scheduler->WaitForExit(30, code));
  }
  EXPECT_EQ(program.StoreLines(),
            std::vector<std::string>{program.Command("daily") + "=" + stored});

  // Started again inside the window, it reads the stored moment back and starts nothing.
  {
    auto scheduler = program.Start(localeEnv);
    Pause(3.5);
    scheduler->Stop();
    int code;
    ASSERT_TRUE(scheduler->WaitForExit(30, code));
  }
  EXPECT_EQ(program.Ran(), std::vector<std::string>{"daily"});
  EXPECT_EQ(program.Errors(), "");

  // ovstatus reads the stored run back, with no fault about it.
  ChildProcess::Options options;
  options.env = localeEnv;
  options.outFile = dir.path() + "status.txt";
  options.errFile = dir.path() + "status-err.txt";
  {
    ChildProcess status(BuiltProgram("ovstatus"), {program.dir}, options);
    int code;
    ASSERT_TRUE(status.WaitForExit(60, code));
  }
  // LAST RUN is the moment read back, in the table's own form; the text as stored stands
  // under the job where it is another.
  const std::string table = ReadBytes(options.outFile);
  const std::string today = FormatDateTime("yyyy-mm-dd", Date());
  const std::string clock = time.ends_with(":00") ? time.substr(0, time.size() - 3) : time;
  EXPECT_NE(table.find(" " + today + " " + clock + "\n"), std::string::npos) << table;
  if (stored != today + " " + time) {
    EXPECT_NE(table.find("\n  stored   " + stored + "\n"), std::string::npos) << table;
  }
  EXPECT_EQ(table.find("not a valid date and time"), std::string::npos) << table;
  EXPECT_EQ(table.find("cannot be read"), std::string::npos) << table;
}

INSTANTIATE_TEST_SUITE_P(Locales, SchedLocaleE2ETest,
                         ::testing::Values("ja_JP.UTF-8", "ko_KR.UTF-8", "nb_NO.UTF-8",
                                           "en_US.UTF-8", "zh_CN.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
#endif
