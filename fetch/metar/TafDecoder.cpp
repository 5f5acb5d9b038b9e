// Decoding a TAF into forecast periods. A period starts at the validity period or at a change
// group and inherits the values of the lasting periods before it; temporary periods (TEMPO,
// PROB) are stored but leave what follows them alone. Alerts are collected per period and become
// the location's forecast alert and its notification events.
#include "fetch/metar/TafDecoder.h"

#include <memory>
#include <new>

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/metar/MetarTokenTables.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarAlerts.h"
#include "fetch/metar/MetarGroups.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kMaxTafTokens = 100;
constexpr int kMaxSlots = 6;
constexpr int kForecastEventKind = 8;
// A station farther from the location than this gives it no forecast; DecodeTAF returns before
// anything is stored.
constexpr float kMaxTafStationKm = 100.0f;
constexpr int kRemarkKind = 4;  // the kind of RMK in the change-group table

// One alert of one forecast period. It holds its own copies of the period's times and description
// because m_Current has moved on to other periods by the time PostAlerts reads the slots.
struct CAlertSlot {
  int flags = 0;
  SYSTEMTIME start = {};
  SYSTEMTIME end = {};
  SharedString description;
  SharedString text;
};

// A zeroed SYSTEMTIME stands for "not read yet"; no real system time has the year 0.
bool IsEmptyTime(const SYSTEMTIME& t) { return t.wYear == 0; }

SYSTEMTIME Now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return now;
}

// Today's date (UTC) with the day and hour; an hour of 24 is 00 of the next day.
SYSTEMTIME DayAndHour(int day, int hour) {
  SYSTEMTIME t = Now();
  // The date goes to the 1st before anything is added, so that the days and hours carry by the
  // calendar: day 6 with hour 24 is the 1st plus 5 days plus 24 hours, which gives 00:00 on the
  // 7th.
  t.wDay = 1;
  t.wHour = 0;
  t.wMinute = t.wSecond = t.wMilliseconds = 0;
  AddToSystemTime(&t, 0, 0, day - 1, hour, 0, 0);
  return t;
}

// "DDHH/DDHH" into the two times.
bool ReadDayHourPair(LPCWSTR token, SYSTEMTIME* start, SYSTEMTIME* end) {
  int d1 = 0, h1 = 0, d2 = 0, h2 = 0;
  if (ScanWholeNumbers(token, u"%2%2/%2%2", 0, 99, {&d1, &h1, &d2, &h2}) != 4) return false;
  // Both times are written only after every field has passed, so a token of another form leaves
  // the caller's values as they were.
  if (d1 < 1 || d1 > 31 || d2 < 1 || d2 > 31 || h1 < 0 || h1 > 24 || h2 < 0 || h2 > 24)
    return false;
  *start = DayAndHour(d1, h1);
  *end = DayAndHour(d2, h2);
  // The days are those of the month the start falls in.
  AdjustDayToNearestMonth(start);
  AdjustDayToNearestMonth(end);
  // Near the middle of a month AdjustDayToNearestMonth moves neither day. On the 15th, "3118/0118"
  // would leave the end on the 1st of the same month, before its start, so the end goes one month
  // on.
  if (DiffHours(end, start) < 0) AddToSystemTime(end, 0, 1, 0, 0, 0, 0);
  return true;
}

