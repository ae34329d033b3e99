// Moments written under the user's real regional settings read back to the same second:
// under every installed locale on Linux, under the user's locale on Windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "support/TestUtil.h"

#ifndef _WIN32
#include "support/posix/LocaleEnv.h"
#endif

namespace {

// The moments a job may be timed at, each with seconds that a format can lose: past
// midnight, the morning, noon (12 on a 12-hour clock), the afternoon, the last second.
const TDateTime kMoments[] = {
    EncodeTime(0, 0, 1, 0),   EncodeTime(9, 5, 7, 0),    EncodeTime(12, 0, 59, 0),
    EncodeTime(15, 55, 7, 0), EncodeTime(23, 59, 59, 0),
};

// Writes every moment with the regional settings in force and the scheduler's dates,
// and reads it back.
void ExpectMomentsReadBack() {
  DateSeparator = '-';
  ShortDateFormat = "yyyy/mm/dd";
  for (TDateTime time : kMoments) {
    const TDateTime moment = EncodeDate(2026, 12, 16) + time;
    const std::string text = DateTimeToStr(moment);
    SCOPED_TRACE(text);
    TDateTime read = 0;
    ASSERT_TRUE(TryStrToDateTime(text, read)) << "cannot be read back";
    EXPECT_EQ(std::llround(read * 86400), std::llround(moment * 86400));
  }
}

#ifndef _WIN32
// The locales `locale -a` lists.
std::vector<std::string> InstalledLocales() {
  std::vector<std::string> names;
  FILE* list = popen("locale -a 2>/dev/null", "r");
  if (!list) return names;
  char line[256];
  while (std::fgets(line, sizeof line, list)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  pclose(list);
  return names;
}

TEST(RegionalTimeTest, MomentsReadBackUnderEveryInstalledLocale) {
  const std::vector<std::string> locales = InstalledLocales();
  ASSERT_FALSE(locales.empty()) << "locale -a lists nothing";
  for (const std::string& name : locales) {
    SCOPED_TRACE(name);
    ScopedSettings restore;
    ScopedLocaleEnv env(name);
    LoadRegionalSettings();
    ExpectMomentsReadBack();
  }
}
#else
TEST(RegionalTimeTest, MomentsReadBackUnderTheUsersLocale) {
  ScopedSettings restore;
  LoadRegionalSettings();
  ExpectMomentsReadBack();
}
#endif

}  // namespace
