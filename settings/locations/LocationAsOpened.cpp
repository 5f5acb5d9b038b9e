#include "settings/locations/LocationAsOpened.h"

#include <string>

#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/text/SharedString.h"
#include "platform/text/wtext.h"

namespace {

using Location = CWeatherForecast;

std::u16string Text(const SharedString& text) { return text.IsEmpty() ? u"" : text.GetText(); }

// The stations as they are stored: their texts in order, the chosen one and the most used.
std::u16string Stations(const Location& location) {
  std::u16string all;
  SharedString text;
  for (int i = 0; i < location.m_StationCount; ++i) {
    location.m_Stations[i].Format(text);
    all += Text(text) + u"\n";
  }
  return all + nvtext::FromUtf8(std::to_string(location.m_ActiveStation) + "/" +
                                std::to_string(location.m_MaxICAOStations));
}

void TakeStations(Location* to, Location& from) {
  to->ClearICAOStations(false);
  for (int i = 0; i < from.m_StationCount; ++i) (void)to->AddICAOStation(from.m_Stations[i], false);
  to->m_ActiveStation = from.m_ActiveStation;
  to->m_MaxICAOStations = from.m_MaxICAOStations;
}

// The maps by their addresses and checks: what the person changes on the editor's maps tab in
// memory. What the map page changes is stored at once, and so comes with the stored maps.
std::u16string Maps(const Location& location) {
  std::u16string all;
  for (int i = 0; i < location.GetMapCount(); ++i) {
    const CMapImage* map = location.GetMap(i);
    all += Text(map->m_URL) + (map->m_Enable ? u"+\n" : u"-\n");
  }
  return all;
}

void TakeMaps(Location* to, Location& from) {
  to->ClearMaps();
  while (from.GetMapCount() > 0) (void)to->AddMap(from.RemoveMap(0));
}

// One setting of a location: whether two locations hold the same, and taking it over.
struct CSetting {
  bool (*same)(const Location&, const Location&);
  void (*take)(Location* to, Location& from);
};

template <SharedString Location::*kMember>
CSetting TextSetting() {
  return {[](const Location& a, const Location& b) { return Text(a.*kMember) == Text(b.*kMember); },
          [](Location* to, Location& from) { to->*kMember = from.*kMember; }};
}

template <auto kMember>
CSetting ValueSetting() {
  return {[](const Location& a, const Location& b) { return a.*kMember == b.*kMember; },
          [](Location* to, Location& from) { to->*kMember = from.*kMember; }};
}

// A custom template is its file and the code it is run with, taken together.
template <int kFile>
CSetting TemplateSetting() {
  return {[](const Location& a, const Location& b) {
            return Text(a.m_CustomTemplates[kFile]) == Text(b.m_CustomTemplates[kFile]) &&
                   Text(a.m_CustomTemplates[kFile + 1]) == Text(b.m_CustomTemplates[kFile + 1]);
          },
          [](Location* to, Location& from) {
            to->m_CustomTemplates[kFile] = from.m_CustomTemplates[kFile];
            to->m_CustomTemplates[kFile + 1] = from.m_CustomTemplates[kFile + 1];
          }};
}

const CSetting kSettings[] = {
    TextSetting<&Location::m_CityName>(),
    TextSetting<&Location::m_CityCountry>(),
    // The position is one setting: a typed latitude belongs with its longitude.
    {[](const Location& a, const Location& b) {
       return a.m_Latitude == b.m_Latitude && a.m_Longitude == b.m_Longitude;
     },
     [](Location* to, Location& from) {
       to->m_Latitude = from.m_Latitude;
       to->m_Longitude = from.m_Longitude;
     }},
    ValueSetting<&Location::m_Elevation>(),
    // The zone's offset, id and name come from one look-up.
    {[](const Location& a, const Location& b) {
       return a.m_Timezone == b.m_Timezone && a.m_TimeZoneID == b.m_TimeZoneID &&
              Text(a.m_TimeZoneName) == Text(b.m_TimeZoneName);
     },
     [](Location* to, Location& from) {
       to->m_Timezone = from.m_Timezone;
       to->m_TimeZoneID = from.m_TimeZoneID;
       to->m_TimeZoneName = from.m_TimeZoneName;
     }},
    ValueSetting<&Location::m_DayLightSaving>(),
    ValueSetting<&Location::m_ManualTimezone>(),
    ValueSetting<&Location::m_CurrentConditionsSource>(),
    ValueSetting<&Location::m_ForecastSource>(),
    ValueSetting<&Location::m_HistoricalSource>(),
    TemplateSetting<0>(),
    TemplateSetting<2>(),
    TemplateSetting<4>(),
    {[](const Location& a, const Location& b) { return Stations(a) == Stations(b); }, TakeStations},
    {[](const Location& a, const Location& b) { return Maps(a) == Maps(b); }, TakeMaps},
};

std::unique_ptr<Location> ReadStored(const std::u16string& code) {
  auto location = std::make_unique<Location>();
  location->SetCityCode(code.c_str());
  // Without a list number the code names the key; a location outside the list adds no maps.
  (void)location->Load(nullptr, false);
  return location;
}

}  // namespace

CLocationAsOpened::CLocationAsOpened(const CWeatherForecast& location)
    : m_Code(Text(location.m_CityCode)), m_Opened(ReadStored(m_Code)) {}

CLocationAsOpened::~CLocationAsOpened() = default;

LocationPatch CLocationAsOpened::ChangesIn(CWeatherForecast& edited) const {
  return LocationPatch::Between(LocationValues::Of(*m_Opened), LocationValues::Of(edited));
}

void CLocationAsOpened::ReadStoredNow() { m_Stored = ReadStored(m_Code); }

void CLocationAsOpened::KeepStoredChanges(CWeatherForecast* edited) {
  if (!edited || !m_Stored) return;
  const CAutoLock lock = edited->Lock();
  int taken = 0;
  for (const CSetting& setting : kSettings) {
    if (!setting.same(*edited, *m_Opened) || setting.same(*edited, *m_Stored)) continue;
    setting.take(edited, *m_Stored);
    ++taken;
  }
  // Each option bit alike: the alert bits the person set, the template-maps bit the updater set.
  const DWORD changed = edited->m_Options ^ m_Opened->m_Options;
  edited->m_Options = (edited->m_Options & changed) | (m_Stored->m_Options & ~changed);
  if (taken > 0)
    LogMessage(u"CLocationAsOpened - %d settings of %s stored meanwhile kept", taken,
               m_Code.c_str());
}
