// The figures nvastro writes come from the same functions the programs use, so an outside
// check of the tool's output is a check of the suite.
#include "tools/nvastro/AstroLine.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/astronomy/Moon.h"
#include "core/astronomy/SunTimes.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline gives no field after a final comma, so "10,20," would yield two; the empty one added
  // here makes three, and the line is then judged by its date.
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  // A blank field has no first character to keep, and substr would throw on npos, so it becomes an
  // empty string.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool ReadNumber(const std::string& text, double limit, double* value) {
  if (text.empty()) return false;
  return ScanRealNumber(text.c_str(), -limit, limit, value) == NumberRead::kInRange;
}

bool ReadDate(const std::string& text, SYSTEMTIME* date) {
  int y = 0, m = 0, d = 0;
  size_t used = 0;
  // The scan must also use up the whole text, so a date with anything left over after the day is
  // refused.
  if (ScanWholeNumbers(text.c_str(), "%-%-%", 0, 9999, {&y, &m, &d}, &used) != 3 ||
      used != text.size())
    return false;
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month was checked above, which keeps the index within the table. 2024-02-29 passes against
  // 28 + 1, while 2023-02-29 fails against 28.
  if (d > kLength[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0)) return false;
  *date = SYSTEMTIME();
  // Only the date parts are filled in; the time of day stays zero.
  date->wYear = (WORD)y;
  date->wMonth = (WORD)m;
  date->wDay = (WORD)d;
  return true;
}

std::string TimeText(const SYSTEMTIME& t) {
  // A zero year marks an event that does not happen on that date.
  if (t.wYear == 0) return "none";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return buffer;
}

}  // namespace

// The order must match what AstroLine appends: three input fields, eight sun times, solar noon,
// then four moon figures.
std::string AstroHeader() {
  return "latitude,longitude,date,sunrise,sunset,civil_begin,civil_end,nautical_begin,"
         "nautical_end,astro_begin,astro_end,solar_noon,moon_age_days,moon_illumination_pct,"
         "moon_icon_index,moon_phase_id";
}

// Checks run from left to right and stop at the first failure, which sets error and leaves output
// untouched.
bool AstroLine(const std::string& input, std::string* output, std::string* error) {
  const std::vector<std::string> fields = Split(input);
  if (fields.size() != 3) {
    *error = "expected latitude,longitude,YYYY-MM-DD";
    return false;
  }
  const std::string lat = Trim(fields[0]), lon = Trim(fields[1]), day = Trim(fields[2]);
  double latitude = 0, longitude = 0;
  SYSTEMTIME date;
  if (!ReadNumber(lat, 90.0, &latitude)) {
    *error = "latitude '" + lat + "' is not a number from -90 to 90";
    return false;
  }
  if (!ReadNumber(lon, 180.0, &longitude)) {
    *error = "longitude '" + lon + "' is not a number from -180 to 180";
    return false;
  }
  if (!ReadDate(day, &date)) {
    *error = "date '" + day + "' is not a real YYYY-MM-DD date";
    return false;
  }
  // The trimmed input text is repeated rather than the parsed numbers, so "0.0" stays "0.0".
  std::string line = lat + "," + lon + "," + day;
  // Relies on the kinds being consecutive and in the header's order; each adds its begin column,
  // then its end.
  for (int kind = kSunOfficial; kind <= kSunAstronomical; ++kind) {
    line += "," + TimeText(CalculateSunEvent(latitude, longitude, date, true, kind));
    line += "," + TimeText(CalculateSunEvent(latitude, longitude, date, false, kind));
  }
  line += "," + TimeText(CalculateSolarNoon(longitude, date));
  const double age = ComputeMoonAge(date);
  char moon[96];
  // The icon and phase name both derive from the one age, before it is rounded for printing.
  std::snprintf(moon, sizeof moon, ",%.4f,%.2f,%d,%d", age, ComputeMoonIllumination(date),
                GetMoonIconIndexForAge(age), GetMoonPhaseNameIdForAge(age));
  *output = line + moon;
  return true;
}
