// Reading and writing weather record texts: 100,000 texts of each stored form per iteration,
// reported as records per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/weather/WeatherRecord.h"

namespace {

// Generates records from an index and times four conversions: formatting and parsing, each in the
// current and the list form. MakeRecord supplies the data for both directions, so writing and
// parsing work on the same 100,000 records. Records or texts are built before the timed loop,
// which keeps their preparation out of the result. Each run finishes in Report, which turns the
// iterations into rates.
const int kRecords = 100000;

// Records with every kind of field, varied so that the texts differ in length and content.
void MakeRecord(CWeatherRecord& r, int i) {
  // MakeTexts reuses one record for all indexes, and several fields below are set only for some of
  // them. Without this reset, a gust set at index 5 could still appear in the text of index 6.
  r.Clear();
  r.Time.wYear = (WORD)(2009 + i % 3);
  r.Time.wMonth = (WORD)(1 + i % 12);
  // Days stay within 1 to 28, so every month has them: index 59 gives 4 December 2011, 11:59.
  r.Time.wDay = (WORD)(1 + i % 28);
  r.Time.wHour = (WORD)(i % 24);
  r.Time.wMinute = (WORD)(i % 60);
  r.HasTimeOfDay = (i % 2) == 0;
  if (i % 3 != 0) r.TempHigh.Set(15.0 + (i % 17) * 0.5, TEMPERATURE_CELSIUS);
  if (i % 3 != 0) r.TempLow.Set(2.0 + (i % 11) * 0.25, TEMPERATURE_CELSIUS);
  r.Temperature.Set(-5.0 + (i % 40) * 0.75, TEMPERATURE_CELSIUS);
  r.DewPoint.Set(-8.0 + (i % 30) * 0.5, TEMPERATURE_CELSIUS);
  r.ConditionTextId = i % 80;
  r.PrecipitationChance = i % 101;
  if (i % 4 != 0) r.Rainfall.Set(i % 25, DISTANCE_MM);
  if (i % 8 == 1) {
    r.RainfallDays = (float)(i % 20);
    r.SunshineHours = (float)(100 + i % 150);
  }
  r.WeatherSeverity = i % 5;
  r.Icon = i % 48;
  r.WindSpeed.Set((i % 60) * 1.852, SPEED_KMH);
  if (i % 5 == 0) r.WindGust.Set((i % 60) * 2.5, SPEED_KMH);
  r.WindDirection = i % 18;
  r.Visibility.Set(0.5 + (i % 20), DISTANCE_KM);
  r.Pressure.Set(98000.0 + (i % 500) * 10.0, PRESSURE_PA);
  r.PressureAverage = (i % 2) ? 101000.0 + i % 300 : 0.0;
  r.UVIndex = i % 12;
  r.Humidity = 20 + i % 80;
  if (i % 2) r.SetObservationText(u"EGLL 141150Z 24015G28KT 9999 FEW030 SCT045 12/07 Q1013");
  if (i % 3 == 0) r.SetForecastUserText(u"Sunny intervals, chance of a shower later");
  r.Valid = true;
}

std::vector<std::u16string> MakeTexts(bool listForm) {
  std::vector<std::u16string> texts;
  texts.reserve(kRecords);
  CWeatherRecord r;
  for (int i = 0; i < kRecords; ++i) {
    MakeRecord(r, i);
    texts.push_back(listForm ? r.FormatListText() : r.FormatCurrentText());
  }
  return texts;
}

void Report(benchmark::State& state) {
  // Called after the timed loop, when the iteration count is final. Both figures express the same
  // rate: 10 iterations in 2 seconds are 500,000 records per second.
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["records_per_second"] =
      benchmark::Counter((double)kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void WriteTexts(benchmark::State& state, bool listForm) {
  std::vector<CWeatherRecord> records(kRecords);
  for (int i = 0; i < kRecords; ++i) MakeRecord(records[i], i);
  size_t characters = 0;
  for (auto _ : state) {
    for (const CWeatherRecord& r : records) {
      const std::u16string text = listForm ? r.FormatListText() : r.FormatCurrentText();
      // Adding up the lengths uses each text, so the compiler cannot drop the formatting as dead
      // work.
      characters += text.size();
    }
    benchmark::DoNotOptimize(characters);
  }
  Report(state);
}

void ParseTexts(benchmark::State& state, bool listForm) {
  const std::vector<std::u16string> texts = MakeTexts(listForm);
  // One record takes every text in turn; the loop itself does not clear it between parses.
  CWeatherRecord r;
  long icons = 0;
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      if (listForm)
        r.ParseListText(text.c_str());
      else
        r.ParseCurrentText(text.c_str());
      icons += r.Icon;
    }
    benchmark::DoNotOptimize(icons);
  }
  Report(state);
}

void BM_WriteCurrentTexts(benchmark::State& state) { WriteTexts(state, false); }
void BM_ParseCurrentTexts(benchmark::State& state) { ParseTexts(state, false); }
void BM_WriteListTexts(benchmark::State& state) { WriteTexts(state, true); }
void BM_ParseListTexts(benchmark::State& state) { ParseTexts(state, true); }

}  // namespace

BENCHMARK(BM_WriteCurrentTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCurrentTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteListTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseListTexts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
