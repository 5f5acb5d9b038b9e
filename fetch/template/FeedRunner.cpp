#include "fetch/template/FeedRunner.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/template/SkyTextIds.h"
#include "fetch/template/SourceClock.h"
#include "fetch/template/TemplateEngine.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/write_refusal.h"
#include "platform/text/wtext.h"

namespace {

// Stations asked for around a location, and how near one must be for its own run.
const int kNearbyStations = 12;
const float kNearbyStationKm = 100.0f;

// Script numbers far outside any calendar are held to this, so that date arithmetic on them
// stays short.
const int kDateFieldLimit = 100000;

int Bounded(int value) { return std::clamp(value, -kDateFieldLimit, kDateFieldLimit); }

bool FileExists(LPCWSTR path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A template file found a moment ago is not looked up again: each look-up walks the device path.
bool WasJustFound(const SharedString& existing, const SharedString& file) {
  return !existing.IsEmpty() && wcscmp(existing.GetText(), file.GetText()) == 0;
}

using nvsources::UtcNow;
using nvsources::WeekdayOf;

// Tags and "&nbsp;" out of a text from a web page, in place: what lies between "<" and ">" is
// dropped, "&nbsp;" becomes one blank. A text without both angle brackets stays as it is.
void CleanPageText(std::u16string& text) {
  if (text.find(u'<') == std::u16string::npos || text.find(u'>') == std::u16string::npos) return;
  std::u16string out;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    WCHAR c = text[i];
    if (c == u'<') {
      ++depth;
    } else if (c == u'>') {
      if (depth > 0) --depth;
    } else if (depth >= 1) {
      // inside a tag
    } else if (text.compare(i, 6, u"&nbsp;") == 0) {
      out.push_back(u' ');
      i += 5;
    } else {
      out.push_back(c);
    }
  }
  text.swap(out);
}

LPCWSTR KindName(int kind) {
  switch (kind) {
    case TEMPLATE_KIND_FORECAST:
      return u"Forecast";
    case TEMPLATE_KIND_HISTORICAL:
      return u"Historical";
    default:
      return u"Current Conditions";
  }
}

// Why a run gave nothing to store, in words for the log and the status report.
std::u16string FailureText(const CTemplateFailure& failure) {
  if (failure.runFailed) return failure.text.empty() ? u"the template failed" : failure.text;
  if (!failure.pageFailed) return u"no data found in the answer";
  if (!failure.reason.empty()) return failure.reason;
  if (failure.status == 0) return u"no answer";
  if (failure.status == 200) return u"an empty answer";
  WCHAR status[32];
  swprintf(status, 32, u"HTTP %lu", static_cast<unsigned long>(failure.status));
  std::u16string text = status;
  if (!failure.text.empty()) text += u": " + failure.text;
  return text;
}

// The UTC moment of the last record of the running script that gave an hour of the place's own
// time (wYear 0 before the first). An answer lists its hours in order, so an hour that comes a
// second time, the hour repeated when the clocks go back, is the later moment of its two. A run
// and its records are on one thread.
thread_local SYSTEMTIME t_lastLocalHour = {};

// Runs one template; false, with the reason, when the run gave nothing that may be stored.
bool RunTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler, LPCWSTR file,
                 LPCWSTR code, int mode, int kind, const Deadline& runDeadline,
                 std::u16string* why) {
  t_lastLocalHour = SYSTEMTIME{};
  // A whole run may take what the pool gives one location (TemplateRunTimeLimit), within what
  // is left of the download run.
  CTemplateEngine engine(runDeadline);
  const CStopFlag* stop = location->GetStopFlag(kind);
  bool ran = engine.Run(file, code, mode, location, location, ReportAddDay, ReportTemplateError,
                        nullptr, stop, handler);
  if (location->IsUpdaterAborted()) {
    *why = u"the download was stopped";
    return false;
  }
  // A run stopped from outside (its time limit) ends as if its script were done, with only
  // part of the answer read.
  if (IsFlagSet(stop)) {
    *why = u"stopped before its end (time limit)";
    return false;
  }
  if (ran) return true;
  *why = FailureText(engine.GetFailure());
  return false;
}

std::atomic<int> g_refusedStores{0};
std::atomic<int> g_refusedForRoom{0};

// Why the registry refused the records a run delivered, asked at once after the refused write;
// counted for the updater's end.
std::u16string StoreFailureText() {
  const nvreg::WriteRefusal refusal = nvreg::LastWriteRefusal();
  ++g_refusedStores;
  if (refusal == nvreg::WriteRefusal::kFull) {
    ++g_refusedForRoom;
    return u"could not be stored: the device is full";
  }
  if (refusal == nvreg::WriteRefusal::kReadOnly) return u"could not be stored: the device is read-only";
  return u"could not be stored";
}

