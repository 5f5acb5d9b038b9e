/*
 * Turns the difference between two snapshots of a location's settings, or groups of values taken
 * from it, into registry writes of just those values. LocationValues::Of makes a snapshot under
 * the location's lock; LocationPatch::Between and the Take methods fill a patch's optionals from
 * snapshots, and StoreLocationPatch passes them to a CPatchWriter inside WriteWhileListed. The
 * writer carries one success flag through its writes, and returning that flag from the callback
 * decides whether the change group is kept. The "before" snapshot has to be taken ahead of the
 * edit, because Between knows nothing but the two sets of values.
 */
#include "core/locations/LocationPatch.h"

#include <cstdarg>

#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/text/SharedString.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// The defaults a stored source or station count is deleted at (as a save not forced does), so
// that a later change of the default reaches the location.
const int kDefaultSource = 1;
const int kDefaultStations = 4;
const DWORD kDefaultOptions = LOCATION_OPTIONS_DEFAULT;

// Index for index the same order as the templates arrays of LocationValues and LocationPatch: a
// file at an even index, its code at the next. Between pairs them by that order and
// StoreLocationPatch names them by it, so the three must change together.
const LPCWSTR kTemplateNames[6] = {u"CWFCFilename", u"CWFCCityCode", u"CWFFFilename",
                                   u"CWFFCityCode", u"CWHFFilename", u"CWHFCityCode"};

// Texts that report themselves empty become the same empty string, so they compare equal in
// Between.
std::u16string Text(const SharedString& text) { return text.IsEmpty() ? u"" : text.GetText(); }

std::u16string StationValueName(int number) {
  if (number == 0) return u"ICAOStation";
  return u"ICAOStation" + nvtext::FromUtf8(std::to_string(number));
}

// The value passes through C variable arguments, so its type must match the format: a double for
// %lf and %f, an int for %d.
std::u16string Formatted(LPCWSTR format, ...) {
  WCHAR text[128];
  va_list args;
  va_start(args, format);
  FormatTextV(text, 128, format, args);
  va_end(args);
  return text;
}

// The writes of one patch under one key; the first failure makes the whole patch fail.
class CPatchWriter {
 public:
  explicit CPatchWriter(std::u16string key) : m_Key(std::move(key)) {}
  [[nodiscard]] bool Ok() const { return m_Ok; }

  // An unset value writes nothing and leaves the result alone. After a first failure the && skips
  // the remaining writes, which the change group would drop anyway.
  void Text(LPCWSTR name, const std::optional<std::u16string>& value) {
    if (value) m_Ok = m_Ok && RegWriteUserString(nullptr, m_Key.c_str(), name, value->c_str());
  }
  // A text whose empty form is no value at all.
  void TextOrNone(LPCWSTR name, const std::optional<std::u16string>& value) {
    // Unset and empty differ: unset leaves the stored value as it is, empty deletes it.
    if (!value) return;
    if (value->empty())
      m_Ok = m_Ok && RegClearValue(HKEY_CURRENT_USER, m_Key.c_str(), name);
    else
      Text(name, value);
  }
  void Flag(LPCWSTR name, const std::optional<bool>& value) {
    if (value) Text(name, std::u16string(*value ? u"1" : u"0"));
  }
  template <typename T>
  void Number(LPCWSTR name, LPCWSTR format, const std::optional<T>& value) {
    // The number is stored as text, not as a DWORD: a longitude of 12.5 with %lf becomes
    // "12.500000".
    if (value) Text(name, Formatted(format, *value));
  }
  // A DWORD that is deleted at its default.
  void Dword(LPCWSTR name, const std::optional<int>& value, int defaultValue) {
    if (!value) return;
    // With a default of 1, a source of 2 is stored as 2, while a source of 1 removes the value, so
    // that readers fall back to their default.
    if (*value == defaultValue)
      m_Ok = m_Ok && RegClearValue(HKEY_CURRENT_USER, m_Key.c_str(), name);
    else
      m_Ok = m_Ok && RegWriteUserDword(nullptr, m_Key.c_str(), name, (DWORD)*value);
  }
  void Stations(const std::optional<std::vector<std::u16string>>& stations) {
    if (!stations) return;
    // Three stations write "ICAOStation", "ICAOStation1" and "ICAOStation2", clear "ICAOStation3"
    // and upwards, and store a count of 3. Four stations delete the count instead, as four is its
    // default. An empty text inside the list deletes its value but still counts, so the later
    // stations keep their numbers.
    const int count = (int)stations->size();
    for (int i = 0; i < count; ++i)
      TextOrNone(StationValueName(i).c_str(), std::optional<std::u16string>((*stations)[i]));
    // The values a longer list left behind would come back with a later, longer count.
    for (int i = count; i < kMaxLocationStations; ++i)
      m_Ok = m_Ok && RegClearValue(HKEY_CURRENT_USER, m_Key.c_str(), StationValueName(i).c_str());
    Dword(u"ICAOStations", count, kDefaultStations);
  }
  void Options(DWORD set, DWORD clear) {
    if (!set && !clear) return;
    // The stored word is read here, inside the change group, so bits another program changed since
    // this one loaded the location survive. With 0x05 stored, set 0x02 and clear 0x04, the result
    // is (0x05 & ~0x04) | 0x02 = 0x03.
    DWORD stored = 0;
    const bool read = RegReadUserDword(nullptr, m_Key.c_str(), u"Options", &stored);
    if (!read) stored = kDefaultOptions;
    const DWORD options = (stored & ~clear) | set;
    // Without a stored word the write goes ahead even if the result equals the default.
    if (read && options == stored) return;
    m_Ok = m_Ok && RegWriteUserDword(nullptr, m_Key.c_str(), u"Options", options);
  }

