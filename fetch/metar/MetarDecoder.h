// The METAR decoder: finds the reports of one weather station in a downloaded page (many
// stations, plain text or the remains of HTML), keeps the newest observation, decodes it into
// the station's weather record with its condition, icon and alert, stores it, and hands the
// station's TAF, when the page holds one, to the TAF decoder.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherRecord;
class IMetarHost;

// 0 when the text held a valid report of the station (newer than the stored one or not),
// E_FAIL otherwise.
int LoadMetar(IMetarHost& host, CWeatherForecast* location, LPCWSTR code, LPCWSTR text, int length,
              int station);

// The report finder and group decoding alone: the newest METAR of the station in the text
// decoded into the observation, with the METAR and TAF texts as the decoder keeps them (each
// of 1024 characters). The tools and tests use it to check the decoding without a location.
struct CMetarFindResult {
  WCHAR metarText[1024];
  WCHAR tafText[1024];
};
void FindAndDecodeMetar(IMetarHost* host, LPCWSTR code, LPCWSTR text, int length,
                        float timezoneHours, CWeatherRecord* observation, CMetarFindResult* texts);
// Whether the decoded observation is good enough to store: a high or low temperature, or a
// temperature below 100 degrees Celsius.
[[nodiscard]] bool IsAcceptableObservation(const CWeatherRecord& observation);
// The condition of a decoded observation from its METAR text (weather first, then the cloud
// cover of most cover); returns the thunder flag and the severity of the weather group.
void ChooseMetarCondition(CWeatherRecord* observation, LPCWSTR metarText, BYTE* thunder,
                          int* severity);