// A download of the kind that stored nothing: the log and the location's status say why; what
// was stored before stays, with its time stamp.
void TellFailure(ITemplateLocation* location, int kind, const std::u16string& why) {
  LogMessage(u"%s Data for \"%s\" failed - %s - nothing stored", KindName(kind),
             location->GetLocationCode(), why.c_str());
  location->SaveDownloadFailure(kind, why.c_str());
}

}  // namespace

SharedString DownloadFailureName(int kind, LPCWSTR name, LPCWSTR code) {
  if (kind == TEMPLATE_KIND_FORECAST)
    return LocalizedFailureName(kTextForecastFailedFor, u"Forecast for %s (%s)", name, code);
  if (kind == TEMPLATE_KIND_HISTORICAL)
    return LocalizedFailureName(kTextHistoryFailedFor, u"History for %s (%s)", name, code);
  return LocalizedFailureName(kTextConditionsFailedFor, u"Current conditions for %s (%s)", name,
                              code);
}

SharedString LocalizedFailureName(UINT id, LPCWSTR fallback, LPCWSTR name, LPCWSTR code) {
  // The notification's heading is in the person's language, and so is what it names. Without
  // the library the notification cannot be given at all; the name then still tells a failure
  // from the others, so that one noted can be withdrawn by it.
  WCHAR format[128];
  if (!LoadLocalizedString(id, format, 128)) {
    wcsncpy(format, fallback, 127);
    format[127] = 0;
  }
  SharedString text;
  text.Format(format, name ? name : u"", code ? code : u"");
  return text;
}

std::u16string CountRefusedStore() { return StoreFailureText(); }

CRefusedStores GetRefusedStores() {
  CRefusedStores refused;
  refused.count = g_refusedStores.load();
  refused.full = g_refusedForRoom.load();
  return refused;
}

SharedString GetDefaultTemplatePath(LPCWSTR fileName) {
  SharedString path;
  path.Format(u"%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"templates",
              fileName ? fileName : u"");
  return path;
}

// ---- add_day --------------------------------------------------------------------------------

