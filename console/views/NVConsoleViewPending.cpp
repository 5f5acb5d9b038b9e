// The empty page of a view that is not built yet, named after its type.
#include "console/views/NVConsoleViewPending.h"

#include "core/locations/WeatherForecast.h"

namespace {

// Stands in for a view with a white page whose heading comes from the view type and, where the
// page depends on a location, from the city name. GenerateCache copies that name, and GetHeading
// reads it later.
LPCWSTR ViewName(int viewType) {
  switch (viewType) {
    case NV_VIEW_METAR: return u"METAR";
    case NV_VIEW_FORECAST: return u"Forecast";
    case NV_VIEW_MAPS: return u"Maps";
    case NV_VIEW_FORECASTS: return u"Forecasts";
    case NV_VIEW_MAP_OVERVIEW: return u"Map overview";
    case NV_VIEW_EARTHQUAKES: return u"Earthquakes";
    default: return u"Custom";
  }
}

}  // namespace

CNVConsoleViewPending::CNVConsoleViewPending(int viewType) : m_nViewType(viewType) {}

bool CNVConsoleViewPending::GetHeading(int, CNVConsoleHeading& heading) {
  CAutoLock lock(&m_csCache);
  // Until GenerateCache has stored a name, the type's name fills the title, so the heading is not
  // blank.
  heading.title = IsLocationIndependent() || m_LocationName.IsEmpty() ? SharedString(ViewName(m_nViewType))
                                                                       : m_LocationName;
  heading.subtitle.Set(IsLocationIndependent() ? u"" : ViewName(m_nViewType));
  return true;
}

bool CNVConsoleViewPending::GetTitle(SharedString& title) {
  // Stays the type's name even when the heading shows a city.
  title.Set(ViewName(m_nViewType));
  return true;
}

bool CNVConsoleViewPending::GetIconIndex(int&) { return false; }

void CNVConsoleViewPending::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int) {
  FillRect(dc, &view, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

void CNVConsoleViewPending::GenerateCache(HINSTANCE, HWND, HDC, const RECT& view, int*, bool,
                                          CWeatherForecast** locations, int count,
                                          CTouchTargetList*) {
  // Called under the shared data lock: the name is copied, the location is not kept.
  CAutoLock lock(&m_csCache);
  // Only the first location matters; without one, the name copied earlier stays.
  if (!IsLocationIndependent() && count > 0 && locations && locations[0]) {
    m_LocationName.Set(locations[0]->m_CityName.GetText());
  }
  StoreCacheSize(this, view);
  // Cleared last, once the name and the size are stored.
  m_bDirty = false;
}

bool CNVConsoleViewPending::IsAvailable(CWeatherForecast*) { return true; }

// These three types keep their own name as the title, and through HandleFlick a slanting stroke
// changes no location on them.
bool CNVConsoleViewPending::IsLocationIndependent() {
  return m_nViewType == NV_VIEW_FORECASTS || m_nViewType == NV_VIEW_MAP_OVERVIEW ||
         m_nViewType == NV_VIEW_EARTHQUAKES;
}
