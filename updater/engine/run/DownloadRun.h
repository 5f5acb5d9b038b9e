// One download run of the updater: decides what is due, refreshes time zones, fetches forecasts,
// historical data, current conditions and maps for the locations in the list, saves them, tells
// the other programs what changed and logs how the servers behaved.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CDownloadStatistics;

// The run's started flag (the "started" parameters below) is raised by the first piece of data
// fetched, on whichever download thread that happens, and read by the run to announce its later
// stages. A null flag stays down.

// The whole run over g_DownloadRequest, its steps ending by the run's deadline; always true.
bool DoDownload(const Deadline& runDeadline);

// Whether an automatic update has anything to fetch now; with logReasons the reasons go to the log.
bool IsThereAnythingToDownloadForAutomaticUpdate(bool logReasons);

// Writes LastDownloadTimeStamp (UTC now) into the product key.
void LastDownloadTimeStamp();

// Refreshes the time zone and position of every location that needs it; the web services are
// asked only within a run, by its deadline (null: not asked).
void UpdateAllTimeZoneInformation(bool forced, const SYSTEMTIME& now, bool* failed, bool* changed,
                                  const Deadline* webDeadline);

// Downloads the asked kinds of weather for one location (locationIndex >= 0) or all (-1).
void DownloadWeather(bool automatic, bool current, bool forecast, bool historical,
                     CStopFlag* started, int locationIndex, bool* timeZonesFailed,
                     const Deadline& runDeadline);

// The forecasts of every location through the pool of download threads, which ends by the
// earlier of its own time limit and the run's deadline.
void DownloadAllForecastWeatherMultiThreaded(bool automatic, CStopFlag* started,
                                             const Deadline& runDeadline);
void DownloadAllHistoricalWeather(bool automatic, CStopFlag* started, const Deadline& runDeadline);
void DownloadAllCurrentConditions(bool automatic, CStopFlag* started, const Deadline& runDeadline);

// The map images of one location and map (indexes -1: all), each page ending by its own
// time-out and the run's deadline.
void DownloadMaps(bool automatic, CStopFlag* started, bool* mapsDownloaded, int locationIndex,
                  int mapIndex, const Deadline& runDeadline);

// The cached images of a location's map (a code and a map number), of all its maps (map 99 or
// -1) or of every location (no code); with all of a location's maps goes the time that dated them.
void ClearStoredMaps(LPCWSTR locationCode, int mapIndex);

// One log line per server the run talked to.
void LogServerStatistics(CDownloadStatistics* statistics);

// How long a pool waits for its pending locations before it gives up on them: twice timeoutMs per
// pending location shared by maximum threads, at least timeoutMs and at most 15 minutes.
unsigned ComputePoolTimeLimit(unsigned timeoutMs, unsigned pending, unsigned maximum);
