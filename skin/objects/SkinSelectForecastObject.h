// The select-forecast object (";FORECAST...", ";CURRENT-FORECAST") and the historical object
// (";HISTORICAL..."): the objects after one show a forecast day or hour, or a month's averages.
// A sequential one opens a group that the painter repeats for the following records while
// room remains; an end marker closes the group.
#pragma once

#include "skin/layout/SkinObject.h"

class CWeatherRecord;
class CWeatherRecordList;

class CSkinSelectForecastObject : public CSkinObject {
 public:
  // The mode of an object that takes the next record in sequence.
  static constexpr int Sequential = -1;

  // type is SelectForecast or Historical.
  CSkinSelectForecastObject(CSkinLayout* owner, int lineNumber, SkinObjectType type);
  void DebugPrint(int number) override;

  [[nodiscard]] int Mode() const { return m_Mode; }
  [[nodiscard]] bool IsHourly() const { return m_Hourly; }
  [[nodiscard]] bool IsEndMarker() const { return m_EndMarker; }
  [[nodiscard]] int RepetitionLimit() const { return m_RepetitionLimit; }
  [[nodiscard]] int Every() const { return m_Every; }
  [[nodiscard]] int StartOffset() const { return m_StartOffset; }
  // Step x and step y of a group, kept in the width and height.
  [[nodiscard]] int StepX() const { return m_Width; }
  [[nodiscard]] int StepY() const { return m_Height; }

  // The record a forecast object selects afresh on the forecast list (nothing selected before
  // it in this group); skipFirst is the flow's skip-first flag.
  [[nodiscard]] CWeatherRecord* SelectRecord(CWeatherRecordList& list, const SYSTEMTIME& utcNow,
                                             const SYSTEMTIME& localNow, bool skipFirst) const;
  // The record after the list's marked one in sequence, every n-th day or hour.
  [[nodiscard]] CWeatherRecord* SelectNextRecord(CWeatherRecordList& list) const;
  // A historical object's record: the first of the list, or the month its offset names.
  [[nodiscard]] CWeatherRecord* SelectHistorical(CWeatherRecordList& list,
                                                 const SYSTEMTIME& localNow) const;

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  [[nodiscard]] bool ParseCommand(const std::u16string& line, const SkinParseContext& context);
  void ParseSteps(const std::u16string& line, const SkinParseContext& context);

  int m_Mode = Sequential;
  bool m_Hourly = false;
  bool m_EndMarker = false;
  int m_RepetitionLimit = 99999;
  int m_Every = 1;
  int m_StartOffset = -1;
};
