// The updater's earthquake feed: downloads the last day's earthquakes, adds the new ones to the
// program's list (naming the place nearest each and notifying the user when asked), drops the
// old ones and stores the list with the time of the download for the console.
#pragma once

#include "core/earthquakes/EarthquakeList.h"
#include "core/options/OutsideServices.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"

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

// The feed into EarthquakeList(). False when earthquakes are off (ExpireEarthquakes 0), the
// feed did not come (another status than 200, or no page), or its quakes were not stored: store
// and time stamp are left.
bool DownloadEarthquakes();
// A downloaded feed page into EarthquakeList(): new quakes added and notified, known ones merged,
// the expired dropped, newest first, stored and announced to the console. False when the registry
// refused the store: then no time stamp is written and nothing is said to be stored, so that the
// next run downloads again.
bool MergeEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now);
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