// "HHHH": the hours on the start's date, the end on the next day when not after the start.
bool ReadHourPair(LPCWSTR token, SYSTEMTIME* start, SYSTEMTIME* end) {
  // The caller passes the previous period's start in *start as the reference for the date. With a
  // start of 18:00 on the 5th, "2206" runs from 22:00 on the 5th to 06:00 on the 6th, while "0206"
  // begins before 18:00 and so falls wholly on the 6th.
  int h1 = 0, h2 = 0;
  if (wcslen(token) != 4 || !IsDigitRun(token, 4)) return false;
  if (ScanWholeNumbers(token, u"%2%2", 0, 24, {&h1, &h2}) != 2) return false;
  if (h1 < start->wHour) AddToSystemTime(start, 0, 0, 1, 0, 0, 0);
  start->wHour = static_cast<WORD>(h1 % 24);
  if (h1 == 24) AddToSystemTime(start, 0, 0, 1, 0, 0, 0);
  start->wMinute = start->wSecond = 0;
  NormalizeSystemTime(start);
  *end = *start;
  if (h2 <= h1) AddToSystemTime(end, 0, 0, 1, 0, 0, 0);
  end->wHour = static_cast<WORD>(h2 % 24);
  // An end of 24 is midnight at the close of the start's day: "2024" keeps the date through the
  // test above, gets hour 0 and moves one day on here.
  if (h2 == 24 && h1 != 24) AddToSystemTime(end, 0, 0, 1, 0, 0, 0);
  return true;
}

// The format receives three arguments however many it uses, so the same helper serves texts with
// one, two or three places. A null b or c becomes empty text; a must not be null.
SharedString FormatPeriodText(UINT id, LPCWSTR fallback, LPCWSTR a, LPCWSTR b, LPCWSTR c) {
  SharedString format = LoadLanguageString(id, fallback);
  SharedString out;
  out.Format(format.GetText(), a, b ? b : u"", c ? c : u"");
  return out;
}

struct CTafTimeText {
  WCHAR text[1024];
};

void TimeText(IMetarHost& host, CWeatherForecast* location, const SYSTEMTIME& t,
              CTafTimeText* out) {
  // The buffer is emptied first, so a host that writes nothing leaves an empty text rather than
  // stray characters.
  out->text[0] = 0;
  host.FormatPeriodTime(t, location, out->text, 1024);
}

// The validity period: "DDHH/DDHH", or the older "DDHHHH" and "HHHH".
bool ReadValidityPeriod(LPCWSTR token, CTafPeriod* period) {
  if (ReadDayHourPair(token, &period->start, &period->end)) return true;
  int a = -1, b = -1, c = -1;
  // The count of two-digit fields tells the older forms apart: three are day, start hour and end
  // hour, two are the hours alone, taken as today's in UTC.
  int n = ScanWholeNumbers(token, u"%2%2%2", 0, 99, {&a, &b, &c});
  if (n < 2) return false;
  SYSTEMTIME now = Now();
  int day = n >= 3 ? a : now.wDay;
  int startHour = n >= 3 ? b : a;
  int endHour = n >= 3 ? c : b;
  if (day < 1 || day > 31 || startHour < 0 || startHour > 23) return false;
  SYSTEMTIME start = DayAndHour(day, startHour);
  // A day more than one ahead of today belongs to the month before: on the 2nd, a group for day 30
  // is moved back a month. Tomorrow's day is left alone, since a forecast may start after
  // midnight.
  if (n >= 3 && (day - now.wDay > 1 || now.wDay - day > 1) && day > now.wDay)
    AddToSystemTime(&start, 0, -1, 0, 0, 0, 0);
  SYSTEMTIME end = start;
  // An end hour not after the start lies on the next day, and so does 24: "060618" ends at 18:00
  // on the 6th, "061812" at 12:00 on the 7th and "061824" at 00:00 on the 7th.
  if (endHour <= startHour || endHour > 23) AddToSystemTime(&end, 0, 0, 1, 0, 0, 0);
  end.wHour = static_cast<WORD>(endHour > 23 ? 0 : endHour);
  period->start = start;
  period->end = end;
  return true;
}

// One pass over the tokens of one TAF. Each period is filled in m_Period from a copy of m_Base,
// stored when the next one begins, and its alerts wait in m_Slots until PostAlerts joins them at
// the end. An object serves a single Run, as nothing resets its state.
class CTafRun {
 public:
  CTafRun(IMetarHost& host, CWeatherForecast* location, const CWeatherRecord& observation,
          int station)
      : m_Host(host), m_Location(location), m_Station(station) {
    // The station's observation is the first base, so values the forecast does not mention start
    // from the current weather.
    m_Base.CopyFrom(observation, false);
    // The time is taken once, so that all periods of the run are judged against the same moment.
    m_Now = Now();
  }

