// Lookups in the place archive locations.spd as the updater makes them: the nearest place of a
// position (the country list, then up to nine country entries) and the places of one country
// (its whole entry read for its nearest place). Cold: the archive's pages are dropped from the
// system's file cache before each lookup, so the call reads the file from disk; warm: the file
// stays cached. Every call opens the archive itself, as the updater's calls do. Reported:
// microseconds per lookup.
//
// Runs in a temporary device of its own (removed afterwards), never in a user's device.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/bench_device.h"
#include "core/base/ProgramEnvironment.h"
#include "core/places/PlaceDatabase.h"

namespace {

std::string ArchivePath() {
  return nvbench::DeviceRootPath() + "/fs/program files/quelmor/nimbova/citycodes/locations.spd";
}

void DropFromCache() {
  const int fd = open(ArchivePath().c_str(), O_RDONLY);
  if (fd < 0) return;
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// Positions (latitude, West-positive longitude) around the world.
const float kPositions[][2] = {{51.5f, 0.1f},    {40.7f, 74.0f},  {-33.9f, -151.2f},
                               {35.7f, -139.8f}, {-23.5f, 46.6f}, {55.8f, -37.6f},
                               {19.4f, 99.1f},   {-1.3f, -36.8f}, {28.7f, -77.2f}};

void Nearest(benchmark::State& state, bool cold) {
  size_t i = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      DropFromCache();
      state.ResumeTiming();
    }
    const float* position = kPositions[i++ % std::size(kPositions)];
    CPlaceMatch match;
    if (!FindNearestLocationToPosition(position[0], position[1], &match))
      state.SkipWithError("no nearest place");
  }
}

void PlacesOfCountry(benchmark::State& state, bool cold) {
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      DropFromCache();
      state.ResumeTiming();
    }
    CPlaceMatch match;
    if (!FindNearestCityInCountry(u"UNITED STATES", 40.7f, 74.0f, &match))
      state.SkipWithError("no place in the country");
  }
}

void NearestCold(benchmark::State& state) { Nearest(state, true); }
void NearestWarm(benchmark::State& state) { Nearest(state, false); }
void CountryCold(benchmark::State& state) { PlacesOfCountry(state, true); }
void CountryWarm(benchmark::State& state) { PlacesOfCountry(state, false); }

BENCHMARK(NearestCold)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NearestWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CountryCold)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CountryWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  std::filesystem::create_directories(std::filesystem::path(ArchivePath()).parent_path());
  std::filesystem::copy_file(std::string(NV_BUILD_DIR) + "/data/citycodes/locations.spd",
                             ArchivePath(), std::filesystem::copy_options::overwrite_existing);
  DataPaths().Load();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
