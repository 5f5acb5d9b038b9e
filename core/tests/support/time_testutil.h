// The one way the core tests spell a moment: a SYSTEMTIME from its calendar fields, moved by
// minutes, and written as the suite stores time stamps.
#pragma once

#include <string>

#include "core/time/Calendar.h"
#include "platform/base/types.h"
#include "platform/text/wtext.h"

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

inline SYSTEMTIME Plus(SYSTEMTIME t, int minutes) {
  AddToSystemTime(&t, 0, 0, 0, 0, minutes, 0);
  return t;
}

// The stored time-stamp text "YYYY/MM/DD hh:mm:ss".
inline std::u16string Stamp(const SYSTEMTIME& t) {
  WCHAR text[64];
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

}  // namespace timetest
