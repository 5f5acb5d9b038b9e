/*
 * Computes weekdays from the date alone and stamps the current UTC time with one.
 */
#include "fetch/template/SourceClock.h"

#include "platform/kernel/kernel.h"

namespace nvsources {

int WeekdayOf(const SYSTEMTIME& t) {
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = t.wYear;
  int m = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1;
  // January and February count with the previous year, so a leap day shifts only later dates.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + t.wDay) % 7;
}

SYSTEMTIME UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  now.wDayOfWeek = static_cast<WORD>(WeekdayOf(now));
  return now;
}

}  // namespace nvsources
