// One evaluation of a skin text: the scan over literals and "#KEYWORD#" pieces, and the chain of
// keyword groups tested in a fixed order, a longer word always before a shorter one that begins
// it. Each group either claims the keyword (its value, possibly empty, is then in the work
// buffer) or lets the next group try.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "skin/keywords/SkinKeywordBuffer.h"
#include "skin/keywords/SkinKeywordUnits.h"

class CSkinLayout;
class CSkinObject;
class CWeatherForecast;
class CWeatherRecord;

class CSkinTextEvaluator {
 public:
  // How deep "HISTORICAL" may hand the rest of a text to a nested evaluation; deeper ones yield
  // nothing, so a text of repeated words cannot exhaust the stack.
  static constexpr int MaxHistoricalDepth = 8;

  // Which date the date words show in forecast mode: the record's, or always the present's
  // (the heading's, whose record is only the one nearest to now).
  enum class Dates { OfRecord, Present };

  CSkinTextEvaluator(CSkinObject* object, CWeatherForecast& location, CWeatherRecord* record,
                     bool isDaylight, bool forecastMode, int depth = 0,
                     Dates dates = Dates::OfRecord);

  // Appends the evaluated text to result.
  void Evaluate(LPCWSTR text, SharedString& result);

 private:
  enum class After { NextPiece, EndOfText };

  // The piece of one keyword; key points just after its opening "#" and runs to the end of
  // the whole text, since words are prefix tests against all that follows.
  [[nodiscard]] After EvaluateKeyword(LPCWSTR key, SharedString& result);
  void CopyLiteral(LPCWSTR run, size_t length, bool convertNewlines);
  // What stands in for a weather value the record does not have (see m_Missing): the text for
  // no current conditions in place of the condition of a current record that may not be shown,
  // otherwise a dash, never two dashes with only blanks between them.
  void ShowMissing(LPCWSTR key, bool noRecord);
  void ShowDash();
  // Skips the unit written against a missing value at the start of a literal run: the
  // characters up to the next blank or separator. Returns how many it skipped.
  [[nodiscard]] size_t DropStuckUnit(LPCWSTR run, size_t length);
  // Tests the groups in order; false when none claimed the keyword.
  [[nodiscard]] bool FillKeyword(LPCWSTR key);

  // Groups of words, in the order they are tested. Each returns whether it claimed the keyword.
  [[nodiscard]] bool ObjectWords(LPCWSTR key);
  [[nodiscard]] bool StationWords(LPCWSTR key);
  [[nodiscard]] bool LocationWords(LPCWSTR key);
  [[nodiscard]] bool UpdateTimeWords(LPCWSTR key);
  [[nodiscard]] bool TimeZoneWords(LPCWSTR key);
  [[nodiscard]] bool TimeWords(LPCWSTR key);
  [[nodiscard]] bool DateWords(LPCWSTR key);
  [[nodiscard]] bool MessageWords(LPCWSTR key);
  [[nodiscard]] bool WeatherWords(LPCWSTR key);
  [[nodiscard]] bool DayRecordWords(LPCWSTR key);
  [[nodiscard]] bool SunAndMoonWords(LPCWSTR key);
  [[nodiscard]] bool EarthquakeWords(LPCWSTR key);
  [[nodiscard]] bool UnitWords(LPCWSTR key);
  [[nodiscard]] bool HistoricalWord(LPCWSTR key);
  [[nodiscard]] bool NumberWord(LPCWSTR key);

  // Helpers of the groups.
  // Shows a download time stamp; false, showing nothing, for a stamp that marks "never".
  [[nodiscard]] bool ShowUpdateStamp(const SYSTEMTIME& utc);
  void ShowLocationTime(SYSTEMTIME utc, int style);
  void ShowStationReport(LPCWSTR key, LPCWSTR numberForm, bool taf);
  void ShowPressure(LPCWSTR key);
  void ShowSunEvent(bool rise, int kind);
  void ShowDayLength();
  void ShowString(UINT id);
  [[nodiscard]] SYSTEMTIME ChooseDate(bool local) const;
  [[nodiscard]] SYSTEMTIME SunDate() const;
  [[nodiscard]] CSkinLayout* Layout() const;

  CSkinObject* m_Object;
  CWeatherForecast& m_Location;
  CWeatherRecord* m_Record;
  bool m_Daylight;
  bool m_ForecastMode;
  int m_Depth;
  Dates m_Dates;
  SkinKeywordUnits m_Units;
  // Set by the words that need a record the location may show; their value is dropped when it
  // may not.
  bool m_NeedsShowableRecord = false;
  // After a value keyword that showed nothing because the record lacks it: no data must look
  // like no data, never like a unit without its number ("Humidity %"). Shown: a stand-in was
  // written already (the record may not be shown at all); Pending: the record lacks only this
  // value, and a dash is written only when a unit follows it. Either way the unit written
  // against the value (a literal up to the next blank, or a unit word) is dropped.
  enum class Missing : uint8_t { None, Shown, Pending };
  Missing m_Missing = Missing::None;
  // Where the last dash ends in the result, -1 before any.
  int m_DashEnd = -1;
  // Set by "HISTORICAL" when it evaluated the rest of the text itself.
  bool m_TextEnded = false;
  // Whether the text spells line breaks as a backslash and "n".
  bool m_ConvertNewlines = false;
  // The text being built; "HISTORICAL" appends its nested result to it directly.
  SharedString* m_Result = nullptr;
  CSkinKeywordBuffer m_Buffer;
};
