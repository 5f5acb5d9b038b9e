// Record questions of the painter.
#include "skin/paint/SkinRecords.h"

#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecordList.h"

bool IsWeatherRecordValid(CWeatherForecast* location, const CWeatherRecord* record) {
  if (!location || !record)
    return false;
  if (record == location->GetCurrentConditions())
    return location->IsCurrentObservation(record);
  return location->IsForecastRecord(record);
}

bool MarkRecordInList(CWeatherRecordList& list, const CWeatherRecord* record) {
  if (!record)
    return false;
  CWeatherRecord* found = list.FindFirstFrom(&record->Time);
  while (found && found != record)
    found = list.GetNext(1, nullptr);
  return found == record;
}
