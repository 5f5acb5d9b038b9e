// The device's city database object: for a time-zone index of the handheld's published table,
// the zone's bias, names and yearly standard and daylight rules. Made through CoCreateInstance
// with CLSID_CityDatabase; the rules are computed with ICU from the IANA zone each index stands
// for, for the current year of the device clock.
#pragma once

#include "platform/base/com.h"
#include "platform/base/types.h"
#include "platform/locale/locale.h"

inline constexpr CLSID CLSID_CityDatabase = {
    0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_ICityDatabase = {
    0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};

struct ICityDatabase : IUnknown {
  // Must come before the other calls; the argument is 0.
  virtual HRESULT Initialize(DWORD reserved) = 0;
  virtual HRESULT Uninitialize() = 0;
  // The record of a time-zone index; E_INVALIDARG for an index the table does not have, and
  // E_FAIL before Initialize.
  virtual HRESULT GetTimeZoneData(int timeZoneId, TIME_ZONE_INFORMATION* record) = 0;

 protected:
  ~ICityDatabase() = default;
};

namespace nvloc {

// Makes the object for CoCreateInstance.
HRESULT CreateCityDatabase(REFIID riid, void** ppv);
// The IANA zone that a time-zone index stands for; empty for an index the table lacks.
const char* ZoneOfTimeZoneIndex(int timeZoneId);

}  // namespace nvloc
