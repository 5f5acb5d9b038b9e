// The moon: its age and lit fraction on new- and full-moon dates of several years (the committed
// table of core/tests/data/make_sun_reference.py --moon), the icon and phase-name boundaries, the
// calendar change of 1582, and the moon icon file of a set with the default icons behind it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/astronomy/Moon.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/icons/IconSet.h"
#include "core/icons/MoonIconPath.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/text/TextHelpers.h"

namespace {

SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)y, t.wMonth = (WORD)m, t.wDay = (WORD)d;
  return t;
}

}  // namespace

TEST(Moon, NewAndFullMoonsOfSeveralYears) {
  std::ifstream in(std::string(NV_SOURCE_DIR) + "/core/tests/fixtures/moon_reference.csv");
  std::string line;
  int rows = 0;
  // The first line is read and dropped, so it is not counted as a row.
  std::getline(in, line);
  while (std::getline(in, line)) {
    int y = 0, m = 0, d = 0;
    size_t used = 0;
    ASSERT_EQ(ScanWholeNumbers(line.c_str(), "%-%-%,", 0, 9999, {&y, &m, &d}, &used), 3) << line;
    // The phase has to be the last field of the row: up to seven characters are taken from where
    // the scan stopped, and further text after "new" would make the comparison below fail.
    const std::string phase = line.substr(used, 7);
    ASSERT_FALSE(phase.empty()) << line;
    const SYSTEMTIME date = Date(y, m, d);
    const double lit = ComputeMoonIllumination(date);
    const int icon = GetMoonIconIndex(date);
    if (phase == "new") {
      EXPECT_LT(lit, 3.0) << line;
      EXPECT_EQ(icon, 0) << line;
      EXPECT_EQ(GetMoonPhaseNameId(date), 46100) << line;
    } else {
      // Any phase word other than "new" is judged as a full moon.
      EXPECT_GT(lit, 97.0) << line;
      EXPECT_EQ(icon, 6) << line;
      EXPECT_EQ(GetMoonPhaseNameId(date), 46104) << line;
    }
    ++rows;
  }
  // Without this minimum a missing or empty table would pass, since the loop would compare
  // nothing.
  EXPECT_GE(rows, 40);
}

TEST(Moon, AgeStaysInsideOneMonthAndMapsToAnIconAndAPhase) {
  SYSTEMTIME day = Date(2020, 1, 1);
  for (int i = 0; i < 800; ++i) {
    const double age = ComputeMoonAge(day);
    EXPECT_GE(age, 0.0);
    EXPECT_LT(age, NV_SYNODIC_MONTH);
    EXPECT_GE(GetMoonIconIndex(day), 0);
    EXPECT_LE(GetMoonIconIndex(day), 11);
    EXPECT_GE(GetMoonPhaseNameId(day), 46100);
    EXPECT_LE(GetMoonPhaseNameId(day), 46107);
    day.wDay++;
    // Days run from 1 to 28 and month 12 goes back to 1 (12 % 12 + 1) while the year stays 2020.
    // The 800 steps therefore go through the same 336 dates a little more than twice.
    if (day.wDay > 28) day.wDay = 1, day.wMonth = (WORD)(day.wMonth % 12 + 1);
  }
}

TEST(Moon, IconAndPhaseBoundaries) {
  // Most ages sit just below or exactly on a limit, which shows that a limit belongs to the step
  // it opens: 13.9 still gives icon 5, 14.0 gives icon 6. Icons change more often than phase
  // names, so 2.0 and 7.9 share phase 46101 but have icons 1 and 2. From 28.0 on, both return to
  // the new moon.
  struct Case {
    double age;
    int icon, phase;
  } cases[] = {{0.0, 0, 46100},   {1.9, 0, 46100},  {2.0, 1, 46101},  {7.9, 2, 46101},
               {8.0, 3, 46102},   {10.5, 4, 46103}, {13.9, 5, 46103}, {14.0, 6, 46104},
               {16.0, 7, 46105},  {21.9, 8, 46105}, {22.0, 9, 46106}, {24.0, 10, 46107},
               {27.9, 11, 46107}, {28.0, 0, 46100}, {29.4, 0, 46100}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetMoonIconIndexForAge(c.age), c.icon) << c.age;
    EXPECT_EQ(GetMoonPhaseNameIdForAge(c.age), c.phase) << c.age;
  }
}

TEST(Moon, TheShippedLibraryNamesEveryPhase) {
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  for (int id = 46100; id <= 46107; ++id) {
    // Cleared for each id, so the check of the first character cannot pass on text left from the
    // id before.
    WCHAR text[64] = {};
    EXPECT_TRUE(LoadLocalizedString((UINT)id, text, 64)) << id;
    EXPECT_NE(text[0], 0) << id;
  }
}

TEST(Moon, TheCalendarChangeOf1582IsOneDay) {
  // 4 October 1582 was followed directly by 15 October, so the day numbers of the two dates must
  // differ by one, not eleven.
  EXPECT_DOUBLE_EQ(GetMoonJulianDay(1582, 10, 15, 0, 0, 0) - GetMoonJulianDay(1582, 10, 4, 0, 0, 0),
                   1.0);
  // Julian days begin at noon, hence a whole number here.
  EXPECT_DOUBLE_EQ(GetMoonJulianDay(2000, 1, 1, 12, 0, 0), 2451545.0);
}

TEST(Moon, IconFileOfTheSetOrTheDefaultIcons) {
  using namespace envtest;
  DataPaths().Load();
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Icons", u"Big",
                                      u"\\icons\\big"));
  // The set's folder holds a file but no m6.PNG yet, so the first lookup has to go to the default
  // icons; once that file is written, the same call must return the set's own.
  WriteDeviceFile(u"\\icons\\big\\1.PNG");
  CIconSet set;
  ASSERT_TRUE(set.Locate(u"Big", false));
  // Full moon on 2024-01-25: icon 6.
  const SYSTEMTIME full = Date(2024, 1, 25);
  WCHAR path[260] = u"untouched";
  EXPECT_EQ(std::u16string(GetMoonIconPath(&set, full, path, 260)),
            std::u16string(DataPaths().m_IconPath.GetText()) + u"\\default\\m6.PNG");
  WriteDeviceFile(u"\\icons\\big\\m6.PNG");
  EXPECT_EQ(std::u16string(GetMoonIconPath(&set, full, path, 260)), u"\\icons\\big\\m6.PNG");
  // No set, or a folder that might not fit: the buffer stays as it was.
  WCHAR small[20] = u"untouched";
  // The set's path has 17 characters and would fit in 20 with its terminator, yet the call must
  // refuse: the size check keeps more room than this name needs.
  EXPECT_EQ(std::u16string(GetMoonIconPath(&set, full, small, 20)), u"untouched");
  EXPECT_EQ(std::u16string(GetMoonIconPath(nullptr, full, small, 20)), u"untouched");
}
