/*
 * Runs template scripts for a location's current conditions, forecast and history, and turns what
 * the scripts report into stored weather data. A Download function sets the location's record
 * kind, chooses a template file and code, then runs the engine. While the engine runs, it calls
 * back into ReportAddDay with each record, and the location object passed as context collects
 * days, monthly averages, alerts, user messages and maps. Weather lists and time stamps are saved
 * only after the run has ended, so the kind, and for forecasts the reference date, must be set
 * before it starts.
 */
#include "updater/sources/template/FeedRunner.h"

#include <algorithm>
#include <string>

#include "core/settings/BaseOptions.h"
#include "core/time/Calendar.h"
#include "core/log/DebugLog.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/base/ProgramEnvironment.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextBasics.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"
#include "updater/sources/template/SkyTextIds.h"
#include "updater/sources/template/SourceClock.h"
#include "updater/sources/template/TemplateEngine.h"

namespace {

// Stations asked for around a location, and how near one must be for its own run.
const int kNearbyStations = 12;
const float kNearbyStationKm = 100.0f;

// Script numbers far outside any calendar are held to this, so that date arithmetic on them
// stays short.
const int kDateFieldLimit = 100000;

// Works in both directions: 5000000 becomes 100000 and -5000000 becomes -100000. Values held this
// way can be added or subtracted a few times without overflowing an int.
int Bounded(int value) { return std::clamp(value, -kDateFieldLimit, kDateFieldLimit); }

// A null or empty path counts as missing, and so does a directory, since only a file can be run as
// a template.
bool FileExists(LPCWSTR path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

using nvsources::UtcNow;
using nvsources::WeekdayOf;

// Tags and "&nbsp;" out of a text from a web page, in place: what lies between "<" and ">" is
// dropped, "&nbsp;" becomes one blank. A text without both angle brackets stays as it is.
void CleanPageText(std::u16string& text) {
  // A text with only one kind of bracket, such as "wind < 5", may be plain prose, so nothing is
  // cut from it. Its "&nbsp;" sequences then stay too. With both kinds present, "Wind
  // <b>5</b>&nbsp;mph" becomes "Wind 5 mph".
  if (text.find(u'<') == std::u16string::npos || text.find(u'>') == std::u16string::npos) return;
  std::u16string out;
  // Counts open "<" signs, so that a bracket nested inside a tag does not end the tag early.
  // Characters are copied only at depth 0.
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    WCHAR c = text[i];
    if (c == u'<') {
      ++depth;
    } else if (c == u'>') {
      // A ">" outside a tag is dropped without lowering the count. A depth of -1 would make the
      // next "<" bring it back to 0, and that tag's content would be copied as text.
      if (depth > 0) --depth;
    } else if (depth >= 1) {
      // inside a tag
    } else if (text.compare(i, 6, u"&nbsp;") == 0) {
      out.push_back(u' ');
      // Five here and one from the loop step past the six characters of "&nbsp;".
      i += 5;
    } else {
      out.push_back(c);
    }
  }
  text.swap(out);
}

// A unit text as the record holds it, in a buffer the unit parsers may lower in place.
struct UnitText {
  // The records reach this code as const, so the parsers get a private copy to change and the
  // record's own text stays as the script set it.
  explicit UnitText(const WCHAR* text) { CAddDayRecord::CopyText(buffer, text); }
  WCHAR buffer[ADD_DAY_TEXT_SIZE];
};

bool RunTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler, LPCWSTR file,
                 LPCWSTR code, int mode, int kind) {
  CTemplateEngine engine;
  // The location is also the callback context, which ReportAddDay and ReportTemplateError cast
  // back to ITemplateLocation*. Passing an object of another type here would break both of them.
  bool ran = engine.Run(file, code, mode, location, location, ReportAddDay, ReportTemplateError,
                        nullptr, location->GetStopFlag(kind), handler);
  // An aborted update counts as a failure even when the engine finished, which keeps the callers
  // from saving a partial result. Records reported before the abort have already been handed to
  // the location; only the saving is held back.
  return ran && !location->IsUpdaterAborted();
}

}  // namespace

