// CLocationAsOpened: a listed location as stored when its editor opened. The editor works on the
// list's own object for minutes, while the updater may complete the place meanwhile (its name,
// country, position, time zone and position templates, after a download). Written whole at the
// editor's Close, the object would undo all of it. So each setting the person left as it was when
// the editor opened takes what is stored at Close, and only what the person changed is written
// over it.
#pragma once

#include <memory>
#include <string>

#include "core/locations/LocationPatch.h"

class CWeatherForecast;

class CLocationAsOpened {
 public:
  // Reads the location's settings as stored under its code now.
  explicit CLocationAsOpened(const CWeatherForecast& location);
  ~CLocationAsOpened();
  CLocationAsOpened(const CLocationAsOpened&) = delete;
  CLocationAsOpened& operator=(const CLocationAsOpened&) = delete;

  // Reads what is stored now under the code the location had when the editor opened; called at
  // Close before anything is written (a changed code deletes that key).
  void ReadStoredNow();
  // Each setting of `edited` that equals the one read when the editor opened takes the one
  // ReadStoredNow read; the others are the person's and stay. Nothing before ReadStoredNow.
  void KeepStoredChanges(CWeatherForecast* edited);
  // The settings the person changed: those of `edited` that differ from the ones read when the
  // editor opened (maps aside: the editor stores them itself).
  [[nodiscard]] LocationPatch ChangesIn(CWeatherForecast& edited) const;

 private:
  std::u16string m_Code;
  std::unique_ptr<CWeatherForecast> m_Opened;
  std::unique_ptr<CWeatherForecast> m_Stored;
};
