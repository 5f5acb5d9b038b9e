// The words of skin conditions in their order. Several comparisons keep the odd readings that
// existing skins rely on: ">" and "<" ask for more than one whole unit of difference, and the
// pressure words come before the comparison, so "BAROMETER > 1020" only asks for a pressure.
#include "skin/conditions/SkinConditionEvaluator.h"

#include <cmath>
#include <initializer_list>

#include "core/astronomy/SunTimes.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/SharedString.h"
#include "core/text/ShortString.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/units/TemperatureValue.h"
#include "platform/text/wtext.h"
#include "skin/keywords/SkinValue.h"
#include "skin/layout/SkinLayout.h"

namespace {

bool ContainsAny(const std::u16string& text, std::initializer_list<const char16_t*> words) {
  for (const char16_t* word : words) {
    if (Contains(text, word)) return true;
  }
  return false;
}

// The number a layout ("WORD-%", TextHelpers.h) reads at the place where its word stands; false
// when there is none.
bool ReadNumberAt(const std::u16string& text, const char16_t* word, const char16_t* pattern,
                  int& number) {
  // The scan starts at the first occurrence of the word, so text in front of it does not stop the
  // layout from matching. A caller that needs a default must set it again after a false result.
  size_t at = text.find(word);
  return at != std::u16string::npos &&
         ScanWholeNumbers(text.c_str() + at, pattern, INT_MIN, INT_MAX, {&number}) == 1;
}

// Tells a computed sun event from an empty one: a zeroed SYSTEMTIME has year 0 and fails the test.
bool HasYear(const SYSTEMTIME& time) { return time.wYear > 2000; }

void MoveDays(SYSTEMTIME& time, int days) { AddToSystemTime(&time, 0, 0, days, 0, 0, 0); }

// Sun events of the location's date at the present (UTC) time, moved by whole days until the
// present lies within a day of them; the hours from sunrise to now (a) and from now to sunset
// (b) are set. The UTC date would be another day far from UTC, whose events the whole-day move
// takes the wrong way round east of it (a sunrise a day early moves a further day earlier).
struct SunWindow {
  SYSTEMTIME rise{}, set{}, twilightStart{}, twilightEnd{};
  double a = 0.0, b = 0.0;
};

// Fills the window for DayOrNight and Twilight. On false the window may be partly filled, so
// callers must give up without reading it.
bool MakeSunWindow(const CWeatherForecast& location, const SYSTEMTIME& now, int twilightKind,
                   SunWindow& window) {
  double latitude = location.m_Latitude;
  double longitude = location.m_Longitude;
  const SYSTEMTIME date = location.GetSunFormulaDate(location.GetLocationTimeAt(&now));
  window.rise = CalculateSunEvent(latitude, longitude, date, true, kSunOfficial);
  window.set = CalculateSunEvent(latitude, longitude, date, false, kSunOfficial);
  if (!HasYear(window.rise) || !HasYear(window.set)) return false;
  // Kind 0 means that the caller needs no twilight. Both twilight times then stay zeroed and are
  // not checked, so only a caller passing a positive kind may read them.
  if (twilightKind > 0) {
    window.twilightStart = CalculateSunEvent(latitude, longitude, date, true, twilightKind);
    window.twilightEnd = CalculateSunEvent(latitude, longitude, date, false, twilightKind);
    if (!HasYear(window.twilightStart) || !HasYear(window.twilightEnd)) return false;
  }
  // A negative value tells which side of the day the present is on. With sunrise at 05:00 and
  // sunset at 19:00, 10:00 gives a = 5 and b = 9, 03:00 gives a = -2, and 21:00 gives b = -2.
  window.a = DiffHours(&now, &window.rise);
  window.b = DiffHours(&window.set, &now);
  int move = 0;
  if (window.a > 23 || window.b > 23)
    move = -1;
  else if (window.a < -23 || window.b < -23)
    move = 1;
  if (move != 0) {
    for (SYSTEMTIME* event :
         {&window.rise, &window.set, &window.twilightStart, &window.twilightEnd})
      MoveDays(*event, move);
    window.a = DiffHours(&now, &window.rise);
    window.b = DiffHours(&window.set, &now);
  }
  return true;
}

bool IsDifferenceOperator(const std::u16string& op) {
  return ContainsAny(op, {u"!=", u"|=", u"<>", u"><"});
}

// The order of the tests matters because they look for substrings: "<>" and ">=" both contain ">",
// and ">=" also contains "=". Testing a single sign earlier would catch the two-sign operators.
bool CompareNumbers(const std::u16string& op, double left, double right) {
  if (IsDifferenceOperator(op)) return left != right;
  if (ContainsAny(op, {u">=", u"=>"})) return left >= right;
  // The strict form needs a gap of more than 1.0, so 21 > 20 is false and 21.5 > 20 is true, while
  // ">=" already holds at 20.
  if (Contains(op, u">")) return left > right + 1.0;
  if (ContainsAny(op, {u"<=", u"=<"})) return left <= right;
  if (Contains(op, u"<")) return left + 1.0 < right;
  if (Contains(op, u"=")) return left == right;
  return false;
}

// Texts know only equality and difference; a text with ">" or "<" alone gives false. ">=" and "<="
// contain "=" and so act as plain equality here.
bool CompareTexts(const std::u16string& op, const CShortString& left, const CShortString& right) {
  // A side without text makes every comparison false, even "!=", so a missing value does not count
  // as different.
  if (left.GetLength() == 0 || right.GetLength() == 0) return false;
  std::u16string l(left.GetText(), static_cast<size_t>(left.GetLength()));
  std::u16string r(right.GetText(), static_cast<size_t>(right.GetLength()));
  if (IsDifferenceOperator(op)) return l != r;
  if (Contains(op, u"=")) return l == r;
  return false;
}

}  // namespace