namespace {

// When in time an add_day record lies, once the fields the script left out are filled in.
struct DayFields {
  bool hasDay = false;
  bool hasHour = false;
  bool hasMinute = false;
  int dayOfMonth = 0;
  int hour = 0;
  int minute = 0;
  int useLocalTime = 0;
  // A day counted from the reference date keeps that date's month and year.
  bool fromReference = false;
  SYSTEMTIME referenceDate{};
};

// Current conditions take what the script left out of the time from the present moment.
void FillFromNow(DayFields& f, const SYSTEMTIME& now) {
  if (!f.hasDay) {
    f.dayOfMonth = now.wDay;
    f.hasDay = true;
  }
  if (!f.hasHour) {
    f.hour = now.wHour;
    f.hasHour = true;
    f.useLocalTime = 0;
  }
  if (!f.hasMinute) {
    f.minute = now.wMinute;
    f.hasMinute = true;
  }
}

// The reference date follows the script from day to day. A weekday more than four days back
// lies in the coming week.
void FillFromWeekday(DayFields& f, const CAddDayRecord& r, ITemplateLocation* location) {
  SYSTEMTIME reference = location->GetTemplateReferenceDate();
  int d = Bounded(r.dayOfWeek) - WeekdayOf(reference);
  if (d < -4) d += 7;
  AddToSystemTime(&reference, 0, 0, d, 0, 0, 0);
  reference.wDayOfWeek = static_cast<WORD>(WeekdayOf(reference));
  location->SetTemplateReferenceDate(reference);
  f.dayOfMonth = reference.wDay;
  f.hasDay = true;
  f.fromReference = true;
  f.referenceDate = reference;
}

DayFields ResolveDayFields(const CAddDayRecord& r, ITemplateLocation* location, int kind,
                           const SYSTEMTIME& now) {
  DayFields f;
  f.hasDay = r.bDayOfMonth != 0;
  f.hasHour = r.bHour != 0;
  f.hasMinute = r.bMinute != 0;
  f.dayOfMonth = Bounded(r.dayOfMonth);
  f.hour = Bounded(r.hour);
  f.minute = Bounded(r.minute);
  f.useLocalTime = r.useLocalTime;
  f.referenceDate = now;
  if (kind == 0 || kind == TEMPLATE_KIND_CURRENT) {
    FillFromNow(f, now);
  } else if (kind == TEMPLATE_KIND_FORECAST) {
    if (!f.hasDay && r.bDayOfWeek) FillFromWeekday(f, r, location);
    if (!r.bHour) location->SetForceDailyFromHourly(false);
  }
  return f;
}

// Whether the record's day (and hour) are the location's own: the days of a forecast or a
// history are the place's calendar days, and an hour marked as local time is the place's;
// current conditions and other hours are UTC.
bool IsLocationTime(const DayFields& f, const CAddDayRecord& r, int kind) {
  if (f.useLocalTime == 1) return true;
  if (kind == 0 || kind == TEMPLATE_KIND_CURRENT) return false;
  return !r.bHour;
}

// The full date of a day of the month: the nearest such date to today in the direction the
// kind of data allows. History is over: the latest such day not after today. A forecast lies
// ahead: the earliest not before yesterday (a place behind the device's clock may still be in
// it). Current conditions are now: the nearer of the two on either side of today.
bool CompleteDate(int dayOfMonth, const SYSTEMTIME& today, int kind, SYSTEMTIME* date) {
  if (kind == TEMPLATE_KIND_HISTORICAL) return CompleteDayOfMonth(dayOfMonth, today, false, date);
  if (kind == TEMPLATE_KIND_FORECAST) {
    SYSTEMTIME yesterday = today;
    AddToSystemTime(&yesterday, 0, 0, -1, 0, 0, 0);
    return CompleteDayOfMonth(dayOfMonth, yesterday, true, date);
  }
  SYSTEMTIME before = {}, after = {};
  if (!CompleteDayOfMonth(dayOfMonth, today, false, &before)) return false;
  if (!CompleteDayOfMonth(dayOfMonth, today, true, &after)) return false;
  *date = DiffDays(&today, &before) <= DiffDays(&after, &today) ? before : after;
  return true;
}

// A local hour of the place in UTC: its earlier moment, unless that would not follow the last
// hour of the run and the hour happens twice, when it is the later one.
void PlaceLocalHour(ITemplateLocation* location, SYSTEMTIME* time) {
  const SYSTEMTIME local = *time;
  location->LocationTimeToUTC(time, false);
  if (t_lastLocalHour.wYear != 0 && DiffMinutes(time, &t_lastLocalHour) <= 0.0f) {
    SYSTEMTIME later = local;
    location->LocationTimeToUTC(&later, true);
    if (DiffMinutes(&later, &t_lastLocalHour) > 0.0f) *time = later;
  }
  t_lastLocalHour = *time;
}

// The day's time stamp from the resolved fields, in UTC for a record with a time of day. False
// (logged) for a day, hour or minute that no calendar has.
bool SetDayTime(CWeatherRecord& day, const DayFields& f, const CAddDayRecord& r,
                ITemplateLocation* location, int kind, const SYSTEMTIME& now) {
  const int h = f.hasHour ? f.hour : 0;
  const int m = f.hasMinute ? f.minute : 0;
  if (h < 0 || h > 23 || m < 0 || m > 59) {
    LogMessage(u"ReportAddDay - time %d:%d out of range - day dropped", h, m);
    return false;
  }
  const bool local = IsLocationTime(f, r, kind);
  SYSTEMTIME date = {};
  if (f.fromReference) {
    date = f.referenceDate;
  } else {
    SYSTEMTIME today = now;
    if (local) location->UTCToLocationTime(&today, false);
    if (!CompleteDate(f.dayOfMonth, today, kind, &date)) {
      LogMessage(u"ReportAddDay - day of month %d out of range - day dropped", f.dayOfMonth);
      return false;
    }
  }
  day.Time = date;
  day.Time.wHour = static_cast<WORD>(h);
  day.Time.wMinute = static_cast<WORD>(m);
  day.Time.wSecond = 0;
  day.Time.wMilliseconds = 0;
  if (kind == TEMPLATE_KIND_FORECAST && r.bHour) day.HasTimeOfDay = true;
  // A local hour becomes UTC with the offset the place had at that hour, which is not the
  // offset of today when a change of the clocks lies between.
  if (f.useLocalTime == 1 && f.hasHour && kind != TEMPLATE_KIND_HISTORICAL) {
    PlaceLocalHour(location, &day.Time);
  }
  NormalizeSystemTime(&day.Time);
  day.Time.wDayOfWeek = static_cast<WORD>(WeekdayOf(day.Time));
  return true;
}

// The ranges beyond which a number cannot be a measurement of its quantity, in the unit the
// check reads it in.
const double kLowestCelsius = -100.0, kHighestCelsius = 70.0;
const double kLowestHpa = 850.0, kHighestHpa = 1090.0;
const double kHighestWindKmh = 500.0;
const double kHighestRainfallMm = 2000.0;
const double kHighestVisibilityKm = 1000.0;
const double kHighestUvIndex = 50.0;

// A number of the script within its range; one outside (or not a number) is logged and dropped.
bool InRange(double value, double lowest, double highest, LPCWSTR what) {
  if (value >= lowest && value <= highest) return true;
  LogMessage(u"ReportAddDay - %s %g out of range - dropped", what, value);
  return false;
}

// The unit a unit text names; an unknown one is logged, and the values in it are dropped.
bool UnitOf(bool (*read)(LPCWSTR, int*), LPCWSTR text, LPCWSTR what, int* unit) {
  if (read(text, unit)) return true;
  LogMessage(u"ReportAddDay - %s unit \"%s\" not understood - dropped", what, text);
  return false;
}

void SetTemperature(CTemperatureValue& target, double value, int unit, LPCWSTR what) {
  CTemperatureValue read;
  read.Set(value, unit);
  if (InRange(read.Get(TEMPERATURE_CELSIUS), kLowestCelsius, kHighestCelsius, what))
    target.Set(value, unit);
}

// A day with a time of day has one temperature: the first the script gave.
void SetDayTemperatures(CWeatherRecord& day, const CAddDayRecord& r) {
  int unit = TEMPERATURE_CELSIUS;
  if (!r.bTmprUnits || !UnitOf(ReadTemperatureUnit, r.tmprUnits, u"temperature", &unit)) return;
  if (day.HasTimeOfDay) {
    if (r.bTmpr)
      SetTemperature(day.Temperature, r.tmpr, unit, u"temperature");
    else if (r.bTmprHi)
      SetTemperature(day.Temperature, r.tmprHi, unit, u"temperature");
    else if (r.bTmprLo)
      SetTemperature(day.Temperature, r.tmprLo, unit, u"temperature");
  } else {
    if (r.bTmpr) SetTemperature(day.Temperature, r.tmpr, unit, u"temperature");
    if (r.bTmprHi) SetTemperature(day.TempHigh, r.tmprHi, unit, u"high temperature");
    if (r.bTmprLo) SetTemperature(day.TempLow, r.tmprLo, unit, u"low temperature");
  }
}

void SetRainfall(CDistanceValue& target, const CAddDayRecord& r) {
  int unit = DISTANCE_MM;
  if (!r.bRainfall || !r.bRainfallUnits ||
      !UnitOf(ReadDistanceUnit, r.rainfallUnits, u"rainfall", &unit))
    return;
  CDistanceValue read;
  read.Set(r.rainfall, unit);
  if (InRange(read.Convert(DISTANCE_MM), 0.0, kHighestRainfallMm, u"rainfall"))
    target.Set(r.rainfall, unit);
}

void SetDayMeasurements(CWeatherRecord& day, const CAddDayRecord& r) {
  int unit = 0;
  if (r.bPressureUnits && r.pressure != 0.0 &&
      UnitOf(ReadPressureUnit, r.pressureUnits, u"pressure", &unit)) {
    CPressureValue read;
    read.Set(r.pressure, unit);
    if (InRange(read.Convert(PRESSURE_HPA), kLowestHpa, kHighestHpa, u"pressure"))
      day.Pressure.Set(r.pressure, unit);
  }
  if (r.bVisibilityUnits && r.visibility != 0.0 &&
      UnitOf(ReadDistanceUnit, r.visibilityUnits, u"visibility", &unit)) {
    CDistanceValue read;
    read.Set(r.visibility, unit);
    if (InRange(read.Convert(DISTANCE_KM), 0.0, kHighestVisibilityKm, u"visibility"))
      day.Visibility.Set(r.visibility, unit);
  }
  day.Humidity = r.bHumidity && InRange(r.humidity, 0.0, 100.0, u"humidity")
                     ? static_cast<int>(r.humidity)
                     : -1;
  day.PrecipitationChance =
      r.bPrecipitation && InRange(r.precipitation, 0.0, 100.0, u"precipitation chance")
          ? static_cast<int>(r.precipitation)
          : -1;
  SetRainfall(day.Rainfall, r);
  if (r.bUvIndex && InRange(r.uvIndex, 0.0, kHighestUvIndex, u"UV index"))
    day.UVIndex = static_cast<int>(r.uvIndex);
}

void SetSpeed(CSpeedValue& target, double value, int unit, LPCWSTR what) {
  CSpeedValue read;
  read.Set(value, unit);
  if (InRange(read.Get(SPEED_KMH), 0.0, kHighestWindKmh, what)) target.Set(value, unit);
}

void SetDayWind(CWeatherRecord& day, const CAddDayRecord& r) {
  int unit = SPEED_KMH;
  if (!r.bWindSpeedUnits || !UnitOf(ReadSpeedUnit, r.windSpeedUnits, u"wind speed", &unit)) return;
  if (r.bWindSpeed) SetSpeed(day.WindSpeed, r.windSpeed, unit, u"wind speed");
  if (r.bWindGustSpeed) SetSpeed(day.WindGust, r.windGustSpeed, unit, u"wind gust");
  if (r.bWindDirection) day.WindDirection = ParseWindDirection(r.windDirection);
}

// The icon names a condition text; a text number of the script's own takes its place.
void SetDayTexts(CWeatherRecord& day, const CAddDayRecord& r, int kind) {
  if (r.bSky) {
    day.Icon = r.sky;
    day.ConditionTextId = GetSkyTextIdForIcon(r.sky) - 32000;
  }
  if (r.bSkyTextID && r.skyTextID >= 0 && r.skyTextID <= 1206) day.ConditionTextId = r.skyTextID;
  if (kind == TEMPLATE_KIND_FORECAST && r.bForecastUserText) {
    day.SetForecastUserText(r.forecastUserText);
  }
}

// A weather record of a day (or of an hour of it); false when the record names no day.
bool StoreDay(const CAddDayRecord& r, ITemplateLocation* location, int kind,
              const SYSTEMTIME& now) {
  const DayFields fields = ResolveDayFields(r, location, kind, now);
  if (!fields.hasDay) return false;
  CWeatherRecord day;
  day.FromList = kind == TEMPLATE_KIND_FORECAST;
  if (!SetDayTime(day, fields, r, location, kind, now)) return false;
  SetDayTemperatures(day, r);
  SetDayMeasurements(day, r);
  SetDayWind(day, r);
  SetDayTexts(day, r, kind);
  location->AddDay(day);
  return true;
}

// A month's averages; false when the record names no month.
bool StoreMonthlyAverage(const CAddDayRecord& r, ITemplateLocation* location) {
  if (!r.bMonth) return false;
  if (r.month < 1 || r.month > 12) {
    LogMessage(u"ReportAddDay - month %d out of range - dropped", static_cast<int>(r.month));
    return false;
  }
  CWeatherRecord average;
  average.Time.wMonth = static_cast<WORD>(r.month);
  int unit = TEMPERATURE_CELSIUS;
  if (r.bTmprUnits && UnitOf(ReadTemperatureUnit, r.tmprUnits, u"temperature", &unit)) {
    if (r.bTmprHi) SetTemperature(average.TempHigh, r.tmprHi, unit, u"high temperature");
    if (r.bTmprLo) SetTemperature(average.TempLow, r.tmprLo, unit, u"low temperature");
  }
  SetRainfall(average.Rainfall, r);
  if (r.bRainfallDays && InRange(r.rainfallDays, 0.0, 31.0, u"rainfall days"))
    average.RainfallDays = static_cast<float>(r.rainfallDays);
  if (r.bSunshineHours && InRange(r.sunshineHours, 0.0, 744.0, u"sunshine hours"))
    average.SunshineHours = static_cast<float>(r.sunshineHours);
  location->AddDay(average);
  return true;
}

// A changed alert raises a notification only where the location asks for alert notifications
// of its station or of all stations.
void NotifyAlert(ITemplateLocation* location, LPCWSTR text, const SYSTEMTIME& now) {
  DWORD options = location->GetOptions();
  if (!(options & TEMPLATE_LOCATION_ALERTS_NOTIFY) ||
      !(options &
        (TEMPLATE_LOCATION_ALERTS_ACTIVE_STATION | TEMPLATE_LOCATION_ALERTS_ALL_STATIONS)))
    return;
  CTemplateNotification event;
  event.title.Set(location->GetLocationName());
  event.text.Set(text);
  event.kind = TEMPLATE_NOTIFICATION_KIND_ALERT;
  event.eventTime = now;
  event.expiryTime = now;
  AddToSystemTime(&event.expiryTime, 0, 0, 0, 0,
                  Bounded(location->GetExpireCurrentConditionsMinutes()), 0);
  event.lParam = 2;
  event.key = location->GetLocationIndex();
  event.number3 = 0;
  event.number4 = -1;
  location->AddNotification(event);
}

// Alerts: an empty text deletes one; a changed one may raise a notification. True when the
// record held any.
bool StoreAlerts(const CAddDayRecord& r, ITemplateLocation* location, const SYSTEMTIME& now) {
  bool stored = false;
  for (int n = 0; n < ADD_DAY_ALERT_TEXTS; ++n) {
    if (!r.bAlertText[n]) continue;
    stored = true;
    const CShortString& alert = r.alertText[n];
    if (!alert.GetText() || alert.IsEmpty()) {
      location->SetAlertMsg(n, nullptr);
      continue;
    }
    std::u16string clean(alert.GetText(), static_cast<size_t>(alert.GetLength()));
    CleanPageText(clean);
    if (location->SetAlertMsg(n, clean.c_str())) NotifyAlert(location, clean.c_str(), now);
  }
  return stored;
}

// User messages: an empty text deletes one. True when the record held any.
bool StoreUserTexts(const CAddDayRecord& r, ITemplateLocation* location) {
  bool stored = false;
  for (int n = 0; n < ADD_DAY_USER_TEXTS; ++n) {
    if (!r.bUserText[n]) continue;
    stored = true;
    const CShortString& message = r.userText[n];
    if (!message.GetText() || message.IsEmpty()) {
      location->SetUserMsg(n, nullptr);
      continue;
    }
    std::u16string clean(message.GetText(), static_cast<size_t>(message.GetLength()));
    CleanPageText(clean);
    location->SetUserMsg(n, clean.c_str());
  }
  return stored;
}

// The index among all maps of the n-th automatically added one, or -1.
int FindAutoAddedMap(ITemplateMapsEdit* location, int n, CTemplateMapInfo* found) {
  int counted = 0;
  for (int i = 0, maps = location->GetMapCount(); i < maps; ++i) {
    CTemplateMapInfo info;
    if (!location->GetMapInfo(i, &info) || !info.autoAdded) continue;
    if (counted == n) {
      *found = info;
      return i;
    }
    ++counted;
  }
  return -1;
}

// The n-th image address updates the n-th automatically added map, or adds one where the
// options allow it. True when the maps changed.
bool StoreImageSource(ITemplateMapsEdit* maps, DWORD options, int n, const CShortString& url) {
  CTemplateMapInfo existing;
  const int found = FindAutoAddedMap(maps, n, &existing);
  if (found >= 0) {
    if (existing.url.GetLength() != url.GetLength() ||
        wcscmp(existing.url.GetText(), url.GetText()) == 0)
      return false;
    return maps->SetMapURL(found, url.GetText());
  }
  if ((BaseOptions().m_Options & 1) || (options & TEMPLATE_LOCATION_IMAGES_ADDED)) return false;
  CTemplateNewMap map;
  map.url.Set(url.GetText());
  return maps->AddMap(map);
}

// Image addresses become automatically added maps of the location: the maps as stored now are
// looked at and changed in one edit. True when the maps changed (and were stored).
bool StoreImageSources(const CAddDayRecord& r, ITemplateLocation* location) {
  bool offered = false;
  for (int n = 0; n < ADD_DAY_IMAGE_URLS; ++n)
    offered =
        offered || (r.bImageURL[n] && r.imageURL[n].GetText() && r.imageURL[n].GetLength() > 10);
  if (!offered) return false;
  const DWORD options = location->GetOptions();
  bool mapsChanged = false;
  const bool kept = location->EditMaps([&](ITemplateMapsEdit& maps) {
    for (int n = 0; n < ADD_DAY_IMAGE_URLS; ++n) {
      const CShortString& url = r.imageURL[n];
      if (!r.bImageURL[n] || !url.GetText() || url.GetLength() <= 10) continue;
      if (StoreImageSource(&maps, options, n, url)) mapsChanged = true;
    }
    return true;
  });
  return kept && mapsChanged;
}

}  // namespace