SharedString GetDefaultTemplatePath(LPCWSTR fileName) {
  // A null name gives the templates folder itself with a trailing backslash.
  SharedString path;
  path.Format(u"%s\\%s\\%s", g_DataPaths.m_InstallPath.GetText(), u"templates",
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
  // Each part is filled on its own: with a script hour of 14 and a present time of 09:37 on the
  // 5th, the result is 14:37 on the 5th.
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
  // The difference of two weekdays lies between -6 and 6 for valid input. From a reference of 6 to
  // a script day of 0 it is -6, which becomes 1, the next day. From 4 to 3 it is -1 and stays, so
  // a feed that starts with yesterday keeps yesterday's date.
  int d = Bounded(r.dayOfWeek) - WeekdayOf(reference);
  if (d < -4) d += 7;
  AddToSystemTime(&reference, 0, 0, d, 0, 0, 0);
  reference.wDayOfWeek = static_cast<WORD>(WeekdayOf(reference));
  // The moved date is the starting point for the next weekday record. For a run that starts on
  // weekday 4, records for 4, 5, 6 and 0 move it by 0, 1, 1 and 1 days, so the order of the
  // records matters.
  location->SetTemplateReferenceDate(reference);
  f.dayOfMonth = reference.wDay;
  f.hasDay = true;
  f.fromReference = true;
  f.referenceDate = reference;
}

// Historical records get nothing filled in. One without a day of month leaves hasDay false, and
// ReportAddDay then tries it as a monthly average.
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
    // The forecast run starts with this flag set to true. A single record without an hour clears
    // it, and nothing here sets it again during the run.
    if (!r.bHour) location->SetForceDailyFromHourly(false);
  }
  return f;
}

// The day's time stamp from the resolved fields, in the location's time where the script gave
// a local forecast hour.
void SetDayTime(CWeatherRecord& day, const DayFields& f, const CAddDayRecord& r,
                ITemplateLocation* location, int kind, const SYSTEMTIME& now) {
  day.Time = now;
  int year = now.wYear;
  int month = now.wMonth;
  // A date reached by counting weekdays already has the right month and year, so the guess from
  // the day of month below must not be applied to it.
  if (f.fromReference) {
    year = f.referenceDate.wYear;
    month = f.referenceDate.wMonth;
  } else if (kind == TEMPLATE_KIND_FORECAST && now.wDay - f.dayOfMonth >= 3) {
    // A forecast day of month far behind today lies in the next month; historical and
    // current days stay in this month.
    ++month;
  }
  // A missing hour or minute becomes 0, so a forecast day without a time is stamped at midnight.
  int h = f.hasHour ? f.hour : 0;
  int m = f.hasMinute ? f.minute : 0;
  int s = 0;
  int weekday = now.wDayOfWeek;
  int d = f.dayOfMonth;
  // The fields may still be out of range here: a forecast made in December for early January
  // arrives as month 13. They are normalized as ints first, because the WORD fields below cannot
  // hold negative values.
  NormalizeDateTimeFields(year, month, d, h, m, s, weekday);
  day.Time.wYear = static_cast<WORD>(year);
  day.Time.wMonth = static_cast<WORD>(month);
  day.Time.wDay = static_cast<WORD>(d);
  day.Time.wHour = static_cast<WORD>(h);
  day.Time.wMinute = static_cast<WORD>(m);
  day.Time.wSecond = 0;
  day.Time.wMilliseconds = 0;
  day.Time.wDayOfWeek = static_cast<WORD>(weekday);
  // Tests the script's own hour, since this flag decides whether the record is an hour of a day or
  // a whole day. The conversion to the location's time comes after the fields are stored, so that
  // it starts from a complete date and can carry over midnight.
  if (kind == TEMPLATE_KIND_FORECAST && r.bHour) {
    day.HasTimeOfDay = true;
    if (f.useLocalTime == 1) location->UTCToLocationTime(&day.Time, true);
  }
  NormalizeSystemTime(&day.Time);
}

// A day with a time of day has one temperature: the first the script gave.
void SetDayTemperatures(CWeatherRecord& day, const CAddDayRecord& r) {
  // Values without a unit are left out, since a bare number could be on either scale.
  if (!r.bTmprUnits) return;
  UnitText units(r.tmprUnits);
  int unit = ParseTemperatureUnit(units.buffer);
  // SetDayTime sets this flag, so it has to run before this function. An hour with both a high of
  // 20 and a low of 12 but no plain temperature gets 20.
  if (day.HasTimeOfDay) {
    if (r.bTmpr) day.Temperature.Set(r.tmpr, unit);
    else if (r.bTmprHi) day.Temperature.Set(r.tmprHi, unit);
    else if (r.bTmprLo) day.Temperature.Set(r.tmprLo, unit);
  } else {
    if (r.bTmpr) day.Temperature.Set(r.tmpr, unit);
    if (r.bTmprHi) day.TempHigh.Set(r.tmprHi, unit);
    if (r.bTmprLo) day.TempLow.Set(r.tmprLo, unit);
  }
}

