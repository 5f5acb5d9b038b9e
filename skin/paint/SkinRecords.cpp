// Record questions of the painter.
#include "skin/paint/SkinRecords.h"

#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecordList.h"

bool MarkRecordInList(CWeatherRecordList& list, const CWeatherRecord* record) {
  if (!record)
    return false;
  CWeatherRecord* found = list.FindFirstFrom(&record->Time);
  // Matched by address, not by time: an equal copy of the record is walked past, and the result is
  // false.
  while (found && found != record)
    found = list.GetNext(1, nullptr);
  return found == record;
}