void ReportAddDay(const CAddDayRecord* record, void* context) {
  ITemplateLocation* location = static_cast<ITemplateLocation*>(context);
  if (!record || !location) {
    LogMessage(u"ReportAddDay - internal error");
    return;
  }
  const CAddDayRecord& r = *record;
  const int kind = location->GetAddDayMode();
  const SYSTEMTIME now = UtcNow();
  bool stored = StoreDay(r, location, kind, now) || StoreMonthlyAverage(r, location);
  if (StoreAlerts(r, location, now)) stored = true;
  if (StoreUserTexts(r, location)) stored = true;
  if (StoreImageSources(r, location)) stored = true;
  if (!stored) LogMessage(u"ReportAddDay - incomplete data");
}

void ReportTemplateError(int code, int line, void* context) {
  ITemplateLocation* location = static_cast<ITemplateLocation*>(context);
  if (code == 0) return;
  if (code == TEMPLATE_ERR_NO_DATA) {
    if (location) {
      LogMessage(u"Custom Weather feed for %s - no data found", location->GetLocationCode());
    } else {
      LogMessage(u"Custom Weather Feed - No data found");
    }
  } else if (code == TEMPLATE_ERR_RUN_FAILED) {
    // Its reason follows in the runner's line ("... failed - reason - nothing stored").
    if (location) {
      LogMessage(u"Custom Weather feed for %s - the run failed", location->GetLocationCode());
    } else {
      LogMessage(u"Custom Weather Feed - the run failed");
    }
  } else if (LPCWSTR text = GetTemplateErrorText(code)) {
    LogMessage(u"%s at line %d", text, line);
  } else {
    LogMessage(u"Unexpected Custom Weather feed error %d at line %d", code, line);
  }
}

