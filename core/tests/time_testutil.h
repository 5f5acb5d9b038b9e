// The one way the core tests spell a moment: a SYSTEMTIME from its calendar fields.
#pragma once

#include "platform/base/types.h"

namespace timetest {

// Fields not named are zero; the weekday is whatever the caller names (0 unless given), since
// most code under test works it out itself.
inline SYSTEMTIME Time(int year, int month, int day, int hour = 0, int minute = 0,
                       int second = 0, int dayOfWeek = 0) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)year;
  t.wMonth = (WORD)month;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  t.wDayOfWeek = (WORD)dayOfWeek;
  return t;
}

}  // namespace timetest
