// A view's map by its location's code and its address, found again under the list's lock (see
// the header).
#include "console/views/ShownMap.h"

#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Verify.h"

namespace {

std::u16string AddressOf(const CMapImage& map) { return map.m_URL.IsEmpty() ? u"" : map.m_URL.GetText(); }

// The map with the address, the one numbered `hint` first (two maps may share an address).
int FindByAddress(const CWeatherForecast& location, const std::u16string& url, int hint) {
  const CMapImage* hinted = location.GetMap(hint);
  if (hinted && AddressOf(*hinted) == url) return hint;
  // A map without an address is known by its number alone.
  if (url.empty()) return -1;
  for (int i = 0; i < location.GetMapCount(); ++i) {
    const CMapImage* map = location.GetMap(i);
    if (map && AddressOf(*map) == url) return i;
  }
  return -1;
}

}  // namespace

void CShownMap::Bind(const CWeatherForecast* location, int number) {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  const CMapImage* map = location ? location->GetMap(number) : nullptr;
  if (!map) {
    Clear();
    return;
  }
  m_location = location;
  m_url = AddressOf(*map);
  m_number = number;
}

void CShownMap::Clear() {
  m_location = nullptr;
  m_url.clear();
  m_number = -1;
}

bool CShownMap::With(const std::function<void(CMapImage&, CWeatherForecast&)>& use) const {
  CLocationListLock lock;
  CWeatherForecast* location = m_number >= 0 ? m_location.Find() : nullptr;
  if (!location) return false;
  const int number = FindByAddress(*location, m_url, m_number);
  CMapImage* map = location->GetMap(number);
  if (!map) return false;
  m_number = number;
  use(*map, *location);
  return true;
}

bool CShownMap::With(const std::function<void(CMapImage&)>& use) const {
  return With([&](CMapImage& map, CWeatherForecast&) { use(map); });
}

int CShownMap::NumberNow() const {
  int number = -1;
  (void)With([&](CMapImage&, CWeatherForecast&) { number = m_number; });
  return number;
}