// ---- Runners --------------------------------------------------------------------------------

bool DownloadCurrentConditionsUsingTemplate(ITemplateLocation* location,
                                            ITemplatePageFetcher* handler, int* status,
                                            bool notify, const Deadline& runDeadline) {
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) return false;
  location->SetAddDayMode(TEMPLATE_KIND_CURRENT);
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_CURRENT_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_CURRENT_CODE);
  if (!file.IsEmpty() && ContainsNoCase(file, TEMPLATE_DEFAULT_ALERTS) &&
      !location->WantsAlerts(-1)) {
    return false;
  }
  if (file.IsEmpty() || code.IsEmpty()) return false;
  if (!FileExists(file)) {
    LogMessage(u"Current Conditions Custom Weather template file \"%s\" missing", file.GetText());
    location->SaveDownloadFailure(TEMPLATE_KIND_CURRENT, u"template file missing");
    if (notify) {
      location->NotifyFailure(DownloadFailureName(TEMPLATE_KIND_CURRENT, location->GetLocationName(),
                                                  location->GetLocationCode()));
    }
    return false;
  }
  LogMessage(u"Current Conditions Data for \"%s\" using code \"%s\" and template file \"%s\"",
             location->GetLocationCode(), code.GetText(), file.GetText());
  BroadcastUpdating(NV_UPDATING_STAGE_CURRENT, true);
  std::u16string why;
  if (!RunTemplate(location, handler, file, code, 1, TEMPLATE_KIND_CURRENT, runDeadline,
                   &why)) {
    TellFailure(location, TEMPLATE_KIND_CURRENT, why);
    return false;
  }
  location->SaveCurrentConditionsTimeStamp();
  if (!location->SaveCurrentConditions()) {
    TellFailure(location, TEMPLATE_KIND_CURRENT, StoreFailureText());
    return false;
  }
  location->SaveDownloadFailure(TEMPLATE_KIND_CURRENT, nullptr);
  if (status) *status = TEMPLATE_STATUS_SAVED;
  return true;
}

