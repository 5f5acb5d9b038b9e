// Decoding the METAR report table (the decoder test's 230 reports) 10,000 times: the report
// finder, the group decoders and the choice of the condition, reported as reports per second.
// The goal is above 200,000 reports per second on one core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "platform/kernel/kernel.h"

namespace {

struct Report {
  std::u16string code;
  std::u16string text;
};

std::vector<Report> g_Reports;

void LoadReports() {
  std::ifstream in(std::string(NV_SOURCE_DIR) +
                   "/fetch/tests/metar/data/metar_reports.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::u16string text = nvtext::FromUtf8(line) + u" = ";
    size_t start = text.rfind(u"COR ", 0) == 0 ? 4 : 0;
    g_Reports.push_back({text.substr(start, 4), text});
  }
}

void BM_DecodeMetarTable(benchmark::State& state) {
  CMetarFindResult texts;
  for (auto _ : state) {
    for (const Report& report : g_Reports) {
      CWeatherRecord record;
      FindAndDecodeMetar(nullptr, report.code.c_str(), report.text.c_str(),
                         static_cast<int>(report.text.size()), 0.0f, &record, &texts);
      BYTE thunder = 0;
      int severity = 0;
      ChooseMetarCondition(&record, texts.metarText, &thunder, &severity);
      benchmark::DoNotOptimize(record.Icon);
    }
  }
  state.counters["reports/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(g_Reports.size()),
      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeMetarTable)->Iterations(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  SYSTEMTIME now = {2026, 3, 0, 15, 0, 0, 0, 0};
  SetSystemTime(&now);
  LoadReports();
  std::printf("METAR table: %zu reports\n", g_Reports.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