  void Run(LPCWSTR* tokens, int count) {
    for (int i = 0; i < count; ++i) {
      LPCWSTR token = tokens[i];
      if (wcschr(token, u'\n') || wcschr(token, u'=')) continue;
      // A change group only fills m_Next and sets m_Open; the period begins when a further token
      // arrives. A change group with nothing after it therefore starts no period.
      if (m_Open) BeginPeriod();
      if (IsEmptyTime(m_Issued) && ReadIssueTime(token)) continue;
      if (IsEmptyTime(m_Next.start)) {
        // The text must start with the issue time or the validity period. Any other token here
        // ends the loop before a period is open, so nothing is stored, but the steps after the
        // loop still run.
        if (!ReadValidityPeriod(token, &m_Next)) break;
        m_Next.description = FormatPeriod(33201, u"%s - %s", m_Next.start, m_Next.end);
        m_Next.temporary = false;
        m_Open = true;
        continue;
      }
      if (m_InRemarks) continue;
      if (IsRemarkWord(token)) {
        m_InRemarks = true;
        continue;
      }
      // m_Next still holds the period read last, which gives the change group its reference date
      // and any time it does not state itself. The index moves past the tokens the group used.
      if (ParseTafChangeGroup(m_Host, m_Location, tokens, &i, count, &m_Open, &m_Next)) continue;
      DecodeGroup(tokens, &i, count);
    }
    // Earlier periods were stored as their successors began; the last one has no successor and is
    // stored here.
    StorePeriod();
    if (m_Stored) m_Location->SaveWeatherData(false, true, false);
    // This runs even when no alert was collected, because PostAlerts also brings an event from an
    // earlier forecast up to date.
    PostAlerts();
  }

 private:
  bool ReadIssueTime(LPCWSTR token) {
    int d = 0, h = 0, m = 0;
    size_t used = 0;
    // A character must follow the six digits, as in "061130Z". A bare "060624" has the older form
    // of a validity period and is left for ReadValidityPeriod.
    if (ScanWholeNumbers(token, u"%2%2%2", 0, 99, {&d, &h, &m}, &used) != 3 || !token[used])
      return false;
    return ParseMetarIssueTime(token, &m_Issued, m_Location->GetTimezoneHours());
  }

  SharedString FormatPeriod(UINT id, LPCWSTR fallback, const SYSTEMTIME& a, const SYSTEMTIME& b) {
    CTafTimeText ta, tb;
    TimeText(m_Host, m_Location, a, &ta);
    TimeText(m_Host, m_Location, b, &tb);
    return FormatPeriodText(id, fallback, ta.text, tb.text, nullptr);
  }

  // The period filled so far enters the forecast list; a lasting one becomes the base of the
  // periods after it.
  void StorePeriod() {
    if (!m_Filling || !m_Period.IsValid()) return;
    m_Period.FromList = true;
    m_Period.Valid = true;
    {
      // The lock covers only the change to the location's shared list; the period itself belongs
      // to this run.
      CAutoLock lock = m_Location->Lock();
      m_Location->m_ForecastList.AddOrMerge(m_Period, &m_Now, false);
    }
    m_Stored = true;
    // A temporary period is stored but never becomes the base, so the period after it inherits
    // from the last lasting one.
    if (!m_Current.temporary) {
      m_Base.Clear();
      m_Base.CopyFrom(m_Period, false);
    }
  }

  void BeginPeriod() {
    // The finished period must be stored before m_Current is replaced, since StorePeriod asks
    // m_Current whether that period was temporary.
    StorePeriod();
    m_Period.Clear();
    m_Period.CopyFrom(m_Base, false);
    // The start is set after the copy, so that no time taken over from the base can replace it.
    m_Period.Time = m_Next.start;
    m_Period.HasTimeOfDay = true;
    m_Period.FromList = true;
    m_Current = m_Next;
    m_Filling = true;
    // The icon and condition copied from the base are only inherited; clearing the flag lets the
    // first condition of this period replace them.
    m_ConditionTaken = false;
    m_Open = false;
  }