// Longer words must stay ahead of the shorter ones they contain: "BP-RI" before "BP",
// "FORECAST-HOURLY" before "FORECAST", "DAYTIME" before "DAY" and "TIME", "QVGA" before "VGA". A
// new word needs a place that keeps this true.
bool CSkinConditionEvaluator::Evaluate(const std::u16string& c) const {
  if (Contains(c, u"BP-RI")) return PressureTendencyIs(1);
  if (Contains(c, u"BP-FA")) return PressureTendencyIs(3);
  if (Contains(c, u"BP-STEAD")) return PressureTendencyIs(2);
  if (ContainsAny(c, {u"BP", u"PRESSURE", u"BAROMETER"})) return PressureIsValid();
  if (ContainsAny(c, {u">", u"<", u"="})) return Comparison(c);
  // The tests below, and the helpers they call, use the location without checking it again. The
  // pressure words above need only the record, and Comparison makes its own check.
  if (!m_In.location) return false;
  CWeatherForecast& location = *m_In.location;
  if (ContainsAny(c, {u"ANY-ALERT", u"ANYALERT", u"ALERTANY", u"ALERT-ANY"})) return AnyAlert();
  if (ContainsAny(c, {u"ALERT-FORECAST", u"ALERTFORECAST"}))
    return location.IsAlertForecastMsgValid();
  if (ContainsAny(c, {u"ALERT-CURRENT-CONDITION", u"ALERTCURRENTCONDITION"}))
    return CurrentConditionAlert(c);
  // By now the any, forecast and current-condition alerts are dealt with, so what remains is a
  // plain or numbered alert. It must precede the "FORECAST" and "CURRENT" tests, which would
  // otherwise claim alert texts containing those words.
  if (Contains(c, u"ALERT")) return NumberedMessage(c, u"ALERT", false);
  if (Contains(c, u"USER")) return NumberedMessage(c, u"USER", true);
  if (Contains(c, u"FORECAST-HOURLY")) return location.HasCurrentHourlyForecast(true);
  if (Contains(c, u"FORECAST")) return location.HasForecast();
  if (Contains(c, u"CURRENT")) return location.HasValidCurrentConditions() && RecordIsFresh();
  if (Contains(c, u"METAR")) return location.m_ActiveStation >= 0 && RecordIsFresh();
  if (Contains(c, u"HISTORICAL")) return location.HasHistorical();
  if (Contains(c, u"WINDGUST")) return m_In.record && m_In.record->WindGust.IsValid();
  if (Contains(c, u"DATE")) return IsDate(c);
  if (Contains(c, u"DISPLAY-APPARENT")) return ApparentDiffers();
  if (Contains(c, u"RADAR")) return RadarAvailable(c);
  if (ContainsAny(c, {u"DAYTIME", u"NIGHTTIME"})) return DayOrNight(c);
  if (Contains(c, u"TWILIGHT")) return Twilight(c);
  if (Contains(c, u"DAY")) return IsWeekday(c);
  if (Contains(c, u"TIME")) return IsTimeOfDay(c);
  if (Contains(c, u"QVGASP")) return false;
  if (Contains(c, u"QVGA")) return !ScreenDpi().highRes;
  if (Contains(c, u"VGA")) return ScreenDpi().highRes;
  if (Contains(c, u"LANDSCAPE")) return IsLandscape();
  return false;
}

