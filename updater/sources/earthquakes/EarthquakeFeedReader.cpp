// The earthquake feed's items, read field by field (see EarthquakeFeedReader.h).
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

#include <string>
#include <string_view>

#include "core/text/TextBasics.h"
#include "platform/text/wtext.h"

namespace {

const std::u16string_view kItemStart = u"<title>M";


size_t Find(std::u16string_view text, std::u16string_view what, size_t from = 0) {
  return from > text.size() ? std::u16string_view::npos : text.find(what, from);
}

// The page's characters are bytes; the feed is UTF-8, and a text that is not stays as it came.
std::u16string DecodeText(std::u16string_view bytes) {
  std::string narrow;
  for (char16_t c : bytes) {
    if (c > 0xFF) return std::u16string(bytes);
    narrow.push_back(static_cast<char>(c));
  }
  std::u16string wide;
  if (!nvtext::FromUtf8Strict(narrow, &wide)) return std::u16string(bytes);
  return wide;
}

// The text after the tag, for scanning (empty when the tag is missing); *after moves past it.
std::u16string AfterTag(std::u16string_view item, std::u16string_view tag, size_t* after) {
  const size_t at = Find(item, tag, *after);
  if (at == std::u16string_view::npos) return std::u16string();
  *after = at + tag.size();
  return std::u16string(item.substr(*after));
}

// The place follows the magnitude and its separator: " - " in today's titles ("M 2.6 - 10 km SW
// of Anza, CA"), "," in older ones ("M 4.7, Offshore Region"). A comma inside the place stays.
bool ReadTitle(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string title(item.substr(kItemStart.size()));
  float magnitude = 0.0f;
  int read = 0;
  if (swscanf(title.c_str(), u"%f%n", &magnitude, &read) != 1 || read <= 0) return false;
  const size_t end = Find(item, u"</");
  size_t at = kItemStart.size() + static_cast<size_t>(read);
  if (end == std::u16string_view::npos || at > end) return false;
  while (at < end && item[at] == u' ') ++at;
  if (at >= end || (item[at] != u'-' && item[at] != u',')) return false;
  ++at;
  quake->m_Magnitude = magnitude;
  quake->m_Place.Set(TrimmedBlanks(DecodeText(item.substr(at, end - at))).c_str());
  *after = end;
  return true;
}

bool ReadUpdated(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string text = AfterTag(item, u"<updated>", after);
  int f[6] = {};
  if (text.empty() ||
      swscanf(text.c_str(), u"%d-%d-%dT%d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
    return false;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 ||
      f[4] > 59 || f[5] < 0 || f[5] > 60 || f[0] < 0)
    return false;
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

bool ReadPoint(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string text = AfterTag(item, u"<georss:point>", after);
  float latitude = 0.0f;
  float longitude = 0.0f;
  if (text.empty() || swscanf(text.c_str(), u"%f %f", &latitude, &longitude) != 2) return false;
  quake->m_Latitude = latitude;
  quake->m_Longitude = -longitude;
  return true;
}

bool ReadElevation(std::u16string_view item, CEarthquake* quake, size_t* after) {
  const std::u16string text = AfterTag(item, u"<georss:elev>", after);
  float elevation = 0.0f;
  if (text.empty() || swscanf(text.c_str(), u"%f", &elevation) != 1) return false;
  quake->m_Depth = elevation * -0.001f;
  return true;
}

bool ReadItem(std::u16string_view item, CEarthquake* quake) {
  size_t after = 0;
  return ReadTitle(item, quake, &after) && ReadUpdated(item, quake, &after) &&
         ReadPoint(item, quake, &after) && ReadElevation(item, quake, &after);
}

}  // namespace

std::vector<CEarthquake> ReadEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now) {
  std::vector<CEarthquake> quakes;
  if (!page) return quakes;
  const std::u16string_view text(page);
  size_t at = Find(text, kItemStart);
  while (at != std::u16string_view::npos) {
    const size_t next = Find(text, kItemStart, at + kItemStart.size());
    const std::u16string_view item =
        text.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at);
    CEarthquake quake;
    if (ReadItem(item, &quake) && quake.m_Time.wYear <= now.wYear) quakes.push_back(quake);
    at = next;
  }
  return quakes;
}
