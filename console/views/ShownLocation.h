// CShownLocation: how a view (or anything else that outlives one paint) holds the location it
// shows. The data worker frees every location object when it loads the list again (another
// program added, removed or moved a location), so a view keeps the location's code, never the
// object, and finds the object again by that code under the list's lock each time it reads it;
// a location that has left the list is found as none. There is deliberately no way to get the
// object out of a handle without holding the list's lock.
#pragma once

#include <string>

class CWeatherForecast;

class CShownLocation {
 public:
  CShownLocation() = default;

  // Holds the code of the location given (none for null), which the caller keeps alive.
  CShownLocation& operator=(const CWeatherForecast* location);
  // Whether the handle names this location (by code; none names null).
  [[nodiscard]] bool operator==(const CWeatherForecast* location) const;

  // The object as the list holds it now; null when none is shown or it has left the list. Only
  // while the calling thread holds the list's lock (checked): the object is good just as long.
  [[nodiscard]] CWeatherForecast* Find() const;
  // Find() for a member: the location must be there (checked).
  CWeatherForecast* operator->() const;
  // Whether the location is in the list now. List lock held.
  explicit operator bool() const { return Find() != nullptr; }

  // Its index (m_Index, its place in the list) now, -1 when none is held or it has gone. Takes
  // the list's lock itself, so that the data worker and the window thread may ask it any time.
  [[nodiscard]] int IndexNow() const;

 private:
  [[nodiscard]] bool HasCode(const CWeatherForecast* location) const;

  std::u16string m_code;
  // Where it was found last: looked at first. Read and written under the list's lock only.
  mutable int m_hint = -1;
};