// The codes follow from the calls in Evaluate: 1 for "BP-RI", 2 for "BP-STEAD" and 3 for "BP-FA".
// Without a record no tendency holds, so all three conditions are false.
bool CSkinConditionEvaluator::PressureTendencyIs(int tendency) const {
  return m_In.record && m_In.record->GetPressureTendency() == tendency;
}

bool CSkinConditionEvaluator::PressureIsValid() const {
  return m_In.record && m_In.record->Pressure.IsValid();
}

// "left op right": exactly one blank before the operator and one after the operator text.
bool CSkinConditionEvaluator::Comparison(const std::u16string& c) const {
  // For "TEMP > 20" the operator starts at 5, so the left side is the first four characters,
  // "TEMP". The next blank, at 6, ends the operator, and "20" is the right side. An operator with
  // no blank after it gives false.
  size_t op = c.find_first_of(u"!<=>");
  if (op == std::u16string::npos) return false;
  std::u16string left = op == 0 ? c : c.substr(0, op - 1);
  size_t blank = c.find(u' ', op);
  if (blank == std::u16string::npos) return false;
  std::u16string opText = c.substr(op, blank - op);
  std::u16string right = c.substr(blank + 1);
  if (left.empty() || opText.empty() || right.empty() || !m_In.location) return false;
  BYTE leftFound = 0, rightFound = 0;
  CShortString leftText, rightText;
  int isDaylight = m_In.daylight ? 1 : 0;
  double l = EvaluateSkinValue(m_In.object, left.c_str(), m_In.location, m_In.record, isDaylight,
                               &leftFound, &leftText);
  double r = EvaluateSkinValue(m_In.object, right.c_str(), m_In.location, m_In.record, isDaylight,
                               &rightFound, &rightText);
  // Numbers are compared only when both sides were found as values. If either was not, the texts
  // that the two evaluations delivered are compared instead.
  if (leftFound && rightFound) return CompareNumbers(opText, l, r);
  return CompareTexts(opText, leftText, rightText);
}

bool CSkinConditionEvaluator::AnyAlert() const {
  CWeatherForecast& location = *m_In.location;
  SharedString text;
  location.GetAlertCurrentMsg(text, -1, nullptr, -1);
  if (!text.IsEmpty()) return true;
  if (location.IsAlertForecastMsgValid()) return true;
  // The same text object can be reused because it is still empty here; a filled one has already
  // returned true.
  location.GetAlertMsg(text, -1);
  return !text.IsEmpty();
}

