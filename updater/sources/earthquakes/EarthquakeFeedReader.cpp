// The earthquake feed's items, read field by field (see EarthquakeFeedReader.h).
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/earthquakes/EarthquakeStore.h"
#include "core/log/DebugLog.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

namespace {

const std::u16string_view kItemStart = u"<title>M";
const std::u16string_view kEntryStart = u"<entry>";
const float kLowestMagnitude = 0.0f;
const float kHighestMagnitude = 10.0f;

size_t Find(std::u16string_view text, std::u16string_view what, size_t from = 0) {
  return from > text.size() ? std::u16string_view::npos : text.find(what, from);
}

// The text after the tag (empty when the tag is missing); *after moves past it.
std::u16string_view AfterTag(std::u16string_view item, std::u16string_view tag, size_t* after) {
  const size_t at = Find(item, tag, *after);
  if (at == std::u16string_view::npos) return std::u16string_view();
  *after = at + tag.size();
  return item.substr(*after);
}

// The text up to the next tag, for a scan that stops there anyway: a real entry runs to a
// thousand characters after its fields, which are not copied for each one.
std::u16string ScanText(std::u16string_view text) {
  return std::u16string(text.substr(0, text.find(u'<')));
}

// The place follows the magnitude and its separator: " - " in today's titles ("M 2.6 - 10 km SW
// of Anza, CA"), "," in older ones ("M 4.7, Offshore Region"). A comma inside the place stays.
bool ReadTitle(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string title = ScanText(item.substr(kItemStart.size()));
  // No quake's magnitude lies outside this.
  float magnitude = 0.0f;
  size_t read = 0;
  if (ScanLeadingRealNumber(title.c_str(), -10.0, 15.0, &magnitude, &read) != NumberRead::kInRange) return false;
  const size_t end = Find(item, u"</");
  size_t at = kItemStart.size() + read;
  if (end == std::u16string_view::npos || at > end) return false;
  while (at < end && item[at] == u' ') ++at;
  if (at >= end || (item[at] != u'-' && item[at] != u',')) return false;
  ++at;
  quake->m_Magnitude = magnitude;
  quake->m_Place.Set(TrimmedBlanks(DecodedUtf8Bytes(item.substr(at, end - at))).c_str());
  *after = end;
  return true;
}

// Six fields of a date and time into the quake's time; false when one is out of its range.
bool SetTime(const int (&f)[6], CEarthquake* quake) {
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 ||
      f[4] > 59 || f[5] < 0 || f[5] > 60 || f[0] < 0)
    return false;
  if (f[0] > 9999) {
    LogMessage(u"ReadEarthquakeFeed - year %d out of range", f[0]);
    return false;
  }
  int year = f[0];
  if (year <= 99) year += year < 40 ? 2000 : 1900;
  SYSTEMTIME& t = quake->m_Time;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(f[1]);
  t.wDay = static_cast<WORD>(f[2]);
  t.wHour = static_cast<WORD>(f[3]);
  t.wMinute = static_cast<WORD>(f[4]);
  t.wSecond = static_cast<WORD>(f[5] > 59 ? 59 : f[5]);
  t.wMilliseconds = 0;
  return true;
}

// Numbers joined by the separator, as swscanf's "%d-%d-%d" reads them, through the checked
// reader: a field beyond an int is none, where "%d" wrapped a month of 4294967308 into December.
// The characters read, 0 unless all count were.
size_t ReadJoinedNumbers(const WCHAR* text, WCHAR separator, int* f, int count) {
  const WCHAR* at = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && *at++ != separator) return 0;
    LONG value = 0;
    const size_t used = ScanLong(at, &value);
    if (used == 0) return 0;
    f[i] = value;
    at += used;
  }
  return (size_t)(at - text);
}

// "YYYY-MM-DD?hh:mm:ss" at the start of the text, the separator a blank or a "T".
bool ReadDateTime(std::u16string_view text, int (&f)[6]) {
  const std::u16string copy(text.substr(0, 40));
  const size_t at = ReadJoinedNumbers(copy.c_str(), u'-', f, 3);
  if (at == 0) return false;
  if (at >= copy.size() || (copy[at] != u' ' && copy[at] != u'T')) return false;
  return ReadJoinedNumbers(copy.c_str() + at + 1, u':', f + 3, 3) > 0;
}

// The origin time of the quake: the first date after "Time" in the entry's summary, which the
// feed gives in UTC. The entry's <updated> is when the record was last revised, hours later
// for most quakes, so it is read only from a feed without a summary time.
bool ReadOriginTime(std::u16string_view item, CEarthquake* quake) {
  const size_t summary = Find(item, u"<summary");
  if (summary == std::u16string_view::npos) return false;
  const size_t end = Find(item, u"</summary>", summary);
  const std::u16string_view body =
      item.substr(summary, end == std::u16string_view::npos ? end : end - summary);
  size_t at = Find(body, u"Time");
  if (at == std::u16string_view::npos) return false;
  while (at < body.size() && (body[at] < u'0' || body[at] > u'9')) ++at;
  int f[6] = {};
  return at < body.size() && ReadDateTime(body.substr(at), f) && SetTime(f, quake);
}