  void DecodeGroup(LPCWSTR* tokens, int* i, int count) {
    if (METAR::Wind(&m_Period, tokens, i, count)) {
      SharedString text;
      // The alert text is built from the whole period record once the wind is in it. A period that
      // has already ended keeps its wind but raises no alert.
      if (BuildWindAlertText(m_Location, m_Station, m_Period, text) && EndsAhead())
        AddSlot(kAlertClassWind, text);
      return;
    }
    // Each decoder returns true when it claims the group, which ends the search. The visibility
    // and pressure decoders may also move the index past a second token, as for "1 1/2SM".
    if (DecodeVariableWindGroup(&m_Period, tokens, i, count) ||
        DecodeVisibilityGroup(&m_Period, tokens, i, count) ||
        DecodeTemperatureGroup(&m_Period, tokens, i, count) ||
        DecodePressureGroup(&m_Period, tokens, i, count))
      return;
    // A decoder that refuses a group leaves the index alone, so this is still the token the search
    // began with.
    DecodeCondition(tokens[*i]);
  }

  // Remarks are free text ("NXT FCST BY 12Z"): their words would read as weather, pressure or
  // visibility groups, so nothing after the word is decoded.
  static bool IsRemarkWord(LPCWSTR token) {
    const MetarTokenRow* row = LookupChangeGroup(token);
    return row && row->textId[0] == kRemarkKind;
  }

  static bool IsObscuration(LPCWSTR code) {
    for (const MetarTokenRow* row = MetarObscurationTable; row->token; ++row) {
      if (wcscmp(row->token, code) == 0) return true;
    }
    return false;
  }

  // A weather group is read code by code as the METAR decoder reads it, so that the weather
  // after descriptor letters counts ("-SHSN" is light snow, "FZFG" fog).
  void DecodeCondition(LPCWSTR token) {
    // The wind affects the choice of condition, so it is read from the period as filled so far:
    // its own wind group if that came first, otherwise the inherited wind.
    const bool windy = m_Period.IsExtremeWind();
    WCHAR found[1024];
    int icon = 0, textId = 0, severity = 0, height = 0, row = -1, position = 0;
    BYTE thunder = 0;
    if (ScanWeatherGroups(token, &position, windy, found, 1024, &icon, &textId, &thunder,
                          &severity)) {
      if (IsObscuration(found)) {
        // An obscuration only fills a gap: it never replaces a condition already taken in this
        // period, and it raises no alert. Other weather always replaces what was there.
        if (!m_ConditionTaken) SetCondition(icon, textId);
        return;
      }
      SetCondition(icon, textId);
      if (thunder || severity > 0) {
        SharedString text;
        int flags = 0;
        BuildForecastAlertText(thunder, severity, m_Period, m_Station, m_Location, text, nullptr,
                               nullptr, &flags);
        if (!text.IsEmpty() && EndsAhead()) AddSlot(flags, text);
      }
      return;
    }
    // Cloud cover gives way to weather: once a condition is taken, cloud groups no longer touch
    // the icon or the text.
    if (m_ConditionTaken) return;
    if (LookupCloudCover(token, windy, found, 1024, &icon, &textId, &height, &row)) {
      m_ConditionTaken = true;
      if (row > m_CloudRow) {
        m_Period.Icon = icon;
        m_Period.ConditionTextId = textId - 32000;
        m_CloudRow = row;
      }
    }
  }

  void SetCondition(int icon, int textId) {
    m_Period.Icon = icon;
    // The tables give text ids counted from 32000 while the record keeps the offset, so 32011 is
    // stored as 11, the same value DecodeVisibilityGroup sets for CAVOK.
    m_Period.ConditionTextId = textId - 32000;
    m_ConditionTaken = true;
  }

  bool EndsAhead() const { return DiffHours(&m_Current.end, &m_Now) > 0; }