bool CSkinConditionEvaluator::CurrentConditionAlert(const std::u16string& c) const {
  int station = -1;
  const char16_t* word = u"ALERT-CURRENT-CONDITION";
  // The singular word is also the start of the plural, so one search place serves all four
  // layouts. The spelling without hyphens fails this first test and keeps station at -1, as does a
  // text without a number.
  if (Contains(c, word) && !ReadNumberAt(c, word, u"ALERT-CURRENT-CONDITIONS-%", station) &&
      !ReadNumberAt(c, word, u"ALERT-CURRENT-CONDITION-%", station) &&
      !ReadNumberAt(c, word, u"ALERT-CURRENT-CONDITIONS%", station) &&
      !ReadNumberAt(c, word, u"ALERT-CURRENT-CONDITION%", station))
    station = -1;
  SharedString text;
  m_In.location->GetAlertCurrentMsg(text, station, nullptr, -1);
  return !text.IsEmpty();
}

bool CSkinConditionEvaluator::NumberedMessage(const std::u16string& c, const char16_t* word,
                                              bool user) const {
  std::u16string hyphened = std::u16string(word) + u"-";
  int n = -1;
  // "ALERT-2" is read by the hyphened layout and "ALERT2" by the second one. A bare "ALERT"
  // matches neither and asks with -1, the value AnyAlert also uses.
  if (!ReadNumberAt(c, hyphened.c_str(), (hyphened + u"%").c_str(), n) &&
      !ReadNumberAt(c, word, (std::u16string(word) + u"%").c_str(), n))
    n = -1;
  SharedString text;
  if (user)
    m_In.location->GetUserMsg(text, n);
  else
    m_In.location->GetAlertMsg(text, n);
  return !text.IsEmpty();
}

bool CSkinConditionEvaluator::RecordIsFresh() const {
  return m_In.record && !m_In.record->IsExpired(m_In.utcNow);
}

bool CSkinConditionEvaluator::IsDate(const std::u16string& c) const {
  int year = 0, month = 0, day = 0;
  // All three numbers are required, in the order year, month, day, and are checked against the
  // local date: "DATE-2026-6-15" holds on that one day.
  if (ScanWholeNumbers(c.c_str(), u"DATE-%-%-%", INT_MIN, INT_MAX, {&year, &month, &day}) != 3) return false;
  const SYSTEMTIME& now = m_In.localNow;
  return now.wYear == year && now.wMonth == month && now.wDay == day;
}

bool CSkinConditionEvaluator::ApparentDiffers() const {
  CWeatherRecord* record = m_In.record;
  if (!record || !m_In.location->IsCurrentObservation(record) || !record->IsValid()) return false;
  int unit = m_In.object && m_In.object->Owner() ? m_In.object->Owner()->GetTemperatureUnits() : 0;
  double humidity = record->GetHumidity();
  auto differs = [&](const CTemperatureValue& value) {
    if (!value.IsValid()) return false;
    CTemperatureValue feels = ComputeFeelsLikeTemperature(value, record->WindSpeed, humidity);
    // Both values are rounded in the layout's unit first, so a difference that rounding hides does
    // not count. Without a layout, unit 0 is used.
    return feels.IsValid() && feels.GetRounded(unit) != value.GetRounded(unit);
  };
  if (m_In.forecastMode) return differs(record->TempHigh) || differs(record->TempLow);
  return differs(record->Temperature);
}

bool CSkinConditionEvaluator::RadarAvailable(const std::u16string& c) const {
  CWeatherForecast& location = *m_In.location;
  int state = location.GetImagesUpdateState(m_In.utcNow);
  if (state < 1 || state > 3) return false;
  int n = -1;
  if (ScanWholeNumbers(c.c_str(), u"RADAR-%", INT_MIN, INT_MAX, {&n}) != 1) n = -1;
  // Numbers count from 0, so one equal to the map count is already out of range.
  if (n >= location.GetMapCount() || n < -1) return false;
  int usable = 0;
  for (int i = 0; i < location.GetMapCount(); ++i) {
    CMapImage* map = location.GetMap(i);
    if (map && location.IsMapEnabled(i) && map->IsEnabledWithURL()) ++usable;
  }
  // The number is tested against how many maps are usable, not against the map at that position.
  // "RADAR-1" needs two usable maps anywhere in the list; without a number, one is enough.
  return n == -1 ? usable > 0 : usable >= n + 1;
}

