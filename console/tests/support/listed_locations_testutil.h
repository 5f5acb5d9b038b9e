// Locations a test owns, put into the program's location list for the test's span, as the data
// worker would have loaded them: a view finds the location it shows by its code in the list (it
// never keeps the object), so a location handed to a view must be listed. A location without a
// code gets one ("XXL0", "XXL1", ...); each keeps the index the test gave it. The list as it
// was comes back at the end (helpers may nest, and end in the reverse order they began: one that
// ended while a later one stood would give that one's list a location its test may have freed).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "platform/base/verify.h"

namespace consoletest {

class ListedLocations {
 public:
  ListedLocations(std::initializer_list<CWeatherForecast*> locations)
      : ListedLocations(std::vector<CWeatherForecast*>(locations)) {}
  explicit ListedLocations(const std::vector<CWeatherForecast*>& locations) : depth_(++s_live) {
    CLocationListLock lock;
    CWeatherForecast** before = GetLocationArray();
    for (int i = 0; before && i < GetLocationCount(); ++i) before_.push_back(before[i]);
    auto* array = new CWeatherForecast*[locations.size() > 0 ? locations.size() : 1];
    int count = 0;
    for (CWeatherForecast* location : locations) {
      if (location->m_CityCode.IsEmpty()) {
        const std::u16string code = u"XXL" + std::u16string(1, (char16_t)(u'0' + count));
        location->SetCityCode(code.c_str());
      }
      array[count++] = location;
    }
    ReplaceLocationArray(array, count);
  }
  ~ListedLocations() {
    NV_VERIFY(depth_ == s_live);
    --s_live;
    CLocationListLock lock;
    if (before_.empty()) {
      ReplaceLocationArray(nullptr, 0);
      return;
    }
    auto* array = new CWeatherForecast*[before_.size()];
    for (size_t i = 0; i < before_.size(); ++i) array[i] = before_[i];
    ReplaceLocationArray(array, (int)before_.size());
  }
  ListedLocations(const ListedLocations&) = delete;
  ListedLocations& operator=(const ListedLocations&) = delete;

 private:
  std::vector<CWeatherForecast*> before_;
  int depth_;
  inline static int s_live = 0;
};

}  // namespace consoletest
