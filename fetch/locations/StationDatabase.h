// The station database: the archive "ICAO.spd" (a password-protected ZIP file holding one text
// list of the METAR stations of the world with their positions and elevations). The updater
// picks a location's stations from it by distance, names them from an airport-information page,
// and checks stored stations against it after a location's position changed.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CWeatherFeed;
class CWeatherForecast;
class CStationRecord;

// Settings of the product key (text values) with their built-in defaults: the host that serves
// the archive when the device has none, the host of the airport-information pages, and the
// archive's password.
#define STATION_ARCHIVE_SERVER u"StationArchiveServer"
#define AIRPORT_INFO_SERVER u"AirportInfoServer"
#define STATION_ARCHIVE_PASSWORD u"StationArchivePassword"

// One record of the station list (fixed columns, at most 31 characters; see the .cpp). False
// for a record whose code begins with a blank or that is too short to hold a position.
bool ParseStationListRecord(const char* record, int length, CStationRecord* station);

// The count nearest stations (closer than 3000 km) into the array, nearest first; the caller
// gives reset records. False when the archive or its station list could not be read.
bool FindICAOFromLocation(CWeatherFeed* feed, float latitude, float longitude,
                          CStationRecord* stations, int count, const Deadline& runDeadline);
// The station of that code (four characters, compared exactly) from the device's archive, as
// the last record of the list that has it; nothing is downloaded. False when the device has no
// archive, it cannot be read or no record has the code.
bool FindStationInArchive(LPCWSTR code, CStationRecord* station);
// Sets up the stations of the feed's location from its position; false when none were set up.
// The archive's download and the airport pages (fetched side by side by as many threads as the
// download options allow) end by the deadline of the run the look-up is a step of.
bool FindAvailableICAOForLocation(CWeatherFeed* feed, const Deadline& runDeadline);
// Whether the station agrees with the database (true when there is no archive to check with).
bool CheckICAO(CWeatherForecast* location, const CStationRecord* station);
// The airport's name from its information page's title; the page ends by the run's deadline.
bool GetAirportNameFromWeb(CWeatherFeed* feed, LPCWSTR code, SharedString* name,
                           const Deadline& runDeadline);
// The name inside a page's title: after "Airport " when the title holds it, else the title;
// its character references ("&amp;", "&#233;") read as the characters they stand for.
bool ExtractAirportName(LPCWSTR page, SharedString* name);

// The copy of the archive that this run downloaded to the root of the device, deleted at the end
// of the run.
void DeleteDownloadedStationArchive();