  void AddSlot(int flags, const SharedString& text) {
    // Once all six slots are filled, a further alert takes the place of the last one, which keeps
    // the index inside the array.
    int index = m_SlotCount < kMaxSlots ? m_SlotCount++ : kMaxSlots - 1;
    CAlertSlot& slot = m_Slots[index];
    slot.flags = flags;
    slot.start = m_Current.start;
    slot.end = m_Current.end;
    slot.description = m_Current.description;
    slot.text = text;
  }

  static bool SameDescription(const SharedString& a, const SharedString& b) {
    // With equal lengths, one text can contain the other only when both are the same.
    return a.GetLength() == b.GetLength() &&
           (wcsstr(a.GetText(), b.GetText()) || wcsstr(b.GetText(), a.GetText()));
  }

  void PostAlerts();

  IMetarHost& m_Host;
  CWeatherForecast* m_Location;
  int m_Station;
  SYSTEMTIME m_Now;
  SYSTEMTIME m_Issued = {};
  // The values of the latest lasting period, or of the observation before there is one; each new
  // period starts as a copy of it.
  CWeatherRecord m_Base;
  CWeatherRecord m_Period;
  // The period announced by the latest validity or change group; it becomes m_Current when its
  // first token is reached.
  CTafPeriod m_Next;
  CTafPeriod m_Current;
  bool m_Open = false;
  bool m_Filling = false;
  bool m_ConditionTaken = false;
  bool m_Stored = false;
  bool m_InRemarks = false;
  int m_CloudRow = -1;
  CAlertSlot m_Slots[kMaxSlots];
  int m_SlotCount = 0;
};

// Joins the collected alerts into one message for the location, then raises one event for each
// alert that went into it. Alerts of the same period share a line, and a new period starts a new
// one: "A: x + y", then "B: z" below it.
void CTafRun::PostAlerts() {
  CStationRecord* station = m_Location->GetStation(m_Station);
  SharedString label;
  if (station) label.Set(station->m_Name.IsEmpty() ? station->m_Code : station->m_Name.GetText());
  SharedString message;
  int flags = 0;
  SYSTEMTIME earliest = {}, latest = {};
  bool used[kMaxSlots] = {};
  const CAlertSlot* previous = nullptr;
  for (int i = 0; i < m_SlotCount; ++i) {
    const CAlertSlot& slot = m_Slots[i];
    if (slot.text.IsEmpty()) continue;
    if (!previous) {
      message.Format(u"%s: %s", slot.description.GetText(), slot.text.GetText());
    } else if (SameDescription(slot.description, previous->description)) {
      // Within one period, an alert whose text contains the previous one, or is contained in it,
      // adds nothing new. It stays unmarked in used, so it gets no event either.
      if (wcsstr(slot.text.GetText(), previous->text.GetText()) ||
          wcsstr(previous->text.GetText(), slot.text.GetText()))
        continue;
      message.Append(u" + ");
      message.AppendString(slot.text);
    } else {
      SharedString line;
      line.Format(u"%s\n%s: %s", message.GetText(), slot.description.GetText(),
                  slot.text.GetText());
      message = line;
    }
    used[i] = true;
    previous = &slot;
    // The message covers the span from the earliest start to the latest end of the alerts used,
    // whatever their order in the forecast.
    if (IsEmptyTime(earliest) || DiffHours(&slot.start, &earliest) < 0) earliest = slot.start;
    if (IsEmptyTime(latest) || DiffHours(&slot.end, &latest) > 0) latest = slot.end;
    flags |= slot.flags;
  }

  bool added = false;
  if (!m_Host.IsUpdaterAborted() && m_Location->SetAlertForecastMsg(message, latest, flags)) {
    SharedString stored;
    // The message is read back through the location's alert options; when that leaves it empty, no
    // event is raised.
    m_Location->GetAlertForecastMsg(stored, true, m_Host.GetAlertOptions(m_Location));
    if (!stored.IsEmpty()) {
      for (int i = 0; i < m_SlotCount; ++i) {
        if (!used[i]) continue;
        CTemplateNotification event;
        event.title.Format(u"%s - %s", m_Location->m_CityName.GetText(), label.GetText());
        SharedString text;
        text.Format(u"%s: %s", m_Slots[i].description.GetText(), m_Slots[i].text.GetText());
        m_Location->LocaliseAlertText(event.text, text);
        event.kind = kForecastEventKind;
        event.eventTime = m_Slots[i].start;
        event.expiryTime = m_Slots[i].end;
        event.lParam = 2;
        event.key = m_Location->m_Index;
        event.number3 = 1;
        event.number4 = -1;
        m_Host.AddEvent(event);
        added = true;
      }
    }
  }
  // Without a new event, the host updates the existing one of this kind. If no alert was used,
  // both times are still empty, which tells it there is none.
  if (!added) m_Host.UpdateEventByType(kForecastEventKind, m_Location->m_Index, earliest, latest);
}

}  // namespace

