/*
 * Compares field by field: 08:30:00 on two different days matches, 08:30:01 does not.
 */
#include "settings/globals/TimeOfDay.h"

bool IsSameTimeOfDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}
