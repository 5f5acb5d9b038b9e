// Questions about a location's weather records that the painter and the objects share.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherRecord;
class CWeatherRecordList;

// Whether a record may be shown: a current observation for the location's current-conditions
// record, a forecast record otherwise.
[[nodiscard]] bool IsWeatherRecordValid(CWeatherForecast* location, const CWeatherRecord* record);

// Puts the list's mark and cursor on the record (so the next-record finders step from it), as
// other readers of the list may have moved them since it was found. False when the record is not
// in the list.
bool MarkRecordInList(CWeatherRecordList& list, const CWeatherRecord* record);