 private:
  std::u16string m_Key;
  bool m_Ok = true;
};

template <typename T>
void TakeIfChanged(std::optional<T>* out, const T& before, const T& now) {
  // The comparison is exact for floating-point values too: a field nobody edited is the same
  // number in both snapshots and is not taken.
  if (!(before == now)) *out = now;
}

}  // namespace

LocationValues LocationValues::Of(CWeatherForecast& location) {
  // Held until the return, so that all values belong to one moment. The texts are copied into
  // strings of their own and stay valid after the lock is released.
  const CAutoLock lock = location.Lock();
  LocationValues values;
  values.name = Text(location.m_CityName);
  values.country = Text(location.m_CityCountry);
  values.autoUpdate = location.m_AutoUpdate;
  SharedString station;
  for (int i = 0; i < location.m_StationCount; ++i) {
    location.m_Stations[i].Format(station);
    values.stations.push_back(Text(station));
  }
  values.maxStations = location.m_MaxICAOStations;
  values.currentSource = location.m_CurrentConditionsSource;
  values.forecastSource = location.m_ForecastSource;
  values.historicalSource = location.m_HistoricalSource;
  values.longitude = location.m_Longitude;
  values.latitude = location.m_Latitude;
  values.elevation = location.m_Elevation;
  values.timezone = location.m_Timezone;
  values.timeZoneId = location.m_TimeZoneID;
  values.timeZoneName = Text(location.m_TimeZoneName);
  values.manualTimezone = location.m_ManualTimezone;
  values.daylightSaving = location.m_DayLightSaving;
  for (int i = 0; i < 6; ++i) values.templates[i] = Text(location.m_CustomTemplates[i]);
  values.options = location.m_Options;
  return values;
}

bool LocationPatch::IsEmpty() const {
  bool anyTemplate = false;
  for (const auto& text : templates) anyTemplate = anyTemplate || text.has_value();
  // These test whether a value is present, not what it is: autoUpdate holding false, or a time
  // zone name holding an empty text, still makes the patch one that has to be written.
  return !name && !country && !autoUpdate && !stations && !maxStations && !currentSource &&
         !forecastSource && !historicalSource && !longitude && !latitude && !elevation &&
         !timezone && !timeZoneId && !timeZoneName && !manualTimezone && !daylightSaving &&
         !anyTemplate && optionsSet == 0 && optionsClear == 0;
}

void LocationPatch::SetOptionBits(DWORD bits, bool on) {
  // Taking the bits out of the opposite mask lets the last call win: 0x04 switched on and then off
  // ends in optionsClear alone.
  if (on) {
    optionsSet |= bits;
    optionsClear &= ~bits;
  } else {
    optionsClear |= bits;
    optionsSet &= ~bits;
  }
}

void LocationPatch::TakePositionAndTimeZone(CWeatherForecast& location) {
  // Nothing is compared here: the six values are put in the patch even when unchanged, and replace
  // what it held for them. One snapshot serves them all, so position and zone match.
  const LocationValues values = LocationValues::Of(location);
  longitude = values.longitude;
  latitude = values.latitude;
  elevation = values.elevation;
  timezone = values.timezone;
  timeZoneId = values.timeZoneId;
  timeZoneName = values.timeZoneName;
}

void LocationPatch::TakeSourcesAndTemplates(CWeatherForecast& location) {
  const LocationValues values = LocationValues::Of(location);
  currentSource = values.currentSource;
  forecastSource = values.forecastSource;
  historicalSource = values.historicalSource;
  for (int i = 0; i < 6; ++i) templates[i] = values.templates[i];
}

void LocationPatch::TakeStations(CWeatherForecast& location) {
  const LocationValues values = LocationValues::Of(location);
  stations = values.stations;
  maxStations = values.maxStations;
}

