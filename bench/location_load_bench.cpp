// Loading the location list from the registry: 200 locations, each with its settings, four
// weather stations with their observations and forecast reports, its own current conditions,
// ten forecast days, 48 forecast hours, twelve historical months, two maps, and alert and user
// texts. One iteration loads the list, every location's stored weather and every location's
// alert texts, as a program does at start. Reported: the time for all 200 and per location.
// A program starts with nothing cached, so the first load of a new process is reported on its
// own, for 50, 100 and 200 locations: new processes each load once and print their time and the
// processor time the load took (which other work on a busy machine stretches less than the time
// on the clock), interleaved with new processes that read the same store's values with plain
// SQLite, the yardstick.
//
// Runs in a temporary device of its own (removed afterwards, under TMPDIR), never in a user's
// device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "core/time/Calendar.h"
#include "core/locations/LocationList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/locations/WeatherForecast.h"
#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/plain_read.h"
#include "platform/text/wtext.h"

namespace {

const int kLocations = MAX_LOCATIONS;

void Put(const std::u16string& key, LPCWSTR name, LPCWSTR value) {
  // A benchmark of loading: a value that did not land shows as a slower or emptier load.
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value);
}

void PutDword(const std::u16string& key, LPCWSTR name, DWORD value) {
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value);
}

