// Scoring the stations of a location and choosing the one that gives its current conditions.
// A station qualifies with a report younger than three hours (or stamped up to an hour ahead of a
// slow device clock), an elevation not far from the location's and a distance below 100 km;
// among those the youngest report wins, with a penalty for distance and a bonus for a station
// that lies along the wind.
#include "fetch/locations/StationChoice.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/units/WindDirection.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/notify/NotificationOptions.h"
#include "fetch/notify/ShellNotifications.h"
#include "fetch/template/TemplateLocation.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

constexpr float kMaxReportHours = 3.0f;
// How far ahead of the device's clock a report may be stamped and still count as current.
constexpr float kClockSlackHours = 1.0f;
constexpr float kVeryLocalKm = 11.0f;
constexpr float kTooFarKm = 100.0f;
constexpr int kMaxElevationDifference = 2000;
constexpr double kNoChoice = 999999.0;
constexpr double kChoiceLimit = 100.0;
constexpr DWORD kNotifyAllLocations = 0x20000;
constexpr DWORD kNotifyHomeLocation = 0x10000;
constexpr int kCurrentAlertEventKind = 7;
constexpr int kAlertTextLimit = 200;

float WindEffect(const CWeatherRecord& record, const CStationRecord& station, float distance) {
  const double speed = record.WindSpeed.IsValid() ? record.WindSpeed.Get(SPEED_KMH) : 0.0;
  const int degrees = CompassSectorToDegrees(record.WindDirection);
  if (!(speed > 10.0) || degrees < 0) return 0.0f;
  const int delta = degrees - static_cast<int>(station.m_Bearing);
  const double t = distance * std::cos(delta * M_PI / 180.0) / speed;
  const double e = 0.1 / (t * t);
  const int a = std::abs(delta);
  if (a < 45 || a > 315 || (a >= 136 && a <= 224)) return static_cast<float>(-e);
  return 0.0f;
}

// What the location's current conditions come from as the run holds it: the active station's
// code, "*" for the own record, "" for no station of its list.
std::u16string ActiveSourceOf(CWeatherForecast* location) {
  CAutoLock lock = location->Lock();
  if (location->m_ActiveStation == ACTIVE_STATION_OWN_RECORD) return u"*";
  const CStationRecord* station = location->GetStation(location->m_ActiveStation);
  return station ? std::u16string(station->m_Code) : std::u16string();
}

// The run's choice stored by the station's code, and only when the run changed it: a station a
// person picked while the run was going stays, and a list another program stored in another
// order meanwhile gets the number its code has there.
void StoreChoiceIfChanged(CWeatherForecast* location, const std::u16string& before) {
  if (location->m_CityCode.IsEmpty() || ActiveSourceOf(location) == before) return;
  if (!StoreActiveStation(location))
    LogMessage(u"DetermineTheBestCurrentConditions - ActiveICAOStation not written");
}

bool HasCustomCurrentTemplate(CWeatherForecast* location) {
  return !location->m_CustomTemplates[0].IsEmpty() && !location->m_CustomTemplates[1].IsEmpty();
}

void AddAlertEvent(CWeatherForecast* location, const SharedString& title, LPCWSTR body,
                   const SYSTEMTIME& time) {
  CTemplateNotification event;
  event.title = title;
  event.text.Set(body);
  event.kind = kCurrentAlertEventKind;
  event.eventTime = time;
  event.expiryTime = time;
  AddToSystemTime(&event.expiryTime, 0, 0, 0, 0, NVUpdateOptions().GetExpireCurrentConditions(), 0);
  event.lParam = 2;
  event.key = location->m_Index;
  event.number3 = 1;
  event.number4 = -1;
  AddNotificationEvent(event);
}

}  // namespace

