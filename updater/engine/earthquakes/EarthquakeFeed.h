// The updater's earthquake feed: downloads the last day's earthquakes, adds the new ones to the
// program's list (naming the place nearest each and notifying the user when asked), drops the
// old ones and stores the list with the time of the download for the console.
#pragma once

#include "core/earthquakes/EarthquakeList.h"
#include "core/options/OutsideServices.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

#include <string>

// The setting that names the feed's host, and its built-in value; the feed's path is fixed. The
// survey's old catalogue of the day is gone: its Atom feed of the day's quakes of magnitude 2.5
// and more has taken its place.
#define EARTHQUAKE_FEED_SERVER_SETTING u"EarthquakeFeedServer"
#define DEFAULT_EARTHQUAKE_FEED_SERVER NV_DEFAULT_EARTHQUAKE_FEED_SERVER
#define EARTHQUAKE_FEED_PATH u"/earthquakes/feed/v1.0/summary/2.5_day.atom"

// Language texts of the earthquake notification.
#define IDS_EARTHQUAKE_DEPTH kTextAtDepth
#define IDS_EARTHQUAKE_MAGNITUDE kTextMagnitude
#define IDS_EARTHQUAKE_FROM kTextFromPlace
#define IDS_EARTHQUAKE_TITLE kTextEarthquake
#define IDS_EARTHQUAKE_TITLE_MAJOR kTextMajorEarthquake

// Bits of the notification options (Notifications "Options") that concern earthquakes.
#define NOTIFY_EARTHQUAKE_EVERY 0x1u
#define NOTIFY_EARTHQUAKE_NEAR_LOCATION 0x2u
#define NOTIFY_EARTHQUAKE_MAJOR 0x4u
#define NOTIFY_EARTHQUAKE_EXPIRES 0x8u
#define NOTIFY_LINE_BREAK_HTML 0x100u

// The value of the product key that tells, while it is so, why the last earthquake download
// stored nothing: "YYYY/MM/DD hh:mm:ss why" (UTC), as the locations' download failures read.
#define EARTHQUAKE_DOWNLOAD_FAILURE u"EarthquakeDownloadFailure"

// The feed into EarthquakeList(), fetched within the run's deadline. False when earthquakes are
// off (ExpireEarthquakes 0), the feed did not come whole (another status than 200, no page, a
// time-out, a cut or outsized page), or its quakes were not stored: store and time stamp are
// left. A failure is told as a location's is: in the log, in EARTHQUAKE_DOWNLOAD_FAILURE for
// the status, in the run's notification of failed downloads, and, for a store the registry
// refused, in the updater's exit; a success takes back what an earlier failure told.
bool DownloadEarthquakes(const Deadline& runDeadline);
// A downloaded feed page into EarthquakeList(): new quakes added and notified, known ones merged,
// the expired dropped, newest first, stored and announced to the console. False when the registry
// refused the store, with why in *why: then no time stamp is written and nothing is said to be
// stored, so that the next run downloads again.
bool MergeEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now, std::u16string* why = nullptr);
// Adds a new quake with its nearest place and notification (true), or merges a known one
// (false, and no notification), unless the revision lifts the known quake to a major one: that
// is notified as major when the user asked for those (true). The feed's ids, when given, let a
// listed quake the feed no longer names take a report of a new id (CEarthquakeList::Add).
bool AddEarthquake(CEarthquakeList& list, const CEarthquake& quake,
                   const EarthquakeFeedIds* feedIds = nullptr);
// Great-circle km between the quake and a position (West-positive longitude).
float DistanceToEarthquake(const CEarthquake& quake, double latitude, double longitude);
// The earthquake list's update level now (0 off ... 4 no data).
int GetEarthquakeUpdateLevel(const SYSTEMTIME& now);
