// The sun's events against an independent ephemeris (the committed table written by
// core/tests/data/make_sun_reference.py with PyEphem): places from the equator to 70 degrees on
// both hemispheres, east and west, at both solstices, both equinoxes and a leap day.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/astronomy/SunTimes.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"

namespace {

// One line of the table. The time is the text "none" where the reference has no event;
// minutesPerDegree widens the tolerance for the time, and margin decides whether the presence of
// an event is checked at all.
struct Row {
  double latitude, longitude;
  SYSTEMTIME date;
  std::string kind;
  bool rising;
  std::string time;
  double minutesPerDegree, margin;
  int line;
};

SYSTEMTIME ReadStamp(const std::string& text) {
  SYSTEMTIME t = {};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  (void)ScanWholeNumbers(text.c_str(), "%-%-%T%:%:%", 0, 9999, {&y, &mo, &d, &h, &mi, &s});
  t.wYear = (WORD)y, t.wMonth = (WORD)mo, t.wDay = (WORD)d;
  t.wHour = (WORD)h, t.wMinute = (WORD)mi, t.wSecond = (WORD)s;
  return t;
}

double Real(const std::string& text) {
  double value = 0.0;
  (void)ScanRealNumber(text.c_str(), -1e6, 1e6, &value);
  return value;
}

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(NV_SOURCE_DIR) + "/core/tests/fixtures/sun_reference.csv");
  std::vector<Row> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // The heading is skipped but counted, so that Row::line is the line number in the file.
    if (++number == 1) continue;
    std::stringstream fields(line);
    std::vector<std::string> f;
    std::string field;
    while (std::getline(fields, field, ',')) f.push_back(field);
    // Lines without exactly eight fields are dropped silently; the row count checked in the test
    // catches a table that loses too many.
    if (f.size() != 8) continue;
    Row r;
    r.latitude = Real(f[0]);
    r.longitude = Real(f[1]);
    // The table gives a bare date here, completed to midnight so that ReadStamp can read it with
    // the pattern used for full times.
    r.date = ReadStamp(f[2] + "T00:00:00Z");
    r.kind = f[3];
    r.rising = f[4] == "1";
    r.time = f[5];
    r.minutesPerDegree = Real(f[6]);
    r.margin = Real(f[7]);
    r.line = number;
    rows.push_back(r);
  }
  return rows;
}

int KindOf(const std::string& kind) {
  if (kind == "civil") return kSunCivil;
  if (kind == "nautical") return kSunNautical;
  if (kind == "astro") return kSunAstronomical;
  // Any other word counts as the official sunrise or sunset; "noon" rows are handled before this
  // is called.
  return kSunOfficial;
}

}  // namespace

TEST(SunReference, EventsAndSolarNoonMatchTheEphemeris) {
  const std::vector<Row> rows = ReadTable();
  // The product is 1620, so at least 1620 rows must have been read.
  ASSERT_GT(rows.size(), 30u * 6u * 9u - 1u);
  int compared = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("table line " + std::to_string(r.line));
    if (r.kind == "noon") {
      SYSTEMTIME expected = ReadStamp(r.time);
      SYSTEMTIME noon = CalculateSolarNoon(r.longitude, r.date);
      EXPECT_LE(std::fabs(DiffMinutes(&noon, &expected)), 1.5f);
      ++compared;
      continue;
    }
    const SYSTEMTIME got =
        CalculateSunEvent(r.latitude, r.longitude, r.date, r.rising, KindOf(r.kind));
    const bool has = got.wYear != 0;
    const bool expectedHas = r.time != "none";
    // Where the sun only just reaches or misses the altitude the approximation may decide
    // either way.
    if (r.margin >= 1.0) {
      EXPECT_EQ(has, expectedHas);
    }
    // Times are compared only when both sides have an event; a row near the limit may have one on
    // one side alone.
    if (has && expectedHas) {
      SYSTEMTIME expected = ReadStamp(r.time);
      // The allowance grows with minutesPerDegree: a value of 10 gives 1.5 + 1.2 * 10 = 13.5
      // minutes, while 0 leaves the 1.5 minutes that solar noon gets.
      const double tolerance = 1.5 + 1.2 * r.minutesPerDegree;
      EXPECT_LE(std::fabs(DiffMinutes(&got, &expected)), tolerance);
      ++compared;
    }
  }
  // Rows without an event add nothing to this count, so the test cannot pass on absences alone.
  EXPECT_GT(compared, 1000);
}
