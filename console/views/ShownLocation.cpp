// A view's location by code, found again in the list under its lock (see the header).
#include "console/views/ShownLocation.h"

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Verify.h"

CShownLocation& CShownLocation::operator=(const CWeatherForecast* location) {
  const LPCWSTR code = location ? location->m_CityCode.GetText() : nullptr;
  // An empty code stands for no location, so a location whose code text is null is held as none.
  m_code = code ? code : u"";
  m_hint = location ? location->m_Index : -1;
  return *this;
}

bool CShownLocation::HasCode(const CWeatherForecast* location) const {
  const LPCWSTR code = location ? location->m_CityCode.GetText() : nullptr;
  // A location whose code text is null matches nothing, not even a handle that holds an empty
  // code.
  return code && m_code == code;
}

bool CShownLocation::operator==(const CWeatherForecast* location) const {
  return location ? HasCode(location) : m_code.empty();
}

CWeatherForecast* CShownLocation::Find() const {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  if (m_code.empty()) return nullptr;
  // The remembered place is only a guess, since the list may have been loaded in another order, so
  // the code is compared before the object is returned. If the location was at 2 and is now at 4,
  // the scan below finds it and stores 4.
  if (CWeatherForecast* hinted = m_hint >= 0 ? GetLocation(m_hint) : nullptr; HasCode(hinted)) {
    return hinted;
  }
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (HasCode(location)) {
      m_hint = i;
      return location;
    }
  }
  return nullptr;
}

CWeatherForecast* CShownLocation::operator->() const {
  CWeatherForecast* location = Find();
  NV_VERIFY(location != nullptr);
  return location;
}

int CShownLocation::IndexNow() const {
  CLocationListLock lock;
  const CWeatherForecast* location = Find();
  return location ? location->m_Index : -1;
}
