// Localising an alert text (its dates of yesterday, today and tomorrow replaced by words): a
// page's alert may run to hundreds of thousands of characters, and the time must grow with the
// text's length alone. Texts of 25,000 to 400,000 characters with a date in every 200; the
// counter is characters per second, which stays level when the work is linear.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_device.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/SharedString.h"
#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"

namespace {

std::u16string ShortDate(int daysFromToday) {
  SYSTEMTIME day;
  GetLocalTime(&day);
  AddToSystemTime(&day, 0, 0, daysFromToday, 0, 0, 0);
  WCHAR buffer[64] = {};
  FormatRelativeDate(&day, buffer, 64, 6);
  return buffer;
}

std::u16string MakeAlert(size_t length) {
  const std::u16string dates[3] = {ShortDate(-1), ShortDate(0), ShortDate(1)};
  const std::u16string words = u"Gale warning for the coast, gusts to 60 knots inland. ";
  std::u16string text;
  text.reserve(length + 256);
  for (int i = 0; text.size() < length; ++i) {
    for (size_t at = 0; at < 200 - dates[i % 3].size(); ++at) text += words[at % words.size()];
    text += dates[i % 3];
  }
  text.resize(length);
  return text;
}

void BM_LocaliseAlertText(benchmark::State& state) {
  const std::u16string text = MakeAlert(static_cast<size_t>(state.range(0)));
  CWeatherForecast location;
  SharedString out;
  for (auto _ : state) {
    location.LocaliseAlertText(out, text.c_str());
    benchmark::DoNotOptimize(out.GetText());
  }
  state.counters["characters_per_second"] = benchmark::Counter(
      static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_LocaliseAlertText)
    ->RangeMultiplier(2)
    ->Range(25000, 400000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
