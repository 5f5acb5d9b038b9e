// Decides the condition of a conditional skin object ("BP-RI", "ALERT-2", "TEMP > 20",
// "DAYTIME", "TIME-7", "LANDSCAPE", ...) for one paint. Kept apart from the object so that the
// words and their order live in one place and can be tried without painting anything.
#pragma once

#include <string>

#include "platform/base/types.h"

class CSkinLayout;
class CSkinObject;
class CWeatherForecast;
class CWeatherRecord;

// What a condition may look at: the paint's location, record and clocks, and the screen.
struct SkinConditionInputs {
  // The context of value evaluations (its layout also gives the root's load size).
  CSkinObject* object = nullptr;
  CWeatherForecast* location = nullptr;
  CWeatherRecord* record = nullptr;
  bool daylight = true;
  bool forecastMode = false;
  SYSTEMTIME utcNow{};
  SYSTEMTIME localNow{};
  // The paint rectangle; used for the orientation only when there is no layout.
  RECT paintRect{};
};

class CSkinConditionEvaluator {
 public:
  explicit CSkinConditionEvaluator(const SkinConditionInputs& inputs) : m_In(inputs) {}

  // The words are tested as substrings in a fixed order; the first word present decides. A
  // text with none of them is false.
  [[nodiscard]] bool Evaluate(const std::u16string& condition) const;

 private:
  [[nodiscard]] bool PressureTendencyIs(int tendency) const;
  [[nodiscard]] bool PressureIsValid() const;
  [[nodiscard]] bool Comparison(const std::u16string& condition) const;
  [[nodiscard]] bool AnyAlert() const;
  [[nodiscard]] bool CurrentConditionAlert(const std::u16string& condition) const;
  [[nodiscard]] bool NumberedMessage(const std::u16string& condition, const char16_t* word,
                                     bool user) const;
  [[nodiscard]] bool RecordIsFresh() const;
  [[nodiscard]] bool IsDate(const std::u16string& condition) const;
  [[nodiscard]] bool ApparentDiffers() const;
  [[nodiscard]] bool RadarAvailable(const std::u16string& condition) const;
  [[nodiscard]] bool DayOrNight(const std::u16string& condition) const;
  [[nodiscard]] bool Twilight(const std::u16string& condition) const;
  [[nodiscard]] bool IsWeekday(const std::u16string& condition) const;
  [[nodiscard]] bool IsTimeOfDay(const std::u16string& condition) const;
  [[nodiscard]] bool IsLandscape() const;

  SkinConditionInputs m_In;
};
