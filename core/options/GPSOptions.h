// CGPSOptions: the GPS receiver settings and the last position obtained from it (written by the
// updater after a fix). Loaded by every program with a display.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CSettingsFile;

// GPSOptions bits.
#define GPS_OPTION_IN_USE 0x2
#define GPS_OPTION_AUTOMATIC_LOCATION 0x100

class CGPSOptions {
 public:
  // Port "COM3", position 0/0, no elevation (-1000), no time stamp.
  CGPSOptions();

  // Reads GPSOptions, GPSLongitude, GPSLatitude, GPSElevation, GPSTimeStamp and GPSCommsPort
  // from the product key (source as for every option record). A coordinate text that does not
  // read as a number keeps the earlier value. The time stamp is read only from the registry
  // itself (no source); the port always comes from the registry.
  void Load(CSettingsFile* source);

  // Stores the position, elevation, port and fix time (after a fix) as one change, over what
  // is stored now; the options word is left as stored. False when they were not stored.
  [[nodiscard]] bool Save() const;

  // Sets or clears the bits of GPSOptions here and in the word stored now (never writing this
  // program's copy of the other bits), at once. False when it was not stored.
  bool StoreOptionBits(DWORD bits, bool on);
  // Turns the bit over from what this program shows, as a menu's tick does.
  bool ToggleOptionBit(DWORD bit) { return StoreOptionBits(bit, (m_GPSOptions & bit) == 0); }
  // A null text empties the port (here only; StorePort stores it).
  void SetCommsPort(LPCWSTR text);
  // Stores the port as held now, at once.
  bool StorePort() const;

  DWORD m_GPSOptions;
  SharedString m_GPSCommsPort;
  // Degrees; longitude West-positive like all stored longitudes.
  double m_GPSLongitude;
  double m_GPSLatitude;
  // Metres; -1000 when no elevation is known.
  double m_GPSElevation;
  // Time of the fix.
  SYSTEMTIME m_GPSTimeStamp;

  // The whole record into a settings file (an export).
  void Export(CSettingsFile& file) const { Save(&file); }

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h).
  friend void SaveAllOptions(CSettingsFile* file);
  // GPSOptions, the three coordinates as "%lf" text and the port, to the settings file or
  // without one the registry; the fix time only into the registry.
  void Save(CSettingsFile* file) const;
};

// The program's GPS options.
CGPSOptions& GPSOptions();