bool CSkinConditionEvaluator::DayOrNight(const std::u16string& c) const {
  SYSTEMTIME now;
  GetSystemTime(&now);
  SunWindow window;
  // When sunrise or sunset cannot be computed, both "DAYTIME" and "NIGHTTIME" are false, so the
  // two are not strict opposites.
  if (!MakeSunWindow(*m_In.location, now, 0, window)) return false;
  bool day = window.a >= 0 && window.b >= 0;
  return Contains(c, u"DAYTIME") ? day : !day;
}

bool CSkinConditionEvaluator::Twilight(const std::u16string& c) const {
  // A text naming neither of the other two kinds uses civil twilight.
  int kind = kSunCivil;
  if (Contains(c, u"NAUTICALTWILIGHT"))
    kind = kSunNautical;
  else if (Contains(c, u"ASTRONOMICALTWILIGHT"))
    kind = kSunAstronomical;
  const SYSTEMTIME& now = m_In.utcNow;
  SunWindow window;
  if (!MakeSunWindow(*m_In.location, now, kind, window)) return false;
  // Before sunrise, twilight holds once its start has passed; after sunset, until its end. With
  // sunset at 19:00 and twilight ending at 19:30, 19:20 is true and 19:40 false. Between sunrise
  // and sunset the result is false.
  if (window.a < 0) return DiffHours(&now, &window.twilightStart) > 0;
  return window.b < 0 && DiffHours(&window.twilightEnd, &now) > 0;
}

bool CSkinConditionEvaluator::IsWeekday(const std::u16string& c) const {
  int day = -1;
  if (ScanWholeNumbers(c.c_str(), u"DAY-%", INT_MIN, INT_MAX, {&day}) != 1) return false;
  const SYSTEMTIME& now = m_In.localNow;
  return GetDayOfWeek(now.wYear, now.wMonth, now.wDay) == day;
}

bool CSkinConditionEvaluator::IsTimeOfDay(const std::u16string& c) const {
  int colon[3] = {0, 0, 0};
  int dash[3] = {0, 0, 0};
  const int colonRead =
      ScanWholeNumbers(c.c_str(), u"TIME-%:%:%", INT_MIN, INT_MAX, {&colon[0], &colon[1], &colon[2]});
  const int dashRead =
      ScanWholeNumbers(c.c_str(), u"TIME-%-%-%", INT_MIN, INT_MAX, {&dash[0], &dash[1], &dash[2]});
  // The layout that read more numbers wins: "TIME-7:30" gives two with colons, "TIME-7-30" two
  // with dashes. "TIME-7" ties at one, and either array then holds the same hour.
  const int* time = colonRead >= dashRead ? colon : dash;
  int read = colonRead >= dashRead ? colonRead : dashRead;
  if (read < 1) return false;
  const SYSTEMTIME& now = m_In.localNow;
  if (now.wHour != time[0]) return false;
  // Parts that were not given are not compared, so "TIME-7" holds for the whole hour and
  // "TIME-7:30" for that whole minute.
  if (read >= 2 && now.wMinute != time[1]) return false;
  return read < 3 || now.wSecond == time[2];
}

bool CSkinConditionEvaluator::IsLandscape() const {
  CSkinLayout* layout = m_In.object ? m_In.object->Owner() : nullptr;
  if (!layout) {
    const RECT& r = m_In.paintRect;
    return r.right - r.left > r.bottom - r.top;
  }
  // The root's size is used so that a sub-view gets the same orientation as the page around it.
  CSkinLayout* root = layout->Root();
  int margin = 40;
  // Scales the 40 pixels to the screen, with half the base added for rounding: y = 192 and base =
  // 96 give 80. The check on the base prevents a division by zero.
  if (ScreenDpi().base >= 1) margin = (ScreenDpi().y * 40 + ScreenDpi().base / 2) / ScreenDpi().base;
  // The width must exceed the height by more than the margin, so a square or nearly square page is
  // not landscape. With a margin of 40 and a height of 240, a width of 280 is false and 281 true.
  return root->LoadWidth() > root->LoadHeight() + margin;
}
