// The units a skin shows its quantities in come from the root of the object's layout tree
// (";TEMP-UNITS" and the other unit directives); an object outside any layout shows them in the
// program's unit settings, which a root layout starts with anyway.
#pragma once

class CSkinObject;

struct SkinKeywordUnits {
  int temperature = 0;
  int pressure = 0;
  int speed = 0;
  int distance = 0;
  // Also chooses the rainfall unit (inches or millimetres, by the unit's family).
  int elevation = 0;
};

[[nodiscard]] SkinKeywordUnits GetSkinKeywordUnits(const CSkinObject* object);
