// Where the earthquakes live between programs: one text value per quake under the key
// "SOFTWARE\Quelmor\Nimbova\Earthquakes" and the time of the last download. The updater writes
// them after each feed; the console and the home-screen item read them with the location list.
#pragma once

#include <string>
#include <string_view>

#include "core/earthquakes/Earthquake.h"
#include "platform/base/types.h"

class CEarthquakeList;

#define NV_EARTHQUAKES_KEY u"SOFTWARE\\Quelmor\\Nimbova\\Earthquakes"

// The stored text of a quake: "%04d%02d%02d%02d%02d%02d:%g:%g:%g:%g:%s|%d|%s|%s|%s" (time,
// latitude, longitude, depth, magnitude, place, nearest distance, code, name, country), followed
// by "|" and the feed's id when the quake has one. "|" and ":" inside the texts become "/" and
// ";" (StorableEarthquakeText), so every field reads back.
std::u16string FormatEarthquakeText(const CEarthquake& quake);
// The text as a field of the stored form holds it.
std::u16string StorableEarthquakeText(std::u16string_view text);
// Whether the stored form keeps two numbers of a quake alike: it holds six significant digits
// ("%g"), so the same quake read from the feed and read back from the store can differ beyond
// them (a depth of 11990 m is 11.9900007 km as read, 11.99 as stored).
bool SameStoredEarthquakeNumber(float a, float b);
// The same for a text field, which the stored form holds as StorableEarthquakeText gives it.
bool SameStoredEarthquakeText(std::u16string_view a, std::u16string_view b);
// Reads a stored text field by field into a cleared quake. The place is kept only when the time
// and the four numbers read; what does not read leaves the quake invalid. False when the place
// was not kept.
bool ParseEarthquakeText(LPCWSTR text, CEarthquake* quake);

// Writes the valid quakes of the list as "0000", "0001", ... without gaps and deletes every
// other number below the list's count + 50; with deleteAll deletes them all. True when all of it
// was kept; false when the registry refused a write or the change, the store then as it was.
[[nodiscard]] bool SaveEarthquakes(const CEarthquakeList& list, bool deleteAll);
// EarthquakeDownloadTimeStamp: the current UTC time, or deleted when asked. True when done.
bool SaveEarthquakeDownloadTime(bool deleteStamp);
// The most quakes a list keeps and a store holds: a feed of the last day has a few hundred.
#define NV_MAX_EARTHQUAKES 1000

// The stored download time, or the all-zero time when there is none.
void GetEarthquakeDownloadTime(SYSTEMTIME* time);
