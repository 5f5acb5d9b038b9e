// The painter's question about a location's record list; whether a record may be shown at all
// is the keywords' (keywords/SkinRecordChoice.h), which the objects ask too.
#pragma once

#include "platform/base/types.h"

class CWeatherRecord;
class CWeatherRecordList;

// Puts the list's mark and cursor on the record (so the next-record finders step from it), as
// other readers of the list may have moved them since it was found. False when the record is not
// in the list.
bool MarkRecordInList(CWeatherRecordList& list, const CWeatherRecord* record);
