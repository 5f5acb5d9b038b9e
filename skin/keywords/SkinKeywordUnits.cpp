// Reads the unit choice once per evaluation, so every keyword of a text agrees on it.
#include "skin/keywords/SkinKeywordUnits.h"

#include "core/settings/UnitSettings.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinObject.h"

SkinKeywordUnits GetSkinKeywordUnits(const CSkinObject* object) {
  SkinKeywordUnits units;
  // A null object and an object without an owner both leave layout null, so the one test below
  // sends both to the program's settings.
  const CSkinLayout* layout = object != nullptr ? object->Owner() : nullptr;
  if (layout == nullptr) {
    units.temperature = UnitSettings().m_TemperatureUnits;
    units.pressure = UnitSettings().m_PressureUnits;
    units.speed = UnitSettings().m_SpeedUnits;
    units.distance = UnitSettings().m_DistanceUnits;
    units.elevation = UnitSettings().m_ElevationUnits;
    return units;
  }
  // The units come wholly from the layout or wholly from the settings; a unit added to one branch
  // only would stay 0 in the other.
  units.temperature = layout->GetTemperatureUnits();
  units.pressure = layout->GetPressureUnits();
  units.speed = layout->GetSpeedUnits();
  units.distance = layout->GetDistanceUnits();
  units.elevation = layout->GetElevationUnits();
  return units;
}
