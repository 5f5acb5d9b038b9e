#include "core/settings/UnitSettings.h"

#include "core/registry/Registry.h"
#include "core/settings/DistanceUnits.h"

CUnitSettings g_UnitSettings;

namespace {

int ReadInt(CSettingsFile* source, LPCWSTR name, int defaultValue) {
  return RegReadUserInt(source, NV_REGISTRY_KEY, name, defaultValue);
}

bool ReadFlag(CSettingsFile* source, LPCWSTR name) {
  DWORD value = 0;
  if (!RegReadUserDword(source, NV_REGISTRY_KEY, name, &value)) return false;
  return value > 0;
}

}  // namespace

CUnitSettings::CUnitSettings()
    : m_TemperatureUnits(0),
      m_PressureUnits(0),
      m_DistanceUnits(0),
      m_SpeedUnits(0),
      m_ElevationUnits(DISTANCE_FEET),
      m_WindVector(false),
      m_DateFormat(false) {}

bool CUnitSettings::Load(CSettingsFile* source) {
  m_TemperatureUnits = ReadInt(source, u"TemperatureUnits", 0);
  m_PressureUnits = ReadInt(source, u"PressureUnits", 0);
  m_DistanceUnits = ReadInt(source, u"DistanceUnits", 0);
  m_ElevationUnits = ReadInt(source, u"ElevationUnits", DISTANCE_FEET);
  m_SpeedUnits = ReadInt(source, u"SpeedUnits", 0);
  m_WindVector = ReadFlag(source, u"WindVector");
  m_DateFormat = ReadFlag(source, u"DateFormat");
  return true;
}

namespace {

void WriteUnit(CSettingsFile* file, LPCWSTR name, int value) {
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, name, (DWORD)value);
}

}  // namespace

void CUnitSettings::Save(CSettingsFile* file) const {
  WriteUnit(file, u"TemperatureUnits", m_TemperatureUnits);
  WriteUnit(file, u"PressureUnits", m_PressureUnits);
  WriteUnit(file, u"DistanceUnits", m_DistanceUnits);
  WriteUnit(file, u"ElevationUnits", m_ElevationUnits);
  WriteUnit(file, u"SpeedUnits", m_SpeedUnits);
  WriteUnit(file, u"WindVector", m_WindVector ? 1 : 0);
  WriteUnit(file, u"DateFormat", m_DateFormat ? 1 : 0);
}

void CUnitSettings::SetTemperatureUnits(int units) {
  m_TemperatureUnits = units;
  WriteUnit(nullptr, u"TemperatureUnits", units);
}

void CUnitSettings::SetPressureUnits(int units) {
  m_PressureUnits = units;
  WriteUnit(nullptr, u"PressureUnits", units);
}

void CUnitSettings::SetDistanceUnits(int units) {
  m_DistanceUnits = units;
  WriteUnit(nullptr, u"DistanceUnits", units);
}

void CUnitSettings::SetElevationUnits(int units) {
  m_ElevationUnits = units;
  WriteUnit(nullptr, u"ElevationUnits", units);
}

void CUnitSettings::SetSpeedUnits(int units) {
  m_SpeedUnits = units;
  WriteUnit(nullptr, u"SpeedUnits", units);
}

void CUnitSettings::SetWindVector(bool on) {
  m_WindVector = on;
  WriteUnit(nullptr, u"WindVector", on ? 1 : 0);
}

void CUnitSettings::SetDateFormat(bool on) {
  m_DateFormat = on;
  WriteUnit(nullptr, u"DateFormat", on ? 1 : 0);
}