LocationPatch LocationPatch::Between(const LocationValues& before, const LocationValues& now) {
  LocationPatch patch;
  TakeIfChanged(&patch.name, before.name, now.name);
  TakeIfChanged(&patch.country, before.country, now.country);
  TakeIfChanged(&patch.autoUpdate, before.autoUpdate, now.autoUpdate);
  TakeIfChanged(&patch.stations, before.stations, now.stations);
  TakeIfChanged(&patch.maxStations, before.maxStations, now.maxStations);
  TakeIfChanged(&patch.currentSource, before.currentSource, now.currentSource);
  TakeIfChanged(&patch.forecastSource, before.forecastSource, now.forecastSource);
  TakeIfChanged(&patch.historicalSource, before.historicalSource, now.historicalSource);
  // A position is one value: a latitude typed belongs with its longitude.
  if (before.longitude != now.longitude || before.latitude != now.latitude) {
    patch.longitude = now.longitude;
    patch.latitude = now.latitude;
  }
  TakeIfChanged(&patch.elevation, before.elevation, now.elevation);
  // The zone's offset, id and name come from one look-up.
  if (before.timezone != now.timezone || before.timeZoneId != now.timeZoneId ||
      before.timeZoneName != now.timeZoneName) {
    patch.timezone = now.timezone;
    patch.timeZoneId = now.timeZoneId;
    patch.timeZoneName = now.timeZoneName;
  }
  TakeIfChanged(&patch.manualTimezone, before.manualTimezone, now.manualTimezone);
  TakeIfChanged(&patch.daylightSaving, before.daylightSaving, now.daylightSaving);
  // A template is its file and the code it runs with, taken together.
  for (int file = 0; file < 6; file += 2) {
    // A new code with the same file still takes both, so a stored file changed meanwhile by
    // another program cannot end up with this code.
    if (before.templates[file] == now.templates[file] &&
        before.templates[file + 1] == now.templates[file + 1])
      continue;
    patch.templates[file] = now.templates[file];
    patch.templates[file + 1] = now.templates[file + 1];
  }
  // From 0110 to 0011 the set mask is 0001 and the clear mask 0100. The unchanged bit 0010 is in
  // neither, so its stored state is left to whoever changed it last.
  patch.optionsSet = now.options & ~before.options;
  patch.optionsClear = before.options & ~now.options;
  return patch;
}

bool StoreLocationPatch(LPCWSTR code, const LocationPatch& patch) {
  // Tested before the code, so an empty patch succeeds even with a null code.
  if (patch.IsEmpty()) return true;
  // The code becomes part of a registry path below, so it is checked before the path is built. The
  // "<New>" placeholder stands for no location and gets no key.
  if (!code || !IsSafeLocationCode(code) || wcsstr(code, u"<New>")) return false;
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  return WriteWhileListed(code, u"StoreLocationPatch", [&] {
    CPatchWriter write(key);
    write.Text(u"CityName", patch.name);
    write.Text(u"CityCountry", patch.country);
    if (patch.autoUpdate) write.Text(u"AutoUpdate", std::u16string(*patch.autoUpdate ? u"1" : u"0"));
    write.Stations(patch.stations);
    write.Dword(u"CurrentConditionsSource", patch.currentSource, kDefaultSource);
    write.Dword(u"ForecastSource", patch.forecastSource, kDefaultSource);
    write.Dword(u"HistoricalSource", patch.historicalSource, kDefaultSource);
    write.Dword(u"MaxICAOStations", patch.maxStations, kDefaultStations);
    write.Number(u"Longitude", u"%lf", patch.longitude);
    write.Number(u"Latitude", u"%lf", patch.latitude);
    // The float is widened to a double, while an unset elevation stays unset and is not written.
    write.Number(u"Elevation", u"%f", patch.elevation ? std::optional<double>(*patch.elevation)
                                                       : std::nullopt);
    write.Number(u"Timezone", u"%f", patch.timezone ? std::optional<double>(*patch.timezone)
                                                     : std::nullopt);
    write.Number(u"TimeZoneID", u"%d", patch.timeZoneId);
    write.TextOrNone(u"TimeZoneName", patch.timeZoneName);
    write.Flag(u"ManualTimezone", patch.manualTimezone);
    write.Flag(u"DayLightSaving", patch.daylightSaving);
    for (int i = 0; i < 6; ++i) write.TextOrNone(kTemplateNames[i], patch.templates[i]);
    write.Options(patch.optionsSet, patch.optionsClear);
    if (!write.Ok()) LogMessage(u"StoreLocationPatch - ERROR - %s not stored", code);
    // A false result makes WriteWhileListed drop the values already written in this group.
    return write.Ok();
  });
}
