// Settings files moved into and out of the settings program. Import: a file of 8,000 and of
// 80,000 values (a location for every 400 values, with its settings, stations and a map, and
// values the records do not read, as older versions and other programs leave them) read, its
// records loaded and stored in the registry as one change: by the import alone, and by the
// settings program given the file on its command line (`nvdevice run Skytune.exe FILE`, as a
// person's file association starts it: start, backup, import and end), whose 80,000 values
// should take at most about five times the time of 8,000. Export: 100 and 200 locations written
// into a new settings file. Reported per iteration.
//
// Runs in a temporary device of its own (removed afterwards, under TMPDIR), never in a user's
// device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_device.h"
#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "platform/registry/registry.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/shell/SettingsTransfer.h"

namespace {

// A location's own values, about 30 with its map.
void WriteLocation(CSettingsFile* file, int index) {
  WCHAR code[16], value[16];
  swprintf(code, 16, u"BNXX%04d", index);
  swprintf(value, 16, u"CityCode%d", index + 1);
  (void)file->SetString(NV_REGISTRY_KEY, value, code);
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  const LPCWSTR k = key.c_str();
  (void)file->SetString(k, u"CityName", code);
  (void)file->SetString(k, u"CityCountry", u"Benchland");
  (void)file->SetString(k, u"AutoUpdate", u"1");
  (void)file->SetString(k, u"Latitude", u"47.066700");
  (void)file->SetString(k, u"Longitude", u"-15.450000");
  (void)file->SetString(k, u"Elevation", u"353.000000");
  (void)file->SetString(k, u"Timezone", u"1.000000");
  (void)file->SetString(k, u"TimeZoneID", u"110");
  (void)file->SetString(k, u"ICAOStations", u"2");
  (void)file->SetString(k, u"ICAOStation", u"LOWG|Graz|47.0|-15.4|340");
  (void)file->SetString(k, u"ICAOStation1", u"LOXZ|Zeltweg|47.2|-14.7|680");
  (void)file->SetDword(k, u"ActiveICAOStation", 1);
  (void)file->SetDword(k, u"SLViewSettings", 5);
  (void)file->SetString(k, u"NumberOfMaps", u"1");
  const std::u16string map = key + u"\\Map0";
  (void)file->SetString(map.c_str(), u"RadarImageURL", u"https://maps.example/radar.png");
  (void)file->SetDword(map.c_str(), u"Enable", 1);
}

// A file of the locations and about `values` values in all, the rest spread over the locations'
// sections as values nothing reads.
void WriteFile(LPCWSTR path, int values, int locations) {
  CSettingsFile file(path, CSettingsFile::kWrite);
  for (int i = 0; i < locations; ++i) WriteLocation(&file, i);
  const int extra = values - locations * 20;
  for (int i = 0; i < extra; ++i) {
    WCHAR key[64], name[32], text[32];
    swprintf(key, 64, NV_REGISTRY_KEY u"\\BNXX%04d", i % locations);
    swprintf(name, 32, u"Old%06d", i);
    swprintf(text, 32, u"%d", i * 7);
    (void)file.SetString(key, name, text);
  }
}

void ImportFile(benchmark::State& state) {
  const int values = static_cast<int>(state.range(0));
  // A location for every 400 values, at most as many as a list holds.
  const int locations = values / 400 < 1 ? 1 : values / 400 > MAX_LOCATIONS ? MAX_LOCATIONS : values / 400;
  WriteFile(u"\\bench.nvs", values, locations);
  for (auto _ : state) {
    if (!ImportSettingsFromFile(u"\\bench.nvs")) state.SkipWithError("the import failed");
    state.PauseTiming();
    ClearLocationData();
    state.ResumeTiming();
  }
  state.counters["values"] = values;
}
BENCHMARK(ImportFile)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The program installed in the device imports the file from its command line; headless, its
// question takes its default answer (OK).
void ImportFileInTheProgram(benchmark::State& state) {
  const int values = static_cast<int>(state.range(0));
  const int locations = values / 400 < 1 ? 1 : values / 400 > MAX_LOCATIONS ? MAX_LOCATIONS : values / 400;
  WriteFile(u"\\program.nvs", values, locations);
  const std::string command = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice' run Skytune.exe '\\program.nvs'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the program's import failed");
  }
  state.counters["values"] = values;
}
BENCHMARK(ImportFileInTheProgram)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ExportFile(benchmark::State& state) {
  const int locations = static_cast<int>(state.range(0));
  WriteFile(u"\\export-source.nvs", locations * 20, locations);
  if (!ImportSettingsFromFile(u"\\export-source.nvs")) state.SkipWithError("the set-up import failed");
  for (auto _ : state) {
    if (!ExportSettingsToFile(u"\\bench-out.nvs")) state.SkipWithError("the export failed");
  }
  ClearLocationData();
  state.counters["locations"] = locations;
}
BENCHMARK(ExportFile)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  SetSignallingProgram(NVProgram_Skytune);
  InitSettingsLocationList();
  // The suite for the program's runs; a device with a location, so that its start never makes
  // the default locations (whose question would start a network lookup).
  const std::string install = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice' install --files-only '" +
                              NV_BUILD_DIR + "' >/dev/null 2>&1";
  if (std::system(install.c_str()) != 0) return 1;
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"BNXX0000");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
