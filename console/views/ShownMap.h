// CShownMap: how a view holds the map image it shows across paints, keys and timer ticks. The
// data worker frees every location, and with it every map, when it loads the list again; the
// updater or the settings program may also delete a map so that the next one takes its number.
// So a view keeps the map's location code and its address (and the number it had, looked at
// first), and reaches the map only through With, which finds it again under the list's lock and
// hands it to a callback for that one hold. There is deliberately no way to get a pointer to the
// map out of a handle: nothing can keep it past the lock.
#pragma once

#include <functional>
#include <string>

#include "console/views/ShownLocation.h"

class CMapImage;
class CWeatherForecast;

class CShownMap {
 public:
  CShownMap() = default;

  // Holds map `number` of the location (none when either is missing). The caller holds the list's
  // lock and keeps the location alive for the call.
  void Bind(const CWeatherForecast* location, int number);
  void Clear();

  // Runs use on the map as the list holds it now, under the list's lock, with its location; false
  // (use not run) when none is held, or the location or a stored map with the address has gone.
  bool With(const std::function<void(CMapImage& map, CWeatherForecast& location)>& use) const;
  bool With(const std::function<void(CMapImage& map)>& use) const;

  // The map's number in its location now, -1 when it has gone. Takes the list's lock itself.
  [[nodiscard]] int NumberNow() const;

 private:
  CShownLocation m_location;
  std::u16string m_url;
  // Where the map was found last: looked at first. Read and written under the list's lock only.
  mutable int m_number = -1;
};
