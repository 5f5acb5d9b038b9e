// The decoders over tables of real-looking reports (230 METAR and 60 TAF of many kinds): each
// report's records must give the stored texts recorded in the expectation files, which were made
// with nvmetar and checked against an independent decoder (tools/nvmetar/check_reports.py).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "core/tests/support/time_testutil.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/TafDecoder.h"
#include "fetch/tests/metar/metar_test_host.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// Blank lines and lines starting with '#' are skipped, so the report list can carry notes without
// shifting the index that pairs report i with expectation i. A file that does not open gives an
// empty list, not an error.
std::vector<std::string> ReadReports(const std::string& name) {
  std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/data/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// Unlike ReadReports it drops nothing: a blank or note line in an expectation file counts as an
// entry and makes the size check of the tests fail.
std::vector<std::string> ReadLines(const std::string& name) {
  std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/data/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every "registry" text of an expectation line, in order.
std::vector<std::string> RegistryTexts(const std::string& json) {
  std::vector<std::string> texts;
  const std::string key = "\"registry\": \"";
  // After each text `at` rests on its closing quote, and the search goes on from there. An
  // unterminated text leaves `at` at the end, where find gives npos and the loop ends.
  for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
    at += key.size();
    std::string text;
    for (; at < json.size() && json[at] != '"'; ++at) {
      // The backslash is dropped and the character after it taken as it is, so \" puts a quote
      // into the text instead of ending it.
      if (json[at] == '\\' && at + 1 < json.size()) ++at;
      text += json[at];
    }
    texts.push_back(text);
  }
  return texts;
}

// Gives the first word that is not a report type or amendment word: "TAF AMD KJFK 141120Z" passes
// over TAF and AMD and gives KJFK.
std::u16string StationOf(const std::string& report) {
  size_t start = 0;
  while (true) {
    size_t end = report.find(' ', start);
    // For the last word `end` is npos; the count is then huge and substr cuts it to the rest of
    // the text.
    std::string word = report.substr(start, end - start);
    if (word != "TAF" && word != "METAR" && word != "AMD" && word != "COR")
      return nvtext::FromUtf8(word);
    // Needed for a report of such words only: npos + 1 is 0, so the loop would start over forever.
    if (end == std::string::npos) return u"";
    start = end + 1;
  }
}

// Six digits before the position.
bool IsDigitRunOf(const std::u16string& text, size_t from) {
  // Reads six characters unchecked; the caller must make sure that from + 6 lies within the text.
  for (size_t i = from; i < from + 6; ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  // A longer run of digits must not pass by its last six, so a space or the start of the text has
  // to come before.
  return from == 0 || text[from - 1] == u' ';
}

}  // namespace

TEST(ReportTable, MetarReportsGiveTheirRecordedRecords) {
  // Reports name only the day of the month and the time, so the clock is set to keep the outcome
  // independent of the day of the run.
  SYSTEMTIME now = timetest::Time(2026, 3, 15, 0, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  const std::vector<std::string> reports = ReadReports("metar_reports.txt");
  const std::vector<std::string> expected = ReadLines("metar_expected.jsonl");
  // Without this floor two missing files would give equal sizes of 0 and a loop that checks
  // nothing.
  ASSERT_GE(reports.size(), 200u);
  ASSERT_EQ(reports.size(), expected.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(reports[i]);
    const std::u16string text = nvtext::FromUtf8(reports[i]) + u" = ";
    CWeatherRecord record;
    CMetarFindResult texts;
    FindAndDecodeMetar(nullptr, StationOf(reports[i]).c_str(), text.c_str(),
                       static_cast<int>(text.size()), 0.0f, &record, &texts);
    // An expectation line with an "error" key stands for a report whose record must be refused;
    // there is no stored text to compare.
    if (expected[i].find("\"error\"") != std::string::npos) {
      EXPECT_FALSE(IsAcceptableObservation(record));
      continue;
    }
    ASSERT_TRUE(IsAcceptableObservation(record));
    // The record is completed by hand before it is formatted: marked valid, given its condition,
    // then its text. `thunder` and `severity` only receive results and are not compared.
    record.Valid = true;
    BYTE thunder = 0;
    int severity = 0;
    ChooseMetarCondition(&record, texts.metarText, &thunder, &severity);
    record.SetObservationText(texts.metarText);
    const std::vector<std::string> want = RegistryTexts(expected[i]);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(nvtext::ToUtf8(record.FormatCurrentText()), want[0]);
  }
}

TEST(ReportTable, TafReportsGiveTheirRecordedPeriods) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 23, 50);
  ASSERT_TRUE(SetSystemTime(&now));
  const std::vector<std::string> reports = ReadReports("taf_reports.txt");
  const std::vector<std::string> expected = ReadLines("taf_expected.jsonl");
  ASSERT_GE(reports.size(), 50u);
  ASSERT_EQ(reports.size(), expected.size());
  CTestMetarHost host;
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(reports[i]);
    const std::u16string report = nvtext::FromUtf8(reports[i]);
    // The TAF text starts with the issue time group, after the words and code before it.
    size_t at = report.find(u'Z');
    // A Z may also stand in a station code. In "TAF LSZH 141125Z" the first is at 6, but "TAF LS"
    // is no digit run; the next, at 15, follows 141125. Testing at < 6 first keeps the unsigned at
    // - 6 from wrapping.
    while (at != std::u16string::npos && (at < 6 || !IsDigitRunOf(report, at - 6)))
      at = report.find(u'Z', at + 1);
    ASSERT_NE(at, std::u16string::npos);
    // A new location for each report, so that its forecast list holds no periods of the report
    // before.
    std::unique_ptr<CWeatherForecast> location(new CWeatherForecast());
    location->SetCityCode(u"TABLE");
    CStationRecord station;
    station.SetCode(StationOf(reports[i]).c_str());
    station.m_Distance = 0;
    location->AddICAOStation(station, false);
    location->m_ActiveStation = 0;
    CWeatherRecord observation;
    observation.Valid = true;
    DecodeTAF(host, location.get(), observation, 0, report.c_str() + at - 6);
    std::vector<std::string> got;
    for (int r = 0; r < location->m_ForecastList.GetCount(); ++r)
      got.push_back(nvtext::ToUtf8(location->m_ForecastList.GetRecord(r)->FormatListText()));
    // Comparing whole lists checks the number and order of the periods too.
    EXPECT_EQ(got, RegistryTexts(expected[i]));
  }
}
