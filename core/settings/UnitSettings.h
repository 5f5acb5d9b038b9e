// CUnitSettings: the units in which the programs show quantities, and how dates are shown.
// Loaded by every program with a display at start and after "Nimbova Options Changed".
#pragma once

#include "platform/base/types.h"

class CSettingsFile;

class CUnitSettings {
 public:
  // Celsius, millibar, miles, mph; elevations in feet; no wind vector; locale dates.
  CUnitSettings();

  // Reads TemperatureUnits, PressureUnits, DistanceUnits, ElevationUnits, SpeedUnits,
  // WindVector and DateFormat from the product key (from the settings file in the settings
  // program). Missing values take the defaults. Returns true.
  bool Load(CSettingsFile* source);
  // The settings program's setters: each stores its one value at once (and so tells every
  // program).
  void SetTemperatureUnits(int units);
  void SetPressureUnits(int units);
  void SetDistanceUnits(int units);
  void SetElevationUnits(int units);
  void SetSpeedUnits(int units);
  void SetWindVector(bool on);
  void SetDateFormat(bool on);

  // Unit numbers of the quantity classes; elevations use the distance numbering.
  int m_TemperatureUnits;
  int m_PressureUnits;
  int m_DistanceUnits;
  int m_SpeedUnits;
  int m_ElevationUnits;
  bool m_WindVector;
  // Date texts use the configured language id instead of the user's locale.
  bool m_DateFormat;

  // The whole record into a settings file (an export): a file is the program's own, so no
  // value stored by another program is undone by it.
  void Export(CSettingsFile& file) const { Save(&file); }

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h).
  friend void SaveAllOptions(CSettingsFile* file);
  // Writes all seven values to the settings file, or without one to the registry.
  void Save(CSettingsFile* file) const;
};

// The program's unit settings.
CUnitSettings& UnitSettings();