bool DownloadForecastUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                   int* status, bool useDefault, bool notify,
                                   const Deadline& runDeadline) {
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) return false;
  location->SetAddDayMode(TEMPLATE_KIND_FORECAST);
  SharedString defaultFile = GetDefaultTemplatePath(TEMPLATE_DEFAULT_FORECAST);
  SharedString existing;
  {
    SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
    SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE);
    if ((file.IsEmpty() && code.IsEmpty()) ||
        location->GetForecastSource() == TEMPLATE_SOURCE_DEFAULT) {
      location->SetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE, location->GetLocationCode());
      location->SetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE, defaultFile);
    }
    // The location's own file stays its setting when it is missing: this run fails for it
    // and says why, and the next finds it again once it is back.
    file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
    if (!file.IsEmpty() && FileExists(file)) existing = file;
  }
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE);
  if (useDefault || file.IsEmpty() || code.IsEmpty()) {
    code.Set(location->GetLocationCode());
    file = defaultFile;
  }
  location->SetTemplateReferenceDate(UtcNow());
  location->SetForceDailyFromHourly(true);
  if (file.IsEmpty() || code.IsEmpty()) return false;
  if (!WasJustFound(existing, file) && !FileExists(file)) {
    LogMessage(u"Forecast Weather template file \"%s\" missing", file.GetText());
    location->SaveDownloadFailure(TEMPLATE_KIND_FORECAST, u"template file missing");
    if (notify) {
      location->NotifyFailure(DownloadFailureName(TEMPLATE_KIND_FORECAST, location->GetLocationName(),
                                                  location->GetLocationCode()));
    }
    return false;
  }
  LogMessage(u"Forecast Data for \"%s\" using code \"%s\" and template file \"%s\"",
             location->GetLocationCode(), code.GetText(), file.GetText());
  BroadcastUpdating(NV_UPDATING_STAGE_FORECAST, true);
  std::u16string why;
  bool result =
      RunTemplate(location, handler, file, code, 0, TEMPLATE_KIND_FORECAST, runDeadline, &why);
  if (result && !location->SaveForecastListAndTimeStamp()) {
    why = StoreFailureText();
    result = false;
  }
  if (result) {
    location->SaveDownloadFailure(TEMPLATE_KIND_FORECAST, nullptr);
    if (status) *status = TEMPLATE_STATUS_SAVED;
  } else {
    TellFailure(location, TEMPLATE_KIND_FORECAST, why);
  }
  LogMessage(u"Forecast Data for \"%s\" completed", location->GetLocationCode());
  return result;
}