void SetDayMeasurements(CWeatherRecord& day, const CAddDayRecord& r) {
  // A pressure or visibility of exactly 0 is taken as not given. Rainfall below has no such test,
  // because 0 is a real amount for a dry day.
  if (r.bPressureUnits && r.pressure != 0.0) {
    UnitText units(r.pressureUnits);
    day.Pressure.Set(r.pressure, ParsePressureUnit(units.buffer));
  }
  if (r.bVisibilityUnits && r.visibility != 0.0) {
    UnitText units(r.visibilityUnits);
    day.Visibility.Set(r.visibility, ParseDistanceUnit(units.buffer));
  }
  // -1 marks a missing percentage, which keeps it apart from a true 0. Fractions are cut off, so
  // 56.7 is stored as 56.
  day.Humidity = r.bHumidity ? static_cast<int>(r.humidity) : -1;
  day.PrecipitationChance = r.bPrecipitation ? static_cast<int>(r.precipitation) : -1;
  if (r.bRainfall && r.bRainfallUnits) {
    UnitText units(r.rainfallUnits);
    day.Rainfall.Set(r.rainfall, ParseDistanceUnit(units.buffer));
  }
  if (r.bUvIndex) day.UVIndex = static_cast<int>(r.uvIndex);
}

void SetDayWind(CWeatherRecord& day, const CAddDayRecord& r) {
  // Speed and gust share one unit text. Without it the direction is left out as well.
  if (!r.bWindSpeedUnits) return;
  UnitText units(r.windSpeedUnits);
  int unit = ParseSpeedUnit(units.buffer);
  if (r.bWindSpeed) day.WindSpeed.Set(r.windSpeed, unit);
  if (r.bWindGustSpeed) day.WindGust.Set(r.windGustSpeed, unit);
  if (r.bWindDirection) day.WindDirection = ParseWindDirection(r.windDirection);
}

// The icon names a condition text; a text number of the script's own takes its place.
void SetDayTexts(CWeatherRecord& day, const CAddDayRecord& r, int kind) {
  if (r.bSky) {
    day.Icon = r.sky;
    day.ConditionTextId = GetSkyTextIdForIcon(r.sky) - 32000;
  }
  // Has to follow the icon step, which would otherwise overwrite the script's number. A number
  // outside 0 to 1206 is ignored and the text chosen by the icon stays.
  if (r.bSkyTextID && r.skyTextID >= 0 && r.skyTextID <= 1206) day.ConditionTextId = r.skyTextID;
  if (kind == TEMPLATE_KIND_FORECAST && r.bForecastUserText) {
    day.SetForecastUserText(r.forecastUserText);
  }
}

// A weather record of a day (or of an hour of it); false when the record names no day.
bool StoreDay(const CAddDayRecord& r, ITemplateLocation* location, int kind,
              const SYSTEMTIME& now) {
  // Resolving comes before the day test because a weekday can supply the missing day. It may also
  // move the location's reference date, so it should run just once for a record.
  const DayFields fields = ResolveDayFields(r, location, kind, now);
  if (!fields.hasDay) return false;
  CWeatherRecord day;
  day.FromList = kind == TEMPLATE_KIND_FORECAST;
  SetDayTime(day, fields, r, location, kind, now);
  SetDayTemperatures(day, r);
  SetDayMeasurements(day, r);
  SetDayWind(day, r);
  SetDayTexts(day, r, kind);
  location->AddDay(day);
  return true;
}

// A month's averages; false when the record names no month.
bool StoreMonthlyAverage(const CAddDayRecord& r, ITemplateLocation* location) {
  // Only the month is set in the record's time, as an average belongs to no particular day or
  // year.
  if (!r.bMonth) return false;
  CWeatherRecord average;
  average.Time.wMonth = static_cast<WORD>(r.month);
  if (r.bTmprUnits) {
    UnitText units(r.tmprUnits);
    int unit = ParseTemperatureUnit(units.buffer);
    if (r.bTmprHi) average.TempHigh.Set(r.tmprHi, unit);
    if (r.bTmprLo) average.TempLow.Set(r.tmprLo, unit);
  }
  if (r.bRainfall && r.bRainfallUnits) {
    UnitText units(r.rainfallUnits);
    average.Rainfall.Set(r.rainfall, ParseDistanceUnit(units.buffer));
  }
  if (r.bRainfallDays) average.RainfallDays = static_cast<float>(r.rainfallDays);
  if (r.bSunshineHours) average.SunshineHours = static_cast<float>(r.sunshineHours);
  location->AddDay(average);
  return true;
}

