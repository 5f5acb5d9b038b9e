// One evaluation of a skin number: every position of the text is tried against the number
// words in a fixed order; the first word that yields a value decides, and a word that matches
// without a value lets the scan go on at the next position.
#pragma once

#include "platform/base/types.h"
#include "skin/keywords/SkinKeywordUnits.h"

class CShortString;
class CSkinLayout;
class CSkinObject;
class CWeatherForecast;
class CWeatherRecord;

struct SkinValue {
  float value = 0.0f;
  bool found = false;
};

class CSkinValueEvaluator {
 public:
  // How deep "HISTORICAL" may hand the rest of a text to a nested evaluation.
  static constexpr int MaxHistoricalDepth = 8;

  CSkinValueEvaluator(CSkinObject* object, CWeatherForecast& location, CWeatherRecord* record,
                      CShortString* textOut, int depth = 0);

  // The value of the whole text (it is not a plain number: the caller has tried that).
  [[nodiscard]] SkinValue Evaluate(LPCWSTR text);

 private:
  // What one word made of a position: not its word, its word without a value (the scan goes
  // on at the next position), a value, or a final answer of a nested evaluation.
  struct Outcome {
    enum class Kind { NotThisWord, NoValue, Value, Final } kind = Kind::NotThisWord;
    SkinValue result;
  };
  [[nodiscard]] static Outcome NotThisWord() { return {}; }
  [[nodiscard]] static Outcome NoValue() { return {Outcome::Kind::NoValue, {}}; }
  [[nodiscard]] static Outcome Value(double value) {
    return {Outcome::Kind::Value, {static_cast<float>(value), true}};
  }
  [[nodiscard]] static Outcome ValueIf(bool has, double value) {
    return has ? Value(value) : NoValue();
  }

  [[nodiscard]] Outcome ValueAt(LPCWSTR at);
  [[nodiscard]] Outcome DeviceWords(LPCWSTR at);
  [[nodiscard]] Outcome MessageWords(LPCWSTR at);
  [[nodiscard]] Outcome RecordWords(LPCWSTR at);
  [[nodiscard]] Outcome DayRecordWords(LPCWSTR at);
  [[nodiscard]] Outcome HistoricalWord(LPCWSTR at);
  [[nodiscard]] Outcome TimeWords(LPCWSTR at);
  [[nodiscard]] Outcome DisplayWords(LPCWSTR at);
  [[nodiscard]] double ScaleDisplayLength(int length, bool horizontal) const;
  [[nodiscard]] CSkinLayout* Layout() const;

  CSkinObject* m_Object;
  CWeatherForecast& m_Location;
  CWeatherRecord* m_Record;
  CShortString* m_TextOut;
  int m_Depth;
  SkinKeywordUnits m_Units;
  LPCWSTR m_Text = nullptr;
};
