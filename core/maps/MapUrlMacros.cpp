// Two passes: the offsets of "$(HH-1)"-style macros first change the times, so that every macro
// of the address prints one consistent moment ("the previous hour" may also be the previous
// day); then each macro is printed from the changed times.
#include "core/maps/MapUrlMacros.h"

#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// A "$(" macro closes within this many characters of its "$".
const int kMacroReach = 10;

bool IsMacroLetter(WCHAR c) {
  return c == u'Y' || c == u'M' || c == u'D' || c == u'H' || c == u'y' || c == u'm' || c == u'd' ||
         c == u'h';
}

// "$(" letters, a sign, digits, ")": the letter, the signed amount and the length from "$".
bool ParseOffsetMacro(LPCWSTR dollar, WCHAR* letter, int* amount, int* length) {
  if (dollar[1] != u'(') return false;
  int i = 2;
  if (!IsMacroLetter(dollar[i])) return false;
  const WCHAR first = dollar[i];
  while (i < kMacroReach && IsMacroLetter(dollar[i])) ++i;
  if (dollar[i] != u'+' && dollar[i] != u'-') return false;
  const int sign = dollar[i] == u'-' ? -1 : 1;
  ++i;
  if (!iswdigit(dollar[i])) return false;
  int number = 0;
  while (i < kMacroReach && iswdigit(dollar[i])) {
    if (number < 100000) number = number * 10 + (dollar[i] - u'0');
    ++i;
  }
  if (i >= kMacroReach || dollar[i] != u')') return false;
  *letter = first;
  *amount = sign * number;
  *length = i + 1;
  return true;
}

void ApplyOffset(WCHAR letter, int amount, SYSTEMTIME* utc, SYSTEMTIME* local) {
  SYSTEMTIME* time = iswupper(letter) ? utc : local;
  switch (towupper(letter)) {
    case u'Y':
      AddToSystemTime(time, amount, 0, 0, 0, 0, 0);
      break;
    case u'M':
      AddToSystemTime(time, 0, amount, 0, 0, 0, 0);
      break;
    case u'D':
      AddToSystemTime(time, 0, 0, amount, 0, 0, 0);
      break;
    case u'H':
      AddToSystemTime(time, 0, 0, 0, amount, 0, 0);
      break;
    default:
      break;
  }
}

// The text of a run of `count` macro letters from the times.
void FormatMacro(WCHAR letter, int count, const SYSTEMTIME& utc, const SYSTEMTIME& local,
                 WCHAR* text, int size) {
  const SYSTEMTIME& time = iswupper(letter) ? utc : local;
  int value = 0;
  switch (towupper(letter)) {
    case u'Y':
      if (count >= 4)
        swprintf(text, size, u"%04d", (int)time.wYear);
      else if (count >= 2)
        swprintf(text, size, u"%02d", (int)time.wYear % 100);
      else
        swprintf(text, size, u"%2d", (int)time.wYear % 10);
      return;
    case u'M':
      value = time.wMonth;
      break;
    case u'D':
      value = time.wDay;
      break;
    default:
      value = time.wHour;
      break;
  }
  swprintf(text, size, count >= 2 ? u"%02d" : u"%2d", value);
}

}  // namespace

bool ExpandURLMacrosAt(LPCWSTR address, const SYSTEMTIME& utcTime, const SYSTEMTIME& localTime,
                       WCHAR* out, int size) {
  if (!address || !out || size < 1) return false;
  SYSTEMTIME utc = utcTime;
  SYSTEMTIME local = localTime;
  for (LPCWSTR p = wcschr(address, u'$'); p; p = wcschr(p + 1, u'$')) {
    WCHAR letter = 0;
    int amount = 0, length = 0;
    if (ParseOffsetMacro(p, &letter, &amount, &length)) ApplyOffset(letter, amount, &utc, &local);
  }
  NormalizeSystemTime(&utc);
  NormalizeSystemTime(&local);

  bool fitted = true;
  int n = 0;
  for (LPCWSTR p = address; *p;) {
    if (*p != u'$') {
      if (n + 1 >= size) {
        fitted = false;
        break;
      }
      out[n++] = *p++;
      continue;
    }
    WCHAR letter = 0;
    int amount = 0, length = 0, count = 0;
    LPCWSTR after = p + 1;
    if (ParseOffsetMacro(p, &letter, &amount, &length)) {
      for (LPCWSTR q = p + 2; *q == letter; ++q) ++count;
      after = p + length;
    } else if (IsMacroLetter(p[1])) {
      letter = p[1];
      while (p[1 + count] == letter) ++count;
      after = p + 1 + count;
    }
    if (letter) {
      WCHAR text[16];
      FormatMacro(letter, count, utc, local, text, 16);
      const int textLength = (int)wcslen(text);
      if (n + textLength < size) {
        wcscpy(out + n, text);
        n += textLength;
      } else {
        fitted = false;
      }
    }
    // A "$" without a macro is dropped; the text after it is copied as it is.
    p = after;
  }
  out[n] = 0;
  return fitted;
}

bool ExpandURLMacros(const CMapImage*, LPCWSTR address, const SYSTEMTIME& localTime, WCHAR* out,
                     int size) {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  return ExpandURLMacrosAt(address, utc, localTime, out, size);
}