// A changed alert raises a notification only where the location asks for alert notifications
// of its station or of all stations.
void NotifyAlert(ITemplateLocation* location, LPCWSTR text, const SYSTEMTIME& now) {
  DWORD options = location->GetOptions();
  // Two conditions must hold: notifications are switched on, and at least one of the two station
  // choices is set.
  if (!(options & TEMPLATE_LOCATION_ALERTS_NOTIFY) ||
      !(options & (TEMPLATE_LOCATION_ALERTS_ACTIVE_STATION | TEMPLATE_LOCATION_ALERTS_ALL_STATIONS)))
    return;
  CTemplateNotification event;
  event.title.Set(location->GetLocationName());
  event.text.Set(text);
  event.kind = TEMPLATE_NOTIFICATION_KIND_ALERT;
  event.eventTime = now;
  // The notification expires after the same number of minutes as current conditions: with 90
  // minutes, one raised at 12:00 runs out at 13:30.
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
    // The slot was given but is empty, which is a request to delete. A slot that was not given at
    // all is skipped above and keeps its present alert.
    if (!alert.GetText() || alert.IsEmpty()) {
      location->SetAlertMsg(n, nullptr);
      continue;
    }
    std::u16string clean(alert.GetText(), static_cast<size_t>(alert.GetLength()));
    CleanPageText(clean);
    // The location reports whether the text was accepted as a change, and that result alone leads
    // to a notification. The cleaned text is used for both, so they show the same wording.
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
int FindAutoAddedMap(ITemplateLocation* location, int n, CTemplateMapInfo* found) {
  // Counts only automatically added maps but returns a position among all of them. If maps 1 and 3
  // of four were added automatically, n = 1 returns 3, the index that SetMapURL expects.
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
bool StoreImageSource(ITemplateLocation* location, int n, const CShortString& url) {
  CTemplateMapInfo existing;
  const int found = FindAutoAddedMap(location, n, &existing);
  if (found >= 0) {
    if (existing.url.GetLength() != url.GetLength() ||
        wcscmp(existing.url.GetText(), url.GetText()) == 0)
      return false;
    location->SetMapURL(found, url.GetText());
    return true;
  }
  // These options are looked at only when no automatically added map exists for this position.
  if ((g_BaseOptions.m_Options & 1) || (location->GetOptions() & TEMPLATE_LOCATION_IMAGES_ADDED))
    return false;
  CTemplateNewMap map;
  map.url.Set(url.GetText());
  return location->AddMap(map);
}

// Image addresses become automatically added maps of the location. True when the maps changed
// (and were saved).
bool StoreImageSources(const CAddDayRecord& r, ITemplateLocation* location) {
  bool mapsChanged = false;
  for (int n = 0; n < ADD_DAY_IMAGE_URLS; ++n) {
    const CShortString& url = r.imageURL[n];
    // Addresses of ten characters or fewer are passed over, and a skipped slot does not shift the
    // numbers of those after it.
    if (!r.bImageURL[n] || !url.GetText() || url.GetLength() <= 10) continue;
    if (StoreImageSource(location, n, url)) mapsChanged = true;
  }
  // The list is saved once for the whole record, after all its addresses have been handled.
  if (mapsChanged) location->SaveMapsList();
  return mapsChanged;
}

}  // namespace

void ReportAddDay(const CAddDayRecord* record, void* context) {
  ITemplateLocation* location = static_cast<ITemplateLocation*>(context);
  if (!record || !location) {
    LogMessage(u"ReportAddDay - internal error");
    return;
  }
  const CAddDayRecord& r = *record;
  // The kind is not part of the record. It comes from the mode the Download function set on the
  // location before the run.
  const int kind = location->GetAddDayMode();
  const SYSTEMTIME now = UtcNow();
  // The average is tried only when no day was stored, so a record that names both a day and a
  // month becomes a day.
  bool stored = StoreDay(r, location, kind, now) || StoreMonthlyAverage(r, location);
  // These calls are separate statements rather than one chain of "||", because a record may hold
  // weather, alerts, messages and images together and a stored day must not keep the others from
  // running.
  if (StoreAlerts(r, location, now)) stored = true;
  if (StoreUserTexts(r, location)) stored = true;
  if (StoreImageSources(r, location)) stored = true;
  if (!stored) LogMessage(u"ReportAddDay - incomplete data");
}

void ReportTemplateError(int code, int line, void* context) {
  ITemplateLocation* location = static_cast<ITemplateLocation*>(context);
  if (code == 0) return;
  // A known text is preferred for every code, so the no-data branch is reached only when the
  // lookup gives none. The location may be null here and is used only after a test.
  if (LPCWSTR text = GetTemplateErrorText(code)) {
    LogMessage(u"%s at line %d", text, line);
  } else if (code == TEMPLATE_ERR_NO_DATA) {
    if (location) {
      LogMessage(u"Custom Weather feed for %s - no data found", location->GetLocationCode());
    } else {
      LogMessage(u"Custom Weather Feed - No data found");
    }
  } else {
    LogMessage(u"Unexpected Custom Weather feed error %d at line %d", code, line);
  }
}

// ---- Runners --------------------------------------------------------------------------------

bool DownloadCurrentConditionsUsingTemplate(ITemplateLocation* location,
                                            ITemplatePageFetcher* handler, int* status,
                                            bool notify) {
  // Failure is the starting value, so the early returns below need not set the status. It changes
  // only after the data has been saved.
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) return false;
  location->SetAddDayMode(TEMPLATE_KIND_CURRENT);
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_CURRENT_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_CURRENT_CODE);
  // The default alerts template is of no use to a location that wants no alerts, so the run is
  // skipped before the settings and the file are checked.
  if (!file.IsEmpty() && ContainsNoCase(file, TEMPLATE_DEFAULT_ALERTS) &&
      !location->WantsAlerts(-1)) {
    return false;
  }
  if (file.IsEmpty() || code.IsEmpty()) return false;
  if (!FileExists(file)) {
    LogMessage(u"Current Conditions Custom Weather template file \"%s\" missing", file.GetText());
    if (notify) {
      SharedString detail;
      detail.Format(u"CurrentConditions for %s (%s)", location->GetLocationName(),
                    location->GetLocationCode());
      location->NotifyFailure(detail);
    }
    return false;
  }
  LogMessage(u"Current Conditions Data for \"%s\" using code \"%s\" and template file \"%s\"",
             location->GetLocationCode(), code.GetText(), file.GetText());
  BroadcastUpdating(NV_UPDATING_STAGE_CURRENT, true);
  // Mode 1 is used for current conditions; the forecast and historical runs pass 0. A failed run
  // returns before the time stamp is saved, so the stored stamp still belongs to the last
  // successful one.
  if (!RunTemplate(location, handler, file, code, 1, TEMPLATE_KIND_CURRENT)) return false;
  location->SaveCurrentConditionsTimeStamp();
  location->SaveCurrentConditions();
  if (status) *status = TEMPLATE_STATUS_SAVED;
  return true;
}