// Moves past the entry's <updated>; its time is the quake's only when the summary gave none.
bool ReadUpdated(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string_view text = AfterTag(item, u"<updated>", after);
  if (quake->m_Time.wYear != 0) return true;
  int f[6] = {};
  return !text.empty() && ReadDateTime(text, f) && SetTime(f, quake);
}

bool ReadPoint(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string text = ScanText(AfterTag(item, u"<georss:point>", after));
  float latitude = 0.0f;
  float longitude = 0.0f;
  if (ScanRealNumbers(text.c_str(), u"% %", -180.0, 180.0, {&latitude, &longitude}) != 2) return false;
  // A position off the globe (or too large for a float) is no quake's: its stored text would
  // not read back.
  if (!(std::fabs(latitude) <= 90.0f && std::fabs(longitude) <= 180.0f)) return false;
  quake->m_Latitude = latitude;
  quake->m_Longitude = -longitude;
  return true;
}

bool ReadElevation(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string text = ScanText(AfterTag(item, u"<georss:elev>", after));
  float elevation = 0.0f;
  if (ScanRealNumber(text.c_str(), -1000000.0, 10000.0, &elevation) != NumberRead::kInRange) return false;
  // Between 1,000 km below ground (deeper than any quake) and 10 km above: an infinite or
  // absurd depth is no quake's, and its stored text would not read back.
  if (!(elevation >= -1000000.0f && elevation <= 10000.0f)) return false;
  quake->m_Depth = elevation * -0.001f;
  return true;
}

// The entry's <id>, in the form the store keeps it; empty without one.
void ReadId(std::u16string_view entry, CEarthquake* quake) {
  size_t after = 0;
  const std::u16string_view text = AfterTag(entry, u"<id>", &after);
  const size_t end = text.find(u"</");
  if (text.empty() || end == std::u16string_view::npos) return;
  quake->m_Id.Set(StorableEarthquakeText(TrimmedBlanks(text.substr(0, end))).c_str());
}

// The item starts at its title; the entry around it (the item itself in a feed without
// entries) holds its id.
bool ReadItem(std::u16string_view entry, std::u16string_view item, CEarthquake* quake) {
  size_t after = 0;
  if (!ReadTitle(item, quake, &after)) return false;
  (void)ReadOriginTime(item, quake);
  ReadId(entry, quake);
  return ReadUpdated(item, quake, &after) && ReadPoint(item, quake, &after) &&
         ReadElevation(item, quake, &after);
}

// Values no quake has, or a time the feed of the last day cannot hold, are dropped with a line.
bool IsPlausible(const CEarthquake& quake, const SYSTEMTIME& now) {
  const LPCWSTR place = quake.m_Place.IsEmpty() ? u"" : quake.m_Place.GetText();
  if (!(quake.m_Magnitude >= kLowestMagnitude && quake.m_Magnitude <= kHighestMagnitude)) {
    LogMessage(u"ReadEarthquakeFeed - magnitude %g out of range - dropped %s",
               static_cast<double>(quake.m_Magnitude), place);
    return false;
  }
  const int year = quake.m_Time.wYear;
  if (year > now.wYear || year < now.wYear - 1) {
    LogMessage(u"ReadEarthquakeFeed - year %d not within a year of now - dropped %s", year, place);
    return false;
  }
  return true;
}

// Each quake's text: from "<title>M" up to the next one; with entries, the entry holding it.
struct FeedItem {
  std::u16string_view entry;
  std::u16string_view item;
};

std::vector<FeedItem> SplitFeed(std::u16string_view text) {
  std::vector<FeedItem> items;
  const bool entries = Find(text, kEntryStart) != std::u16string_view::npos;
  const std::u16string_view start = entries ? kEntryStart : kItemStart;
  size_t at = Find(text, start);
  while (at != std::u16string_view::npos) {
    const size_t next = Find(text, start, at + start.size());
    const std::u16string_view piece =
        text.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at);
    const size_t title = entries ? Find(piece, kItemStart) : 0;
    if (title != std::u16string_view::npos) items.push_back({piece, piece.substr(title)});
    at = next;
  }
  return items;
}

}  // namespace

std::vector<CEarthquake> ReadEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now) {
  std::vector<CEarthquake> quakes;
  if (!page) return quakes;
  for (const FeedItem& item : SplitFeed(page)) {
    CEarthquake quake;
    if (!ReadItem(item.entry, item.item, &quake) || !IsPlausible(quake, now)) continue;
    if (quakes.size() >= NV_MAX_EARTHQUAKES) {
      LogMessage(u"ReadEarthquakeFeed - more than %d earthquakes - the rest is left out",
                 NV_MAX_EARTHQUAKES);
      break;
    }
    quakes.push_back(quake);
  }
  return quakes;
}
