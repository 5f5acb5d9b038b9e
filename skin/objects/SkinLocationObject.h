// The location object (";LOCATION", ";LOCATION-NEXT", "-PREV", "-HOME", "-<n>", "-<name>"):
// draws nothing, but switches the location whose data the later objects of the paint show, so
// one skin can show several locations.
#pragma once

#include "skin/layout/SkinObject.h"

class CSkinLocationObject : public CSkinObject {
 public:
  enum Code { None = 0, Next = 1, Previous = 2, Home = 3, Given = 4 };

  CSkinLocationObject(CSkinLayout* owner, int lineNumber);
  void DebugPrint(int number) override;

  [[nodiscard]] int LocationCode() const { return m_Code; }
  [[nodiscard]] int LocationNumber() const { return m_Number; }

  // The location the later objects show: stepped, the home one, a given one, or the paint's
  // starting one. location is changed only when the object names one; false when it did not.
  bool SelectLocation(SkinFlowRecord* flow, CWeatherForecast*& location, bool log);

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  int m_Code = None;
  int m_Number = -1;
};