std::u16string StampText(const SYSTEMTIME& t) {
  WCHAR text[64];
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

void FillRecord(CWeatherRecord& r, int i) {
  r.Temperature.Set(5.0 + i % 20, TEMPERATURE_CELSIUS);
  r.DewPoint.Set(1.0 + i % 10, TEMPERATURE_CELSIUS);
  r.WindSpeed.Set(10.0 + i % 30, SPEED_KMH);
  r.WindDirection = i % 16;
  r.Pressure.Set(100000.0 + i * 10, PRESSURE_PA);
  r.Humidity = 40 + i % 50;
  r.Icon = i % 40;
  r.ConditionTextId = i % 60;
  r.Valid = true;
}

// One location with a full set of values, its weather dated around now (UTC).
void WriteLocation(int index, const SYSTEMTIME& now) {
  WCHAR code[16];
  swprintf(code, 16, u"XB%04d", index);
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", index + 1);
  Put(NV_REGISTRY_KEY, name, code);
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;

  WCHAR text[256];
  swprintf(text, 256, u"Bench City %d", index);
  Put(key, u"CityName", text);
  Put(key, u"CityCountry", u"Benchland");
  swprintf(text, 256, u"%lf", -10.0 + index * 0.05);
  Put(key, u"Longitude", text);
  swprintf(text, 256, u"%lf", 40.0 + index * 0.03);
  Put(key, u"Latitude", text);
  Put(key, u"Elevation", u"120.000000");
  Put(key, u"Timezone", u"1.000000");
  Put(key, u"TimeZoneID", u"110");
  Put(key, u"TimeZoneName", u"Central European Time");
  Put(key, u"DayLightSaving", u"1");
  Put(key, u"AutoUpdate", u"1");
  PutDword(key, u"Options", 0x500000);
  PutDword(key, u"CurrentConditionsSource", 1);
  PutDword(key, u"ActiveICAOStation", 1);
  PutDword(key, u"ICAOStations", 4);
  for (int s = 0; s < 4; ++s) {
    WCHAR valueName[32];
    if (s == 0)
      swprintf(valueName, 32, u"ICAOStation");
    else
      swprintf(valueName, 32, u"ICAOStation%d", s);
    swprintf(text, 256, u"XS%02d:     |%f|%f|%f|Station %d of %d", s, -10.0 + index * 0.05 + s * 0.1,
             40.0 + index * 0.03 - s * 0.1, 50.0 + s, s, index);
    Put(key, valueName, text);
  }

  const std::u16string stamp = StampText(now);
  Put(key, LOCATION_VALUE_CC_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_FORECAST_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_TIMEZONE_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_IMAGE_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_HISTORICAL_TIMESTAMP, stamp.c_str());

  // Observations of the stations and the location's own.
  for (int s = -1; s < 4; ++s) {
    CWeatherRecord r;
    FillRecord(r, index + s);
    r.Time = now;
    AddToSystemTime(&r.Time, 0, 0, 0, 0, -10 * (s + 2), 0);
    r.HasTimeOfDay = true;
    r.SetObservationText(u"XS01 141150Z 24015G28KT 9999 FEW030 SCT045 12/07 Q1013");
    if (s >= 0) r.SetRawReport(u"141100Z 1412/1512 24010KT 9999 SCT030 TEMPO 1418/1422 4000 SHRA");
    r.Save(key.c_str(), s < 0 ? WEATHER_RECORD_CURRENT : s);
  }

  // Ten forecast days and, for the first two, their hours, stored in date order as the
  // updater keeps them (each day before the hours of its date).
  int number = 1;
  SYSTEMTIME day = now;
  day.wHour = day.wMinute = day.wSecond = 0;
  for (int d = 0; d < 10; ++d) {
    CWeatherRecord r;
    FillRecord(r, index + d);
    r.Time = day;
    AddToSystemTime(&r.Time, 0, 0, d, 0, 0, 0);
    r.TempHigh.Set(15.0 + d, TEMPERATURE_CELSIUS);
    r.TempLow.Set(5.0 + d, TEMPERATURE_CELSIUS);
    r.PrecipitationChance = 10 * d;
    r.FromList = true;
    r.SaveListValue(key.c_str(), number++, u"WD");
    for (int h = 0; d < 2 && h < 24; ++h) {
      CWeatherRecord hour;
      FillRecord(hour, index + h);
      hour.Time = r.Time;
      hour.Time.wHour = (WORD)h;
      hour.HasTimeOfDay = true;
      hour.FromList = true;
      hour.SaveListValue(key.c_str(), number++, u"WD");
    }
  }
  // Twelve months of averages.
  for (int m = 1; m <= 12; ++m) {
    CWeatherRecord r;
    r.Time.wMonth = (WORD)m;
    r.TempHigh.Set(5.0 + m, TEMPERATURE_CELSIUS);
    r.TempLow.Set(-2.0 + m, TEMPERATURE_CELSIUS);
    r.RainfallDays = (float)(m % 9);
    r.FromList = true;
    r.Valid = true;
    r.SaveListValue(key.c_str(), m, u"HD");
  }

  // Two maps.
  Put(key, u"NumberOfMaps", u"2");
  Put(key + u"\\Map0", u"RadarImageURL", u"http://radar.example/$YYYY$MM$DD/$HH.gif");
  PutDword(key + u"\\Map0", u"DisplayRadarImage", 1);
  Put(key + u"\\Map1", u"RadarImageURL", u"http://static.die.net/earth/mercator/640.jpg");

  // Alerts and messages.
  Put(key, u"AlertMsg00", u"Severe thunderstorm watch until 21:00");
  Put(key, u"AlertMsg01", u"Flood warning for low-lying areas");
  Put(key, u"UserMsg00", u"Pollen count high");
  Put(key, u"AlertForecastMsg", u"4194304|Gale force winds expected");
  SYSTEMTIME expiry = now;
  AddToSystemTime(&expiry, 0, 0, 1, 0, 0, 0);
  Put(key, u"AlertForecastMsgExpiryUTC", StampText(expiry).c_str());
  Put(key, u"AlertCurrentMsg00", u"4194304|Thunderstorm in the vicinity");
  Put(key, u"AlertCurrentMsg01", u"8388608|Squalls");
}

// Everything a program loads at start, once; the time in milliseconds, and the processor time
// in *cpuMs when asked for.
double LoadOnce(double* cpuMs = nullptr) {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  LoadCityIDs(nullptr, false);
  SharedString text;
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    location->LoadStoredWeather(nullptr, false);
    location->GetAlertMsg(text, -1);
    location->GetUserMsg(text, -1);
    location->GetAlertForecastMsg(text, false, -1);
    location->GetAlertCurrentMsg(text, -1, nullptr, -1);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (cpuMs) *cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return ms;
}

const char kColdLoadSwitch[] = "--nv-cold-load";
const char kColdPlainSwitch[] = "--nv-cold-plain";

// In a new process of this program over the device of `expected` locations: prints the first
// load's time and processor time.
int ColdLoadChild(char* self, int expected) {
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  InitLocationListLock();
  g_NVUpdateOptions.Load(nullptr);
  double cpuMs = 0.0;
  const double ms = LoadOnce(&cpuMs);
  const int count = GetLocationCount();
  ExitLocationList();
  if (count != expected) return 1;
  std::printf("%.2f %.2f\n", ms, cpuMs);
  return 0;
}

// The yardstick, in a new process too: the same device's stored values read with plain SQLite.
int ColdPlainChild() {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> values;
  const long rows = peers::PlainRead::AllValues(nvdev::RegistryPath(), &values);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (rows <= 0) return 1;
  std::printf("%.2f %.2f\n", ms, cpuMs);
  return 0;
}

struct ColdFigures {
  std::vector<double> ms, cpuMs;
};

bool RunChild(const std::string& command, const std::string& root, ColdFigures* figures) {
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  FILE* child = popen(command.c_str(), "r");
  double ms = 0.0, cpuMs = 0.0;
  const bool read = child && std::fscanf(child, "%lf %lf", &ms, &cpuMs) == 2;
  if (child) pclose(child);
  if (!read) return false;
  figures->ms.push_back(ms);
  figures->cpuMs.push_back(cpuMs);
  return true;
}

std::string MinAndMedian(std::vector<double> v) {
  if (v.empty()) return "none";
  std::sort(v.begin(), v.end());
  char text[64];
  std::snprintf(text, sizeof text, "min %.1f, median %.1f", v.front(), v[v.size() / 2]);
  return text;
}

// The cold first load at each size and its yardstick, each run in a new process, the runs of one
// round in a random order so that a machine's changing load falls on all of them alike.
void ReportColdLoads(const std::vector<std::pair<int, std::string>>& devices, int rounds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string saved = getenv("NIMBOVA_DEVICE") ? getenv("NIMBOVA_DEVICE") : "";
  std::vector<ColdFigures> ours(devices.size()), plain(devices.size());
  std::vector<int> order;
  for (int i = 0; i < (int)devices.size() * 2; ++i) order.push_back(i);
  std::mt19937 shuffle(12345);
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (int run : order) {
      const size_t d = (size_t)(run / 2);
      const bool yardstick = run % 2 == 1;
      const std::string command =
          yardstick ? "'" + self + "' " + kColdPlainSwitch
                    : "'" + self + "' " + kColdLoadSwitch + " " + std::to_string(devices[d].first);
      if (!RunChild(command, devices[d].second, yardstick ? &plain[d] : &ours[d])) failed = true;
    }
  }
  setenv("NIMBOVA_DEVICE", saved.c_str(), 1);
  if (failed) std::fprintf(stderr, "cold first load: some child processes failed\n");
  for (size_t d = 0; d < devices.size(); ++d) {
    std::fprintf(stderr,
                 "cold first load of %d locations in a new process (%zu runs): %s ms, processor "
                 "time %s ms; plain SQLite reading the same store: %s ms, processor time %s ms\n",
                 devices[d].first, ours[d].ms.size(), MinAndMedian(ours[d].ms).c_str(),
                 MinAndMedian(ours[d].cpuMs).c_str(), MinAndMedian(plain[d].ms).c_str(),
                 MinAndMedian(plain[d].cpuMs).c_str());
  }
}