bool DownloadHistoricalUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                     int* status, const Deadline& runDeadline) {
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) {
    if (status) *status = TEMPLATE_STATUS_NO_HISTORICAL_DATA;
    return false;
  }
  location->SetAddDayMode(TEMPLATE_KIND_HISTORICAL);
  location->SetTemplateReferenceDate(UtcNow());
  SharedString defaultFile = GetDefaultTemplatePath(TEMPLATE_DEFAULT_HISTORICAL);
  SharedString existing;
  {
    SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
    SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE);
    if ((file.IsEmpty() && code.IsEmpty()) ||
        location->GetHistoricalSource() == TEMPLATE_SOURCE_DEFAULT) {
      location->SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE, u"");
      location->SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE, defaultFile);
    }
    // The location's own file stays its setting when it is missing: this run fails for it
    // and says why, and the next finds it again once it is back.
    file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
    if (!file.IsEmpty() && FileExists(file)) existing = file;
  }
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE);
  if (file.IsEmpty() || code.IsEmpty()) {
    code.Set(u"");
    file = defaultFile;
  }

  // The reason the last run gave nothing; a run that stored nothing leaves the time stamp of
  // what was stored before.
  std::u16string why = u"template file missing";
  auto accept = [&](LPCWSTR runFile, LPCWSTR runCode) {
    if (!RunTemplate(location, handler, runFile, runCode, 0, TEMPLATE_KIND_HISTORICAL, runDeadline,
                     &why)) {
      return false;
    }
    if (!location->HistoricalHasValidRecord()) {
      why = u"no valid day in the answer";
      return false;
    }
    if (!location->SaveHistoricalList()) {
      why = StoreFailureText();
      return false;
    }
    location->SaveHistoricalTimeStamp();
    location->SaveDownloadFailure(TEMPLATE_KIND_HISTORICAL, nullptr);
    if (status) *status = TEMPLATE_STATUS_SAVED;
    return true;
  };

  if (!file.IsEmpty() && (WasJustFound(existing, file) || FileExists(file))) {
    BroadcastUpdating(NV_UPDATING_STAGE_HISTORICAL, true);
    LogMessage(u"Historical Data for \"%s\" using code \"%s\" and template file \"%s\"",
               location->GetLocationCode(), code.GetText(), file.GetText());
    if (!code.IsEmpty() && accept(file, code)) return true;
    if (ContainsNoCase(file, TEMPLATE_DEFAULT_HISTORICAL)) {
      CTemplateNearbyStation stations[kNearbyStations];
      int found = location->FindNearbyStations(stations, kNearbyStations, runDeadline);
      for (int i = 0; i < found && i < kNearbyStations; ++i) {
        if (stations[i].distanceKm >= kNearbyStationKm || stations[i].secondCode.IsEmpty())
          continue;
        if (accept(file, stations[i].secondCode)) return true;
      }
    }
    SharedString averages = GetDefaultTemplatePath(TEMPLATE_DEFAULT_AVERAGES);
    if (FileExists(averages) && accept(averages, location->GetLocationCode())) return true;
  }
  TellFailure(location, TEMPLATE_KIND_HISTORICAL, why);
  if (status) *status = TEMPLATE_STATUS_NO_HISTORICAL_DATA;
  return false;
}
