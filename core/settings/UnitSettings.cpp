/*
 * Loads and stores the unit and date choices through one table that ties each member to its
 * registry value and default. A setter changes its member and stores that value alone, while Save
 * writes the whole record. The setters drop the result of the store, so their callers are not told
 * when it fails.
 */
#include "core/settings/UnitSettings.h"

#include "core/base/StoredValues.h"
#include "core/settings/OptionsPatch.h"
#include "core/registry/Registry.h"
#include "core/settings/DistanceUnits.h"

CUnitSettings& UnitSettings() {
  static CUnitSettings instance;
  return instance;
}

namespace {

using Table = CStoredTable<CUnitSettings>;
using U = CUnitSettings;

// The record's values. Unit numbers are kept as stored: every formatter falls back to its first
// unit for a number it does not know.
const Table& Values() {
  // Built on first use and then shared by every load, save and setter.
  static const Table table({
      Table::Int(NV_REGISTRY_KEY, u"TemperatureUnits", &U::m_TemperatureUnits, 0),
      Table::Int(NV_REGISTRY_KEY, u"PressureUnits", &U::m_PressureUnits, 0),
      Table::Int(NV_REGISTRY_KEY, u"DistanceUnits", &U::m_DistanceUnits, 0),
      Table::Int(NV_REGISTRY_KEY, u"ElevationUnits", &U::m_ElevationUnits, DISTANCE_FEET),
      Table::Int(NV_REGISTRY_KEY, u"SpeedUnits", &U::m_SpeedUnits, 0),
      Table::Flag(NV_REGISTRY_KEY, u"WindVector", &U::m_WindVector, false),
      Table::Flag(NV_REGISTRY_KEY, u"DateFormat", &U::m_DateFormat, false),
  });
  return table;
}

}  // namespace

// Unlike those of the base options, these start values match the table's defaults, so a record
// read before Load already gives usable units. Change both together.
CUnitSettings::CUnitSettings()
    : m_TemperatureUnits(0),
      m_PressureUnits(0),
      m_DistanceUnits(0),
      m_SpeedUnits(0),
      m_ElevationUnits(DISTANCE_FEET),
      m_WindVector(false),
      m_DateFormat(false) {}

bool CUnitSettings::Load(CSettingsFile* source) {
  Values().Load(this, source);
  return true;
}

// Leaves the registry unflushed, unlike CBaseOptions::Save.
void CUnitSettings::Save(CSettingsFile* file) const { Values().Save(*this, file); }

void CUnitSettings::SetTemperatureUnits(int units) {
  (void)StoreOptionValue(Values(), this, &U::m_TemperatureUnits, units);
}

void CUnitSettings::SetPressureUnits(int units) {
  (void)StoreOptionValue(Values(), this, &U::m_PressureUnits, units);
}

void CUnitSettings::SetDistanceUnits(int units) {
  (void)StoreOptionValue(Values(), this, &U::m_DistanceUnits, units);
}

// A stored 0 means miles here, not the default: a missing value gives DISTANCE_FEET, which is 4.
void CUnitSettings::SetElevationUnits(int units) {
  (void)StoreOptionValue(Values(), this, &U::m_ElevationUnits, units);
}

void CUnitSettings::SetSpeedUnits(int units) { (void)StoreOptionValue(Values(), this, &U::m_SpeedUnits, units); }

void CUnitSettings::SetWindVector(bool on) { (void)StoreOptionValue(Values(), this, &U::m_WindVector, on); }

void CUnitSettings::SetDateFormat(bool on) { (void)StoreOptionValue(Values(), this, &U::m_DateFormat, on); }
