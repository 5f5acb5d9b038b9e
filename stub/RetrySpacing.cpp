/*
 * Turns the stored text of the last network access into a time and compares it with the local
 * clock. A value that cannot be read or parsed ends the check with false, so the caller goes on.
 */
#include "stub/RetrySpacing.h"

#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

const LPCWSTR kLastNetworkAccess = u"LastNetworkAccess";
// A stamp more than this far ahead of now does not hold a run back.
const double kFurthestAheadMinutes = -10.0;

}  // namespace

bool ParseNetworkAccessTime(LPCWSTR text, SYSTEMTIME* time) {
  NV_VERIFY(time != nullptr);
  if (!text || !time) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Three numbers are a date alone, and the time fields keep their 0. The upper limit of 65535 is
  // the largest WORD, so the casts below lose nothing.
  if (ScanWholeNumbers(text, u"%/%/% %:%:%", 0, 65535,
                       {&year, &month, &day, &hour, &minute, &second}) < 3)
    return false;
  SYSTEMTIME read = {};
  read.wYear = (WORD)year;
  read.wMonth = (WORD)month;
  read.wDay = (WORD)day;
  read.wHour = (WORD)hour;
  read.wMinute = (WORD)minute;
  read.wSecond = (WORD)second;
  *time = read;
  return true;
}

bool IsWithinRetrySpacing(const SYSTEMTIME& localNow, const SYSTEMTIME& lastAccess,
                          int waitMinutes) {
  const double minutes = DiffMinutes(&localNow, &lastAccess);
  // Minutes are positive for a past access. With a wait of 5, 3 holds back and 5 does not; -5
  // holds back and -10 does not.
  return minutes > kFurthestAheadMinutes && minutes < (double)waitMinutes;
}

bool IsLastNetworkAccessTooRecent(int waitMinutes) {
  std::u16string text;
  if (!RegReadUserString(nullptr, NV_REGISTRY_KEY, kLastNetworkAccess, &text) || text.empty())
    return false;
  SYSTEMTIME lastAccess = {};
  if (!ParseNetworkAccessTime(text.c_str(), &lastAccess)) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  return IsWithinRetrySpacing(now, lastAccess, waitMinutes);
}
