// The download of one weather station's aviation reports: a fixed table of web sources tried in
// order until one gives a report the METAR decoder accepts, after which the same page is handed
// to every other location that uses the station, so that a station shared by several locations
// is fetched once per run. The first source, the aviation data service, is asked once per run
// for all stations together, as its terms of use ask. The hosts of the sources are settings of the product key.
#pragma once

#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CWeatherFeed;
class CDownloadHandler;
class CStationRecord;

// The settings (text values of the product key) that name the hosts of the METAR sources, with
// their built-in defaults: the aviation weather data service (METAR and TAF queries) and the
// national weather service's station files.
#define METAR_SERVER_AVIATION_DATA u"MetarServerAviationData"
#define METAR_SERVER_STATION_FILES u"MetarServerStationFiles"

// Rows of the source table.
constexpr int kMetarSourceCount = 3;

// Begins a run's station downloads: the first source is asked once, at the first station that
// needs it, for every station of the run's locations (locationIndex, or all enabled locations
// for -1), and each station takes its reports from that answer.
void StartMetarRun(int locationIndex);

// The address of the row for the station (empty when the row does not apply to it); the
// expected size of its page goes to *expected.
SharedString GetMetarSourceURL(int row, LPCWSTR code, DWORD* expected);

// Downloads and decodes the station's reports; see the .cpp for the result and status. Every
// page ends by the deadline of the location's station run (and by its own time-out); *status
// receives the status of the station's own last download.
bool DownloadMETARForStation(CWeatherFeed* feed, CDownloadHandler* handler,
                             CStationRecord* station, int* result, CStopFlag* stop, int index,
                             const Deadline& runDeadline, int* status = nullptr);
