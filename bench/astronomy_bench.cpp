// All sun events (sunrise, sunset and the three twilights, solar noon) and the moon (age, lit
// fraction, icon, phase name) for 10,000 (place, date) pairs per iteration, reported as pairs
// per second. Views work these out for every location and day they show.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/astronomy/Moon.h"
#include "core/astronomy/SunTimes.h"

namespace {

const int kPairs = 10000;

struct Pair {
  double latitude, longitude;
  SYSTEMTIME date;
};

std::vector<Pair> MakePairs() {
  std::vector<Pair> pairs;
  for (int i = 0; i < kPairs; ++i) {
    Pair p;
    p.latitude = -75.0 + (i * 37 % 1500) / 10.0;
    p.longitude = -180.0 + (i * 53 % 3600) / 10.0;
    p.date = SYSTEMTIME();
    p.date.wYear = (WORD)(2000 + i % 30);
    p.date.wMonth = (WORD)(1 + i % 12);
    p.date.wDay = (WORD)(1 + i % 28);
    pairs.push_back(p);
  }
  return pairs;
}

void BM_SunAndMoon(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      for (int kind = kSunOfficial; kind <= kSunAstronomical; ++kind) {
        benchmark::DoNotOptimize(CalculateSunEvent(p.latitude, p.longitude, p.date, true, kind));
        benchmark::DoNotOptimize(CalculateSunEvent(p.latitude, p.longitude, p.date, false, kind));
      }
      benchmark::DoNotOptimize(CalculateSolarNoon(p.longitude, p.date));
      const double age = ComputeMoonAge(p.date);
      benchmark::DoNotOptimize(ComputeMoonIllumination(p.date));
      benchmark::DoNotOptimize(GetMoonIconIndexForAge(age));
      benchmark::DoNotOptimize(GetMoonPhaseNameIdForAge(age));
    }
  }
  state.counters["pairs_per_second"] = benchmark::Counter(
      (double)kPairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SunAndMoon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