bool GetObservationAge(const CWeatherRecord* record, float maximumHours, float* age) {
  *age = 0.0f;
  if (!record) return false;
  SYSTEMTIME now;
  GetSystemTime(&now);
  *age = DiffHours(&now, &record->Time);
  // A report stamped a little ahead of the device's clock is a fresh one read by a device whose
  // clock runs slow: it counts as just made rather than leaving the location without a station.
  if (*age <= 0.0f && *age > -kClockSlackHours) {
    LogMessage(u"GetObservationAge - report is %f hours ahead of the device clock - the clock may be slow",
               static_cast<double>(-*age));
    *age = 0.0f;
    return true;
  }
  return *age > 0.0f && *age < maximumHours;
}

bool CanThisICAOStationBeUsedForCurrentConditions(CWeatherForecast* location, int i, float* score) {
  *score = 0.0f;
  if (!location) return false;
  CAutoLock lock = location->Lock();
  if (location->GetStationCount() == 0 || !location->m_StationRecords ||
      !location->IsValidStationIndex(i))
    return false;
  const CStationRecord& station = *location->GetStation(i);
  const CWeatherRecord* record = location->GetStationRecord(i);
  float age = 0.0f;
  if (!GetObservationAge(record, kMaxReportHours, &age)) {
    *score = age;
    return false;
  }
  *score = age;
  LogMessage(u"CanThisICAOStationBeUsedForCurrentConditions - %s - feed timestamp is %f hours old",
             station.m_Code, static_cast<double>(age));
  if (location->m_Elevation - 10 > -1000 && station.m_Elevation - 10 > -1000) {
    int difference = static_cast<int>(std::fabs(location->m_Elevation - station.m_Elevation));
    if (difference > kMaxElevationDifference) {
      LogMessage(
          u"CanThisICAOStationBeUsedForCurrentConditions - %s ignored - elevation difference of %d",
          station.m_Code, difference);
      return false;
    }
  }
  const float d = station.m_Distance;
  if (d < kVeryLocalKm) {
    LogMessage(u"CanThisICAOStationBeUsedForCurrentConditions - %s is very local", station.m_Code);
    return true;
  }
  if (d > kTooFarKm) {
    LogMessage(u"CanThisICAOStationBeUsedForCurrentConditions - %s ignored - too far away - %fkm",
               station.m_Code, static_cast<double>(d));
    return false;
  }
  const float squared = d * d;
  const float distanceEffect = static_cast<float>(0.0004 * squared);
  const float windEffect = WindEffect(*record, station, d);
  LogMessage(
      u"CanThisICAOStationBeUsedForCurrentConditions - %s - applying windeffect of %f and distance "
      u"effect of %f",
      station.m_Code, static_cast<double>(windEffect), static_cast<double>(distanceEffect));
  *score = (age + windEffect) + distanceEffect;
  return true;
}

bool HasOptionFlags(CWeatherForecast* location, DWORD bits) {
  return location && (location->m_Options & bits) == bits;
}

DWORD GetAlertOptions(CWeatherForecast* location, int station) {
  if (!location) return 0;
  const DWORD notifications = GetNotificationOptions();
  if (!(notifications & kNotifyAllLocations) &&
      !((notifications & kNotifyHomeLocation) && location->m_Index == GetHomeCityIndex()))
    return 0;
  const DWORD options = location->m_Options;
  if (options & LOCATION_OPTION_ALERTS_ALL_STATIONS) return options;
  if (station >= 0 && (options & LOCATION_OPTION_ALERTS_ACTIVE_STATION) &&
      station == location->m_ActiveStation)
    return options;
  return 0;
}

bool LocationWantsAlerts(CWeatherForecast* location, int station) {
  return (GetAlertOptions(location, station) & LOCATION_OPTION_ALERT_CLASS_1) != 0;
}

