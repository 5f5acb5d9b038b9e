/*
 * Asks the device's city database through COM for its time zones and makes a line of text from
 * each usable record. Ids without a record or a daylight name are left out, so an item must be
 * known by its id, not by its place in the list.
 */
#include "settings/locations/TimeZoneList.h"

#include <cstdlib>

#include "platform/draw/imaging.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/citydb.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kMaxTimeZoneIndex = 400;

}  // namespace

std::u16string FormatTimeZoneItem(const TIME_ZONE_INFORMATION& record) {
  std::u16string name(record.StandardName);
  const size_t word = name.find(u"Standard");
  // Nine characters are "Standard" and the one after it: "Pacific Standard Time" becomes "Pacific
  // Time".
  if (word != std::u16string::npos) name.erase(word, std::min<size_t>(9, name.size() - word));
  // The sign is printed apart, so the parts come from the absolute value: a bias of -330 gives
  // "+05:30".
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
    // The object must be released before CoUninitialize, which may unload its server.
    database->Release();
  }
  CoUninitialize();
  return items;
}
