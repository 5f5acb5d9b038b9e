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

  // Writes the position, elevation, port and fix time to the product key (after a fix). False
  // when a value could not be written.
  [[nodiscard]] bool Save() const;
  // The settings program's save: GPSOptions, the three coordinates as "%lf" text and the port,
  // to the settings file or without one the registry; the fix time only into the registry.
  void Save(CSettingsFile* file) const;

  // A null text empties the port.
  void SetCommsPort(LPCWSTR text);

  DWORD m_GPSOptions;
  SharedString m_GPSCommsPort;
  // Degrees; longitude West-positive like all stored longitudes.
  double m_GPSLongitude;
  double m_GPSLatitude;
  // Metres; -1000 when no elevation is known.
  double m_GPSElevation;
  // Time of the fix.
  SYSTEMTIME m_GPSTimeStamp;
};

// The program's GPS options.
CGPSOptions& GPSOptions();
