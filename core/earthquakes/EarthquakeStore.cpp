// The registry form of the earthquake list (see EarthquakeStore.h).
#include "core/earthquakes/EarthquakeStore.h"

#include <cfloat>
#include <charconv>
#include <string_view>

#include "core/earthquakes/EarthquakeList.h"
#include "core/registry/Registry.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"

namespace {

// A stored text splits at ":" and "|", so the feed's and the database's texts must not hold them.
std::u16string StorableText(const SharedString& text) {
  return StorableEarthquakeText(text.IsEmpty() ? std::u16string_view()
                                               : std::u16string_view(text.GetText()));
}

std::u16string ValueName(int index) {
  WCHAR name[16];
  swprintf(name, 16, u"%04d", index);
  return name;
}

// One number up to the next ":"; *cursor moves past it.
bool ReadNumberField(const WCHAR** cursor, float* value) {
  size_t used = 0;
  float number = 0.0f;
  if (ScanLeadingRealNumber(*cursor, -FLT_MAX, FLT_MAX, &number, &used) != NumberRead::kInRange ||
      (*cursor)[used] != u':')
    return false;
  *value = number;
  *cursor += used + 1;
  return true;
}

// The text up to the next "|" (or the end); *cursor moves past the "|", or to null at the end.
std::u16string NextPart(const WCHAR** cursor) {
  const WCHAR* start = *cursor;
  const WCHAR* bar = start;
  while (*bar && *bar != u'|') ++bar;
  std::u16string part(start, bar);
  *cursor = *bar ? bar + 1 : nullptr;
  return part;
}

// The six fields when the fourteen characters are all digits, as the store writes them.
bool ReadDigitFields(const WCHAR* text, int (&f)[6]) {
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  for (int field = 0; field < 6; ++field) {
    f[field] = 0;
    for (int i = 0; i < widths[field]; ++i, ++text) {
      if (*text < u'0' || *text > u'9') return false;
      f[field] = f[field] * 10 + (*text - u'0');
    }
  }
  return true;
}

bool ReadTime(const WCHAR** cursor, SYSTEMTIME* time) {
  int f[6] = {};
  const WCHAR* colon = wcschr(*cursor, u':');
  if (!colon || colon - *cursor != 14) return false;
  // A thousand quakes are read at every load; the scan is kept for what is not plain digits.
  if (!ReadDigitFields(*cursor, f) &&
      ScanWholeNumbers(*cursor, u"%4%2%2%2%2%2", 0, 9999, {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]}) != 6)
    return false;
  time->wYear = static_cast<WORD>(f[0]);
  time->wMonth = static_cast<WORD>(f[1]);
  time->wDay = static_cast<WORD>(f[2]);
  time->wHour = static_cast<WORD>(f[3]);
  time->wMinute = static_cast<WORD>(f[4]);
  time->wSecond = static_cast<WORD>(f[5]);
  *cursor = colon + 1;
  return true;
}

}  // namespace

std::u16string StorableEarthquakeText(std::u16string_view text) {
  std::u16string out = BarsAsSlashes(text);
  for (char16_t& c : out) {
    if (c == u':') c = u';';
  }
  return out;
}

bool SameStoredEarthquakeNumber(float a, float b) {
  if (a == b) return true;
  // "%g" in the C locale, as the stored text writes it, without a wide printf per number.
  char textA[32], textB[32];
  const auto endA =
      std::to_chars(textA, textA + sizeof textA, (double)a, std::chars_format::general, 6);
  const auto endB =
      std::to_chars(textB, textB + sizeof textB, (double)b, std::chars_format::general, 6);
  return std::string_view(textA, static_cast<size_t>(endA.ptr - textA)) ==
         std::string_view(textB, static_cast<size_t>(endB.ptr - textB));
}

bool SameStoredEarthquakeText(std::u16string_view a, std::u16string_view b) {
  return a == b || StorableEarthquakeText(a) == StorableEarthquakeText(b);
}

