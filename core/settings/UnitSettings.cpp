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