void LoadAllLocations(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  double settingsSeconds = 0.0, weatherSeconds = 0.0, alertSeconds = 0.0;
  size_t records = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    LoadCityIDs(nullptr, false);
    const auto listed = Clock::now();
    const int count = GetLocationCount();
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = GetLocation(i);
      location->LoadStoredWeather(nullptr, false);
      records += (size_t)location->m_ForecastList.GetCount() +
                 (size_t)location->m_HistoricalList.GetCount() +
                 (size_t)location->GetStationCount() + 1;
    }
    const auto loaded = Clock::now();
    SharedString text;
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = GetLocation(i);
      location->GetAlertMsg(text, -1);
      location->GetUserMsg(text, -1);
      location->GetAlertForecastMsg(text, false, -1);
      location->GetAlertCurrentMsg(text, -1, nullptr, -1);
    }
    const auto done = Clock::now();
    settingsSeconds += seconds(start, listed);
    weatherSeconds += seconds(listed, loaded);
    alertSeconds += seconds(loaded, done);
    if (count != kLocations) state.SkipWithError("not all locations loaded");
  }
  benchmark::DoNotOptimize(records);
  const double iterations = (double)state.iterations();
  const double total = (settingsSeconds + weatherSeconds + alertSeconds) / iterations;
  state.counters["ms_for_200_locations"] = total * 1000.0;
  state.counters["ms_per_location"] = total * 1000.0 / kLocations;
  state.counters["ms_settings"] = settingsSeconds * 1000.0 / iterations;
  state.counters["ms_weather"] = weatherSeconds * 1000.0 / iterations;
  state.counters["ms_alerts"] = alertSeconds * 1000.0 / iterations;
  state.counters["records_per_location"] = (double)records / iterations / kLocations;
  state.SetItemsProcessed(state.iterations() * kLocations);
}

BENCHMARK(LoadAllLocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kColdLoadSwitch) == 0)
    return ColdLoadChild(argv[0], std::atoi(argv[2]));
  if (argc >= 2 && std::strcmp(argv[1], kColdPlainSwitch) == 0) return ColdPlainChild();
  // Removed after the platform's own exit handlers, which write the device's records last.
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  const char* root = nvbench::DeviceRootPath().c_str();
  InitLocationListLock();
  g_NVUpdateOptions.Load(nullptr);

  SYSTEMTIME now;
  GetSystemTime(&now);
  const auto start = std::chrono::steady_clock::now();
  // Devices of fewer locations beside this one, for the cold load's growth with their number.
  std::vector<std::pair<int, std::string>> devices;
  for (int count : {50, 100}) {
    const std::string smaller = std::string(root) + "/smaller" + std::to_string(count);
    std::filesystem::create_directories(smaller);
    setenv("NIMBOVA_DEVICE", smaller.c_str(), 1);
    for (int i = 0; i < count; ++i) WriteLocation(i, now);
    devices.emplace_back(count, smaller);
  }
  setenv("NIMBOVA_DEVICE", root, 1);
  for (int i = 0; i < kLocations; ++i) WriteLocation(i, now);
  devices.emplace_back(kLocations, std::string(root));
  std::fprintf(stderr, "registry prepared in %.1f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  ReportColdLoads(devices, 7);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ExitLocationList();
  return 0;
}
