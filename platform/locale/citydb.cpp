// The city database object over the device's time-zone table (see citydb.h).
#include "platform/locale/citydb.h"

#include <atomic>
#include <chrono>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/locale/device_zone.h"

namespace nvloc {
namespace {

struct ZoneEntry {
  int index;
  const char16_t* standardName;
  const char* zone;
};

#define NV_ZONE(index, name, zone) {index, name, zone},
// Each NV_ZONE line of the included table becomes one initializer here, so the macro has to exist
// just for the include.
const ZoneEntry kZones[] = {
#include "platform/locale/zone_table.inc"
};
#undef NV_ZONE

const ZoneEntry* FindZone(int index) {
  for (const ZoneEntry& entry : kZones)
    if (entry.index == index) return &entry;
  return nullptr;
}

// "GMT Standard Time" names its daylight time "GMT Daylight Time".
void CopyNames(const char16_t* standardName, TIME_ZONE_INFORMATION* record) {
  std::u16string standard(standardName);
  std::u16string daylight = standard;
  const size_t at = daylight.find(u"Standard");
  // 8 is the length of "Standard". A name without that word serves unchanged as the daylight name
  // too.
  if (at != std::u16string::npos) daylight.replace(at, 8, u"Daylight");
  const auto copy = [](const std::u16string& from, WCHAR* to) {
    // The name fields of TIME_ZONE_INFORMATION hold 32 units, so a longer name is cut to 31 to
    // leave room for the terminator.
    const size_t n = from.size() < 31 ? from.size() : 31;
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
    to[n] = 0;
  };
  copy(standard, record->StandardName);
  copy(daylight, record->DaylightName);
}

int64_t DeviceUtcMs() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  FILETIME file = {};
  SystemTimeToFileTime(&now, &file);
  // At the start of 1970 the ticks are 116444736000000000; divided by 10000 and less the offset
  // they give 0.
  const uint64_t ticks = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  // 100-ns ticks since 1601 to ms since 1970.
  return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

// The count starts at 1 for the creator, and the private destructor leaves Release as the way to
// end an object made with new.
class CityDatabase final : public ICityDatabase {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_ICityDatabase) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<ICityDatabase*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_References; }
  ULONG Release() override {
    // The result is kept in a local because the member is gone after the delete.
    const ULONG left = --m_References;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Initialize(DWORD) override {
    m_Initialized = true;
    return S_OK;
  }
  HRESULT Uninitialize() override {
    m_Initialized = false;
    return S_OK;
  }
  HRESULT GetTimeZoneData(int timeZoneId, TIME_ZONE_INFORMATION* record) override {
    if (!m_Initialized) return E_FAIL;
    const ZoneEntry* entry = FindZone(timeZoneId);
    if (!entry || !record) return E_INVALIDARG;
    if (ZoneInformationAt(entry->zone, DeviceUtcMs(), record) == TIME_ZONE_ID_INVALID)
      return E_FAIL;
    // The names go in after the rules are computed, so the caller gets the table's names in the
    // record.
    CopyNames(entry->standardName, record);
    return S_OK;
  }

 private:
  ~CityDatabase() = default;

  std::atomic<ULONG> m_References{1};
  bool m_Initialized = false;
};

}  // namespace

HRESULT CreateCityDatabase(REFIID riid, void** ppv) {
  auto* database = new CityDatabase;
  // On success QueryInterface adds the caller's reference and the Release below drops the
  // creator's. On failure that Release takes the count from 1 to 0 and frees the object.
  const HRESULT result = database->QueryInterface(riid, ppv);
  database->Release();
  return result;
}

const char* ZoneOfTimeZoneIndex(int timeZoneId) {
  const ZoneEntry* entry = FindZone(timeZoneId);
  return entry ? entry->zone : "";
}

}  // namespace nvloc
