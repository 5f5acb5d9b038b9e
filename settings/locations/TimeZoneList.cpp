#include "settings/locations/TimeZoneList.h"

#include <cstdlib>

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "platform/draw/imaging.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/citydb.h"
#include "platform/text/wtext.h"
#include "updater/engine/locations/TimeZoneLookup.h"

namespace {

constexpr int kMaxTimeZoneIndex = 400;

}  // namespace

std::u16string FormatTimeZoneItem(const TIME_ZONE_INFORMATION& record) {
  std::u16string name(record.StandardName);
  const size_t word = name.find(u"Standard");
  if (word != std::u16string::npos) name.erase(word, std::min<size_t>(9, name.size() - word));
  const int bias = std::abs((int)record.Bias);
  WCHAR text[128];
  swprintf(text, 128, u"(GMT%s%02d:%02d) %s", record.Bias > 0 ? u"-" : u"+", bias / 60, bias % 60,
           name.c_str());
  return text;
}

std::vector<CTimeZoneItem> ListDeviceTimeZones() {
  std::vector<CTimeZoneItem> items;
  if (FAILED(CoInitializeEx(nullptr, 0))) return items;
  ICityDatabase* database = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_CityDatabase, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ICityDatabase, reinterpret_cast<void**>(&database))) &&
      database) {
    if (SUCCEEDED(database->Initialize(0))) {
      for (int id = 0; id < kMaxTimeZoneIndex; ++id) {
        TIME_ZONE_INFORMATION record = {};
        if (FAILED(database->GetTimeZoneData(id, &record)) || record.DaylightName[0] == 0) continue;
        items.push_back(CTimeZoneItem{id, FormatTimeZoneItem(record)});
      }
      database->Uninitialize();
    }
    database->Release();
  }
  CoUninitialize();
  return items;
}

bool RefreshLocationTimeZone(CWeatherForecast* location, bool* changed, bool* daylightNow) {
  NV_VERIFY(location != nullptr && daylightNow != nullptr);
  TIME_ZONE_INFORMATION record = {};
  if (location->m_TimeZoneID < 0 || !ReadTimeZoneRules(location->m_TimeZoneID, &record))
    return false;
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  *daylightNow = IsDaylightSavingNow(record, now);
  bool save = false;
  {
    CAutoLock lock(&location->m_Lock);
    const bool inDaylight = location->m_ManualTimezone ? location->m_DayLightSaving : *daylightNow;
    float offset = -(float)record.Bias / 60.0f;
    if (inDaylight) offset -= (float)record.DaylightBias / 60.0f;
    if (offset != location->m_Timezone || location->m_TimeZoneName.IsEmpty()) {
      if (changed) *changed = true;
      LogMessage(inDaylight ? u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset with DLS %f (was %f)"
                            : u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset %f (was %f)",
                 location->m_TimeZoneID, record.StandardName, (double)offset,
                 (double)location->m_Timezone);
      location->m_TimeZoneName.Set(inDaylight ? record.DaylightName : record.StandardName);
      location->m_Timezone = offset;
      save = true;
    }
  }
  if (save) (void)location->SaveTimezoneAndPosition();
  location->SaveTimezoneTimeStamp(false);
  return true;
}
