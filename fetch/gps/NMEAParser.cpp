// Dispatching NMEA lines to their kinds, and the dates of fixes.
#include "fetch/gps/NMEAParser.h"

#include <algorithm>
#include <cstdint>

#include "platform/kernel/kernel.h"

namespace {

// Dates and dispatches the line last given to SetLine. The constructor sorts pointers to the eight
// handlers, Parse finds one by binary search, and that handler reads the line back through its
// parser pointer and calls FixTime for its time. The handlers share one reference time, which an
// RMC sentence replaces through SetReferenceTime, so the order in which sentences arrive affects
// the dates of later ones.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

// Counts 100 ns units since 1601; 0 stands for a time that cannot be converted, which FixTime
// tests for.
int64_t Ticks(const SYSTEMTIME& time) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&time, &ft)) return 0;
  return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

SYSTEMTIME FromTicks(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME time{};
  FileTimeToSystemTime(&ft, &time);
  return time;
}

// -1 for a missing or non-digit character fails the callers' range checks, so they need no length
// test of their own.
int TwoDigits(const std::u16string& text, size_t at) {
  if (at + 1 >= text.size()) return -1;
  const char16_t a = text[at], b = text[at + 1];
  if (a < u'0' || a > u'9' || b < u'0' || b > u'9') return -1;
  return (a - u'0') * 10 + (b - u'0');
}

// The month indexes the table, so it must already be 1 to 12; ReadDate checks it first.
int DaysInMonth(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The date of a "ddmmyy" text; false when it is not one (31 February included).
bool ReadDate(const std::u16string& text, SYSTEMTIME* time) {
  const int day = TwoDigits(text, 0), month = TwoDigits(text, 2), year = TwoDigits(text, 4);
  if (month < 1 || month > 12 || year < 0) return false;
  // Years 80 to 99 fall in the 1900s, the rest in the 2000s: "290224" is accepted as 29 February
  // 2024, while "290223" is refused. Nothing is written to *time before this last check.
  if (day < 1 || day > DaysInMonth(month, year < 80 ? 2000 + year : 1900 + year)) return false;
  time->wDay = static_cast<WORD>(day);
  time->wMonth = static_cast<WORD>(month);
  time->wYear = static_cast<WORD>(year < 80 ? 2000 + year : 1900 + year);
  return true;
}

}  // namespace

CNMEAParser::CNMEAParser() {
  // These point to the object's own members, and the handlers point back, so the parser must stay
  // at one address.
  m_Sorted = {&m_GGA, &m_GLL, &m_RMC, &m_BEC, &m_BWC, &m_BWR, &m_GXA, &m_TRF};
  std::sort(m_Sorted.begin(), m_Sorted.end(),
            [](CNMEASentence* a, CNMEASentence* b) { return a->Mnemonic() < b->Mnemonic(); });
  for (CNMEASentence* sentence : m_Sorted) sentence->SetParser(this);
}

bool CNMEAParser::Parse() {
  if (!m_Line.IsWellFormed()) return false;
  const std::u16string address = m_Line.Field(0);
  std::u16string key;
  if (!address.empty() && address[0] == u'P')
    key = u"P";
  else
    key = address.size() > 3 ? address.substr(address.size() - 3) : address;
  auto found =
      std::lower_bound(m_Sorted.begin(), m_Sorted.end(), key,
                       [](CNMEASentence* s, const std::u16string& k) { return s->Mnemonic() < k; });
  // lower_bound gives the first mnemonic not below the key, so an unknown kind lands on a
  // neighbour unless equality is tested.
  if (found == m_Sorted.end() || (*found)->Mnemonic() != key) return false;
  return (*found)->Parse();
}

// The stored time does not advance by itself; it stays until the next call.
void CNMEAParser::SetReferenceTime(const SYSTEMTIME& utc) {
  m_Reference = utc;
  m_HaveReference = true;
}

SYSTEMTIME CNMEAParser::FixTime(const std::u16string& timeText, const std::u16string* dateText,
                                bool* real) const {
  SYSTEMTIME reference;
  if (m_HaveReference)
    reference = m_Reference;
  else
    GetSystemTime(&reference);
  if (real) *real = false;
  if (timeText.size() <= 5) return reference;
  SYSTEMTIME fix = reference;
  const int hour = TwoDigits(timeText, 0), minute = TwoDigits(timeText, 2),
            second = TwoDigits(timeText, 4);
  // A time of day out of its ranges would make no real time (the 1601 of a failed conversion):
  // the fix keeps the reference and is not one to set a clock by.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return reference;
  fix.wHour = static_cast<WORD>(hour);
  fix.wMinute = static_cast<WORD>(minute);
  fix.wSecond = static_cast<WORD>(second);
  fix.wMilliseconds = 0;
  if (dateText && !dateText->empty()) {
    if (!ReadDate(*dateText, &fix)) return reference;
    if (real) *real = Ticks(fix) != 0;
    return FromTicks(Ticks(fix));
  }
  // Without a date of its own the fix lies within half a day of the reference.
  int64_t ticks = Ticks(fix);
  const int64_t referenceTicks = Ticks(reference);
  // With a reference of 23:59:50 on the 10th, "000005" first becomes 00:00:05 on the 10th, nearly
  // a day early, and the second test moves it to the 11th. A gap of exactly 12 hours keeps the
  // reference's date.
  if (ticks - referenceTicks > kTicksPerDay / 2) ticks -= kTicksPerDay;
  if (referenceTicks - ticks > kTicksPerDay / 2) ticks += kTicksPerDay;
  if (real) *real = referenceTicks != 0;
  return FromTicks(ticks);
}