bool DetermineTheBestCurrentConditions(CWeatherFeed* feed, const SYSTEMTIME& /*now*/) {
  CWeatherForecast* location = feed ? feed->Owner : nullptr;
  if (!location) return false;
  const int source = location->m_CurrentConditionsSource;
  if (source == CC_SOURCE_OFF) return false;
  if (source == CC_SOURCE_CHOSEN_STATION || source == CC_SOURCE_CHOSEN_OR_OWN) return true;
  const std::u16string before = ActiveSourceOf(location);
  if (source == CC_SOURCE_OWN_RECORD) {
    if (location->m_ActiveStation != ACTIVE_STATION_OWN_RECORD) {
      location->m_ActiveStation = ACTIVE_STATION_OWN_RECORD;
      LogMessage(u"DetermineTheBestCurrentConditions - METAR disabled - using custom");
      StoreChoiceIfChanged(location, before);
    }
    return true;
  }

  const int previous = location->m_ActiveStation;
  int chosen = 0;
  double best = kNoChoice;
  const int count = location->GetStationCount();
  for (int i = 0; i < count; ++i) {
    float score = 0.0f;
    if (CanThisICAOStationBeUsedForCurrentConditions(location, i, &score)) {
      if (score < best) {
        chosen = i;
        best = score;
      }
    } else {
      CStationRecord* station = location->GetStation(i);
      LogMessage(u"DetermineTheBestCurrentConditions - %s ignored - feed timestamp is %f hours old",
                 station ? station->m_Code : u"", static_cast<double>(score));
    }
  }
  if (source == CC_SOURCE_FRESHEST && HasCustomCurrentTemplate(location)) {
    float age = 0.0f;
    if (GetObservationAge(&location->m_CurrentRecord, kMaxReportHours, &age)) {
      if (age < best) {
        chosen = ACTIVE_STATION_OWN_RECORD;
        best = age;
      }
    } else {
      LogMessage(
          u"DetermineTheBestCurrentConditions - default ignored - feed timestamp is %f hours old",
          static_cast<double>(age));
    }
  }
  if (best < kChoiceLimit) {
    location->m_ActiveStation = chosen;
    LogMessage(u"DetermineTheBestCurrentConditions - best station id is %d", chosen);
    StoreChoiceIfChanged(location, before);
    return true;
  }
  // Nothing qualified: the station shown so far stays, as it is stored.
  location->m_ActiveStation = previous;
  return false;
}

void PostCurrentConditionsAlerts(CWeatherFeed* feed) {
  CWeatherForecast* location = feed ? feed->Owner : nullptr;
  if (!location) return;
  int k = -1;
  if (location->m_Options & LOCATION_OPTION_ALERTS_ALL_STATIONS) {
    k = -1;
  } else if (location->m_Options & LOCATION_OPTION_ALERTS_ACTIVE_STATION) {
    k = location->m_ActiveStation;
  }
  SYSTEMTIME t = {};
  SharedString text;
  location->GetAlertCurrentMsg(text, k, &t, static_cast<int>(GetAlertOptions(location, k)));
  if (text.IsEmpty()) return;

  SharedString title;
  SharedString word = LoadLanguageString(kTextWeatherAlert, u"Weather alert");
  title.Format(u"%s: %s", word.GetText(), location->m_CityName.GetText());
  if (k != -1 || text.GetLength() <= kAlertTextLimit) {
    AddAlertEvent(location, title, text, t);
    return;
  }
  for (int i = 0; i < location->GetStationCount(); ++i) {
    SharedString alert;
    SYSTEMTIME stationTime = {};
    location->GetAlertCurrentMsg(alert, i, &stationTime,
                                 static_cast<int>(GetAlertOptions(location, -1)));
    if (alert.IsEmpty()) continue;
    CStationRecord* station = location->GetStation(i);
    CWeatherRecord* record = location->GetStationRecord(i);
    LPCWSTR name = station && !station->m_Name.IsEmpty() ? station->m_Name.GetText()
                   : station && station->m_Code[0]       ? station->m_Code
                                                         : nullptr;
    SharedString body;
    if (name && record) {
      WCHAR date[1024] = {};
      FormatRelativeDateUtc(&record->Time, date, 1024, 5);
      body.Format(u"%s:%s: %s", date, name, alert.GetText());
    }
    AddAlertEvent(location, title, body, stationTime);
  }
}