bool DownloadForecastUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                   int* status, bool useDefault, bool notify) {
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) return false;
  location->SetAddDayMode(TEMPLATE_KIND_FORECAST);
  SharedString defaultFile = GetDefaultTemplatePath(TEMPLATE_DEFAULT_FORECAST);
  {
    SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
    SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE);
    // With the default source, or with nothing configured, the default file and the location's own
    // code are written back into the settings, replacing what was there.
    if ((file.IsEmpty() && code.IsEmpty()) || location->GetForecastSource() == TEMPLATE_SOURCE_DEFAULT) {
      location->SetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE, location->GetLocationCode());
      location->SetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE, defaultFile);
    }
    // Read again because the step above may have replaced it. A configured file that no longer
    // exists is cleared from the settings, which leads to the default below.
    file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
    if (!file.IsEmpty() && !FileExists(file)) {
      location->SetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE, u"");
    }
  }
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE);
  // File and code are replaced as a pair, because a code meant for one template need not suit
  // another. This changes the present run only; the settings keep their values.
  if (useDefault || file.IsEmpty() || code.IsEmpty()) {
    code.Set(location->GetLocationCode());
    file = defaultFile;
  }
  // Weekday counting in FillFromWeekday must begin at today for each run. Without this reset it
  // would go on from the last day of the previous forecast.
  location->SetTemplateReferenceDate(UtcNow());
  location->SetForceDailyFromHourly(true);
  if (file.IsEmpty() || code.IsEmpty()) return false;
  // A missing configured file was already replaced by the default, so this normally means that the
  // default template itself is absent.
  if (!FileExists(file)) {
    LogMessage(u"Forecast Weather template file \"%s\" missing", file.GetText());
    if (notify) {
      SharedString detail;
      detail.Format(u"Forecast for %s (%s)", location->GetLocationName(),
                    location->GetLocationCode());
      location->NotifyFailure(detail);
    }
    return false;
  }
  LogMessage(u"Forecast Data for \"%s\" using code \"%s\" and template file \"%s\"",
             location->GetLocationCode(), code.GetText(), file.GetText());
  BroadcastUpdating(NV_UPDATING_STAGE_FORECAST, true);
  bool result = false;
  if (RunTemplate(location, handler, file, code, 0, TEMPLATE_KIND_FORECAST)) {
    location->SaveForecastList();
    location->SaveForecastTimeStamp();
    if (status) *status = TEMPLATE_STATUS_SAVED;
    result = true;
  }
  LogMessage(u"Forecast Data for \"%s\" completed", location->GetLocationCode());
  return result;
}