std::u16string FormatEarthquakeText(const CEarthquake& quake) {
  const SYSTEMTIME& t = quake.m_Time;
  const std::u16string place = StorableText(quake.m_Place);
  const std::u16string code = StorableText(quake.m_NearestCode);
  const std::u16string name = StorableText(quake.m_NearestName);
  const std::u16string country = StorableText(quake.m_NearestCountry);
  const std::u16string id = StorableText(quake.m_Id);
  const size_t size = 160 + place.size() + code.size() + name.size() + country.size();
  std::u16string text(size, u'\0');
  const int n =
      swprintf(text.data(), size, u"%04d%02d%02d%02d%02d%02d:%g:%g:%g:%g:%s|%d|%s|%s|%s", t.wYear,
               t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, (double)quake.m_Latitude,
               (double)quake.m_Longitude, (double)quake.m_Depth, (double)quake.m_Magnitude,
               place.c_str(), quake.m_NearestDistance, code.c_str(), name.c_str(), country.c_str());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (!id.empty()) text += u"|" + id;
  return text;
}

bool ParseEarthquakeText(LPCWSTR text, CEarthquake* quake) {
  quake->Clear();
  if (!text) return false;
  const WCHAR* cursor = text;
  if (!ReadTime(&cursor, &quake->m_Time)) return false;
  float* numbers[4] = {&quake->m_Latitude, &quake->m_Longitude, &quake->m_Depth,
                       &quake->m_Magnitude};
  for (float* number : numbers)
    if (!ReadNumberField(&cursor, number)) return false;
  quake->m_Place.Set(NextPart(&cursor).c_str());
  if (cursor) {
    // Read checked: a stored distance beyond an int is none, not another distance wrapped.
    LONG distance = 0;
    quake->m_NearestDistance = ParseLong(NextPart(&cursor).c_str(), &distance) ? distance : 0;
  }
  if (cursor) quake->m_NearestCode.Set(NextPart(&cursor).c_str());
  if (cursor) quake->m_NearestName.Set(NextPart(&cursor).c_str());
  if (cursor) quake->m_NearestCountry.Set(NextPart(&cursor).c_str());
  // The id is the rest of the text (none in a text stored before ids were kept).
  if (cursor) quake->m_Id.Set(cursor);
  return !quake->m_Place.IsEmpty();
}

bool SaveEarthquakes(const CEarthquakeList& list, bool deleteAll) {
  const int count = list.GetCount();
  // A thousand values in one change: one commit instead of one a value, and a console that
  // reads the list meanwhile finds the old one or the new one whole. Without a group (the store
  // busy beyond waiting) each value is written alone, as before.
  nvreg::ChangeGroup change;
  bool ok = true;
  int written = 0;
  if (!deleteAll) {
    for (int i = 0; i < count && written < NV_MAX_EARTHQUAKES && ok; ++i) {
      const CEarthquake* quake = list.GetQuake(i);
      if (!quake || quake->IsInvalid()) continue;
      ok = RegWriteUserString(nullptr, NV_EARTHQUAKES_KEY, ValueName(written).c_str(),
                              FormatEarthquakeText(*quake).c_str());
      ++written;
    }
  }
  for (int i = written; i < count + 50 && ok; ++i)
    ok = RegClearValue(HKEY_CURRENT_USER, NV_EARTHQUAKES_KEY, ValueName(i).c_str());
  // A refused write keeps nothing of the list: the group is abandoned, and the caller tells it.
  if (!ok) return false;
  return !change.IsOpen() || change.Commit() == ERROR_SUCCESS;
}

bool SaveEarthquakeDownloadTime(bool deleteStamp) {
  if (deleteStamp)
    return RegClearValue(HKEY_CURRENT_USER, NV_EARTHQUAKES_KEY, u"EarthquakeDownloadTimeStamp");
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  return RegWriteUserTimeStamp(nullptr, NV_EARTHQUAKES_KEY, u"EarthquakeDownloadTimeStamp", now);
}

void GetEarthquakeDownloadTime(SYSTEMTIME* time) {
  SYSTEMTIME stamp = {};
  (void)RegReadUserTimeStamp(nullptr, NV_EARTHQUAKES_KEY, u"EarthquakeDownloadTimeStamp", &stamp);
  *time = stamp;
}