// A report names only the day, and DayAndHour puts it in the current month. Around a month's end
// that can be the wrong one: on the 30th, day 1 means next month, and on the 2nd, day 28 means
// last month. In the middle of the month nothing moves.
void AdjustDayToNearestMonth(SYSTEMTIME* time) {
  if (!time) return;
  SYSTEMTIME now = Now();
  if (time->wDay <= 14 && now.wDay >= 16) {
    AddToSystemTime(time, 0, 1, 0, 0, 0, 0);
  } else if (time->wDay >= 16 && now.wDay <= 14) {
    AddToSystemTime(time, 0, -1, 0, 0, 0, 0);
  }
}

// Reads one change group at *position. On entry the period holds the previous one, whose times
// serve as reference; on success it holds the new one, *periodOpen is set and *position is at the
// last token used. A false result leaves *periodOpen untouched.
bool ParseTafChangeGroup(IMetarHost& host, CWeatherForecast* location, LPCWSTR* tokens,
                         int* position, int count, bool* periodOpen, CTafPeriod* period) {
  if (*position >= count) return false;
  LPCWSTR token = tokens[*position];
  const MetarTokenRow* row = LookupChangeGroup(token);
  if (!row) return false;
  const int kind = row->textId[0];
  CTafTimeText a, b;
  // In this table the severity column holds the class of the change word, which decides how its
  // times are written. The kind in textId[0] only selects the wording and whether the period is
  // temporary.
  switch (row->severity) {
    case METAR_CHANGE_CLASS_PERIOD: {
      if (*position + 1 >= count) return false;
      ++*position;
      // The readers work on copies, so the period changes only when one of the two forms has
      // matched.
      SYSTEMTIME start = period->start, end = period->end;
      if (!ReadDayHourPair(tokens[*position], &start, &end) &&
          !ReadHourPair(tokens[*position], &start, &end))
        return false;
      period->start = start;
      period->end = end;
      TimeText(host, location, start, &a);
      TimeText(host, location, end, &b);
      const bool tempo = kind == 1;
      period->description =
          tempo ? FormatPeriodText(33200, u"Temporarily %s - %s", a.text, b.text, nullptr)
                : FormatPeriodText(33201, u"%s - %s", a.text, b.text, nullptr);
      period->temporary = tempo;
      break;
    }
    case METAR_CHANGE_CLASS_TIME: {
      int d = 0, h = 0, m = 0;
      SYSTEMTIME start = period->start;
      // The longer form carries its own day, as in "FM251200"; the shorter "FM1200" takes its date
      // from the previous start.
      if (wcslen(token) >= 8 && ScanWholeNumbers(token + 2, u"%2%2%2", 0, 99, {&d, &h, &m}) == 3) {
        if (d < 1 || d > 31 || h > 24 || m > 59) return false;
        start = DayAndHour(d, h);
        start.wMinute = static_cast<WORD>(m);
        AdjustDayToNearestMonth(&start);
      } else if (ScanWholeNumbers(token + 2, u"%2%2", 0, 99, {&h, &m}) == 2 && h <= 24 && m <= 59) {
        // An hour before the previous start means the next day: after a start at 18:00, "FM0300"
        // is 03:00 tomorrow. The time is then added to midnight rather than assigned, so hour 24
        // carries into the following day.
        if (h < start.wHour) AddToSystemTime(&start, 0, 0, 1, 0, 0, 0);
        start.wHour = 0;
        start.wMinute = 0;
        AddToSystemTime(&start, 0, 0, 0, h, m, 0);
        period->end = start;
      } else {
        return false;
      }
      period->start = start;
      TimeText(host, location, start, &a);
      if (kind == 6) {
        period->description = FormatPeriodText(33206, u"Until %s", a.text, nullptr, nullptr);
      } else if (kind == 7) {
        period->description = FormatPeriodText(33205, u"At %s", a.text, nullptr, nullptr);
      } else {
        period->description = FormatPeriodText(33204, u"From %s", a.text, nullptr, nullptr);
      }
      period->temporary = false;
      break;
    }
    case METAR_CHANGE_CLASS_PROBABILITY: {
      int probability = -1;
      // The percentage may be joined to the word, as in "PROB30", or stand as the next token,
      // which is then used up as well.
      if (wcslen(token) > 4 && ScanDigits(token + 4, 2, 0, 99, &probability) == WholeNumber::kInRange) {
      } else if (*position + 1 < count &&
                 ScanDigits(tokens[*position + 1], 2, 0, 99, &probability) == WholeNumber::kInRange) {
        ++*position;
      } else {
        return false;
      }
      if (*position + 1 >= count) return false;
      ++*position;
      WCHAR percent[16];
      swprintf(percent, 16, u"%d", probability);
      bool open = false;
      // A probability may be followed by another change word with its own times, so the function
      // calls itself on the next token. If that is no change group, the token is read as a plain
      // pair of times.
      if (ParseTafChangeGroup(host, location, tokens, position, count, &open, period) && open) {
        TimeText(host, location, period->start, &a);
        period->description =
            FormatPeriodText(33202, u"%s (probability %s%%)", a.text, percent, nullptr);
      } else {
        SYSTEMTIME start = period->start, end = period->end;
        if (!ReadDayHourPair(tokens[*position], &start, &end) &&
            !ReadHourPair(tokens[*position], &start, &end)) {
          --*position;
          period->description.Release();
          return false;
        }
        period->start = start;
        period->end = end;
        TimeText(host, location, start, &a);
        TimeText(host, location, end, &b);
        period->description =
            FormatPeriodText(33203, u"%s - %s (probability %s%%)", a.text, b.text, percent);
      }
      // This overrides what the nested call set: a period that is only probable must not become
      // the base of later ones.
      period->temporary = true;
      break;
    }
    default:
      return false;
  }
  *periodOpen = true;
  return true;
}

