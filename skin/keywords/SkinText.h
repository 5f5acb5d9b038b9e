// The entry points that turn a skin text ("Now #TEMP# at #CITY#") into the text that is drawn,
// and the small helpers that the text, touch and heading code share with them. Callers paint;
// these only read the location, its records, the options and the device.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CSkinObject;
class CWeatherForecast;
class CWeatherRecord;

// Writes the evaluated text into result and returns it. The daylight flag picks the day or night
// wording of the condition; forecastMode makes the date and forecast-time words show the record's
// time rather than the present. No location or no text gives the empty text.
SharedString& EvaluateSkinText(CSkinObject* object, SharedString& result, LPCWSTR text,
                               CWeatherForecast* location, CWeatherRecord* record, bool isDaylight,
                               bool forecastMode);

// A heading's text: as EvaluateSkinText in forecast mode for the record nearest to now, but its
// date words always show the present's date (the place's today with "-LOCAL"), never the
// record's: the next hour's record falls on tomorrow during the last hour of a day.
SharedString& EvaluateSkinHeadingText(CSkinObject* object, SharedString& result, LPCWSTR text,
                                      CWeatherForecast* location, CWeatherRecord* record,
                                      bool isDaylight, bool forecastMode);

// Appends the whole stored text of source to target; returns target.
SharedString& CopyStringFromBuffer(SharedString& target, const SharedString& source);

// Whether "-LOCAL" begins inside the keyword (the keyword ends at "#", blank, tab, CR or LF).
[[nodiscard]] bool HasLocalModifier(LPCWSTR keyword);

// The display style a time keyword asks for: 0 with "-NODATE", 1 with "-HOURSONLY" or
// "-HOURONLY", else 8.
[[nodiscard]] int GetTimeStyleModifier(LPCWSTR keyword);
