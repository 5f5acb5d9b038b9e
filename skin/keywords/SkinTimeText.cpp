// Style 0 of the skin engine's time texts: the time of day in the same locale the calendar's
// texts use, so a skin's times with and without dates read alike.
#include "skin/keywords/SkinTimeText.h"

#include "core/base/ProgramEnvironment.h"
#include "core/settings/UnitSettings.h"
#include "core/time/Calendar.h"
#include "platform/locale/locale.h"

namespace {

// The time texts' locale: the configured language's when the unit settings ask for it.
LCID TimeLocale() {
  if (UnitSettings().m_DateFormat && GetLanguageId() != 0) return GetLanguageId();
  return static_cast<LCID>(LOCALE_USER_DEFAULT);
}

}  // namespace

void FormatSkinRelativeDate(const SYSTEMTIME* time, WCHAR* buffer, int length, int style) {
  if (time == nullptr || buffer == nullptr || length < 1) return;
  if (style != 0) {
    FormatRelativeDate(time, buffer, length, style);
    return;
  }
  SYSTEMTIME t = *time;
  NormalizeSystemTime(&t);
  if (GetTimeFormatW(TimeLocale(), TIME_NOSECONDS, &t, nullptr, buffer, length) <= 0) buffer[0] = 0;
}

void FormatSkinRelativeDateUtc(const SYSTEMTIME* utcTime, WCHAR* buffer, int length, int style) {
  if (utcTime == nullptr) return;
  SYSTEMTIME local = *utcTime;
  (void)UtcToLocalTime(&local);
  FormatSkinRelativeDate(&local, buffer, length, style);
}
