// The record choices of the keyword evaluators, kept apart from both so they cannot drift.
#include "skin/keywords/SkinRecordChoice.h"

#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecord.h"
#include "core/weather/WeatherRecordList.h"

bool IsWeatherRecordValid(CWeatherForecast* location, CWeatherRecord* record) {
  if (location == nullptr || record == nullptr) return false;
  // The records are compared by address, so a copy of the current conditions would be judged as a
  // forecast record.
  if (record == location->GetCurrentConditions()) return location->IsCurrentObservation(record);
  return location->IsForecastRecord(record);
}

CWeatherRecord* FindSkinDayRecord(CWeatherForecast* location, CWeatherRecord* record) {
  if (location == nullptr || record == nullptr) return nullptr;
  if (record != location->GetCurrentConditions()) return record;
  SYSTEMTIME today;
  // The day is taken from the location's clock, since its date can differ from the device's around
  // midnight.
  location->GetLocalTime(&today);
  return location->m_ForecastList.FindFirstDay(&today);
}