bool DownloadHistoricalUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                     int* status) {
  if (status) *status = TEMPLATE_STATUS_FAILED;
  if (!location) {
    if (status) *status = TEMPLATE_STATUS_NO_HISTORICAL_DATA;
    return false;
  }
  location->SetAddDayMode(TEMPLATE_KIND_HISTORICAL);
  location->SetTemplateReferenceDate(UtcNow());
  SharedString defaultFile = GetDefaultTemplatePath(TEMPLATE_DEFAULT_HISTORICAL);
  {
    SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
    SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE);
    if ((file.IsEmpty() && code.IsEmpty()) || location->GetHistoricalSource() == TEMPLATE_SOURCE_DEFAULT) {
      // The default historical template is stored with an empty code, unlike the forecast, which
      // stores the location code. The direct attempt below is then skipped and the nearby stations
      // are tried first.
      location->SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE, u"");
      location->SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE, defaultFile);
    }
    file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
    if (!file.IsEmpty() && !FileExists(file)) {
      location->SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE, u"");
    }
  }
  SharedString file = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE);
  SharedString code = location->GetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE);
  if (file.IsEmpty() || code.IsEmpty()) {
    code.Set(u"");
    file = defaultFile;
  }

  // Records that some run completed but brought no valid record. This is kept apart from a run
  // that failed or was aborted.
  bool remembered = false;
  // One attempt, which saves and sets the status only if the run succeeded and left a valid
  // record. A false result lets the caller go on to the next source.
  auto accept = [&](LPCWSTR runFile, LPCWSTR runCode) {
    if (!RunTemplate(location, handler, runFile, runCode, 0, TEMPLATE_KIND_HISTORICAL)) {
      return false;
    }
    if (!location->HistoricalHasValidRecord()) {
      remembered = true;
      return false;
    }
    location->SaveHistoricalList();
    location->SaveHistoricalTimeStamp();
    if (status) *status = TEMPLATE_STATUS_SAVED;
    return true;
  };

  // All attempts depend on this file, including the averages: if it is missing, none of them is
  // made.
  if (!file.IsEmpty() && FileExists(file)) {
    BroadcastUpdating(NV_UPDATING_STAGE_HISTORICAL, true);
    LogMessage(u"Historical Data for \"%s\" using code \"%s\" and template file \"%s\"",
               location->GetLocationCode(), code.GetText(), file.GetText());
    if (!code.IsEmpty() && accept(file, code)) return true;
    // Station codes fit only the default template, so a custom file goes straight on to the
    // averages.
    if (ContainsNoCase(file, TEMPLATE_DEFAULT_HISTORICAL)) {
      CTemplateNearbyStation stations[kNearbyStations];
      int found = location->FindNearbyStations(stations, kNearbyStations);
      for (int i = 0; i < found && i < kNearbyStations; ++i) {
        // The limit is exclusive: a station at 99.9 km is tried and one at exactly 100 km is not.
        // The first station with a valid record ends the search, so the order in which they were
        // returned decides.
        if (stations[i].distanceKm >= kNearbyStationKm || stations[i].secondCode.IsEmpty()) continue;
        if (accept(file, stations[i].secondCode)) return true;
      }
    }
    SharedString averages = GetDefaultTemplatePath(TEMPLATE_DEFAULT_AVERAGES);
    // The last resort, run with the location's own code rather than the historical one.
    if (accept(averages, location->GetLocationCode())) return true;
  }
  // The stamp is saved even though no data was found, since a source did answer. If every run
  // failed, the old stamp stays.
  if (remembered) location->SaveHistoricalTimeStamp();
  if (status) *status = TEMPLATE_STATUS_NO_HISTORICAL_DATA;
  return false;
}