void DecodeTAF(IMetarHost& host, CWeatherForecast* location, const CWeatherRecord& observation,
               int station, LPCWSTR taf) {
  if (!location || !taf || !*taf) return;
  {
    // The lock covers only the check that the station is still the location's active one and near
    // enough. It is released before decoding, and StorePeriod takes it again for each period.
    CAutoLock lock = location->Lock();
    CStationRecord* record = location->GetStation(station);
    if (!record || station != location->m_ActiveStation || record->m_Distance > kMaxTafStationKm)
      return;
  }
  size_t length = wcslen(taf);
  // wcstok writes into the text it splits, so it works on a copy. The tokens point into that copy,
  // which must outlive the run.
  std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[length + 1]);
  std::unique_ptr<LPCWSTR[]> tokens(new (std::nothrow) LPCWSTR[kMaxTafTokens]);
  std::unique_ptr<CTafRun> run(new (std::nothrow) CTafRun(host, location, observation, station));
  if (!copy || !tokens || !run) return;
  wcscpy(copy.get(), taf);
  int count = 0;
  WCHAR* context = nullptr;
  // Groups beyond the first hundred are left out, which keeps the count within the token array.
  for (WCHAR* t = wcstok(copy.get(), u" ", &context); t && count < kMaxTafTokens;
       t = wcstok(nullptr, u" ", &context))
    tokens[count++] = t;
  run->Run(tokens.get(), count);
}
