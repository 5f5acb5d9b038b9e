// Which record a skin may show and which day record stands behind it: shared by the text and
// the number keywords, so a skin's texts and its gauges never disagree on the day they show.
#pragma once

class CWeatherForecast;
class CWeatherRecord;

// Whether the record may be shown: the location's current-conditions record while it holds
// a current observation, any other record while it is a valid forecast record.
[[nodiscard]] bool IsWeatherRecordValid(CWeatherForecast* location, CWeatherRecord* record);

// The record whose high, low and apparent temperatures the day keywords show: the record
// itself, or for the current-conditions record the first forecast day from the location's
// present date. Null when there is none.
[[nodiscard]] CWeatherRecord* FindSkinDayRecord(CWeatherForecast* location,
                                                CWeatherRecord* record);
