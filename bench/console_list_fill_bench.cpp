// The console's lists filling, as a tab's list does when it is shown: from GenerateCache until
// the window's messages are all handled (the list painted), in milliseconds, and the screen
// updates it took (the program screen's change count). The earthquake list with 250 and 1000
// stored quakes, each fill in a list made anew, the runs of one round in a random order; the time
// at 1000 is set against the goal of 150 ms and against the time at 250 (goal: at most twice).
// Then the Forecasts view and the map overview with 50 and 200 locations.
//
// Runs in a temporary device of its own (removed afterwards), never in a user's device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"
#include "console/views/forecasts/NVConsoleViewForecasts.h"
#include "console/views/overview/NVConsoleViewMapOverview.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/base/ProgramEnvironment.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/time/Calendar.h"
#include "platform/draw/screen_frames.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

CNVConsoleView* g_view = nullptr;

// The console's main window as far as the list asks it: notifications go to the view.
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_view && msg == WM_NOTIFY) return g_view->OnNotify(0, hwnd, lParam);
  if (g_view && msg == WM_DRAWITEM) return g_view->OnDrawItem(0, hwnd, lParam);
  if (g_view && msg == WM_MEASUREITEM) return g_view->OnMeasureItem(0, hwnd, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeMainWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"BenchConsoleMain";
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"BenchConsoleMain", u"Nimbova", WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                         240, 320, nullptr, nullptr, nullptr, nullptr);
}

void HandleAllMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void StoreQuakes(int count) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  CEarthquakeList list;
  for (int i = 0; i < count; ++i) {
    CEarthquake quake;
    quake.m_Time = now;
    AddToSystemTime(&quake.m_Time, 0, 0, 0, 0, 0, -80 * (i + 1));
    quake.m_Latitude = (float)(i % 120) - 60.0f;
    quake.m_Longitude = (float)((i * 7) % 360) - 180.0f;
    quake.m_Depth = 10.0f + (float)(i % 40);
    quake.m_Magnitude = 2.5f + (float)(i % 30) * 0.1f;
    quake.m_Place.Set(u"12 km N of Benchtown, Somewhere");
    (void)list.Add(quake);
  }
  (void)SaveEarthquakes(list, false);
}

struct Fill {
  double ms = 0;
  double updates = 0;
  int rows = 0;
};

Fill FillOnce(HWND main) {
  auto view = std::make_unique<CNVConsoleViewEarthquakeList>();
  g_view = view.get();
  const RECT area{0, 20, 240, 300};
  view->m_rcView = area;
  HDC dc = GetDC(main);
  view->Activate(nullptr, main, dc, area, 0);
  HandleAllMessages();
  Fill fill;
  const uint64_t before = nvgdi::ScreenFrameGeneration();
  const auto start = std::chrono::steady_clock::now();
  int state = 0;
  view->GenerateCache(nullptr, main, dc, area, &state, false, nullptr, 0, nullptr);
  HandleAllMessages();
  fill.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  fill.updates = (double)(nvgdi::ScreenFrameGeneration() - before);
  HWND list = view->m_hList;
  fill.rows = list ? (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : -1;
  view->Deactivate(0);
  ReleaseDC(main, dc);
  g_view = nullptr;
  return fill;
}

// A list view of the locations given, filled once in a view made anew.
template <class View>
Fill FillLocations(HWND main, CWeatherForecast** locations, int count) {
  auto view = std::make_unique<View>();
  g_view = view.get();
  const RECT area{0, 20, 240, 300};
  view->m_rcView = area;
  HDC dc = GetDC(main);
  int state = 0;
  // The first pass makes the list; the one timed fills a list made anew after a reset.
  view->GenerateCache(nullptr, main, dc, area, &state, false, locations, count, nullptr);
  view->Activate(nullptr, main, dc, area, state);
  HandleAllMessages();
  view->ResetCache(-1);
  Fill fill;
  const uint64_t before = nvgdi::ScreenFrameGeneration();
  const auto start = std::chrono::steady_clock::now();
  view->GenerateCache(nullptr, main, dc, area, &state, false, locations, count, nullptr);
  HandleAllMessages();
  fill.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  fill.updates = (double)(nvgdi::ScreenFrameGeneration() - before);
  fill.rows = view->m_hList ? (int)SendMessageW(view->m_hList, LVM_GETITEMCOUNT, 0, 0) : -1;
  view->Deactivate(0);
  ReleaseDC(main, dc);
  g_view = nullptr;
  return fill;
}

// count locations, all enabled, spread over the globe, also as the program's location list.
std::vector<CWeatherForecast*> MakeLocations(int count) {
  std::vector<CWeatherForecast*> locations;
  for (int i = 0; i < count; ++i) {
    auto* location = new CWeatherForecast();
    location->SetCityName((u"Place " + std::u16string(1, (char16_t)(u'A' + i % 26)) +
                           nvtext::FromUtf8(std::to_string(i)))
                              .c_str());
    location->m_Latitude = (double)(i % 120) - 60.0;
    location->m_Longitude = (double)((i * 7) % 360) - 180.0;
    location->m_Enabled = true;
    locations.push_back(location);
  }
  auto** array = new CWeatherForecast*[(size_t)count];
  for (int i = 0; i < count; ++i) array[i] = locations[(size_t)i];
  ReplaceLocationArray(array, count);
  SetEnabledLocationCount(count);
  return locations;
}

void ReportLocationLists(HWND main, int rounds) {
  for (int count : {50, 200}) {
    std::vector<CWeatherForecast*> locations = MakeLocations(count);
    std::vector<double> ms[2], updates[2];
    for (int round = 0; round < rounds; ++round) {
      const Fill forecasts =
          FillLocations<CNVConsoleViewForecasts>(main, locations.data(), count);
      const Fill overview =
          FillLocations<CNVConsoleViewMapOverview>(main, locations.data(), count);
      ms[0].push_back(forecasts.ms);
      updates[0].push_back(forecasts.updates);
      ms[1].push_back(overview.ms);
      updates[1].push_back(overview.updates);
    }
    const char* names[] = {"Forecasts view", "map overview"};
    for (int v = 0; v < 2; ++v) {
      std::fprintf(stderr, "%s of %d locations filled and painted (%zu runs): %s ms, screen "
                   "updates %s\n",
                   names[v], count, ms[v].size(), nvbench::MinAndMedian(ms[v], 1).c_str(),
                   nvbench::MinAndMedian(updates[v], 0).c_str());
    }
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Report(HWND main, int rounds) {
  const int counts[] = {250, 1000};
  std::vector<double> ms[2], updates[2];
  std::mt19937 shuffle(12345);
  bool wrong = false;
  for (int round = 0; round < rounds; ++round) {
    int order[] = {0, 1};
    std::shuffle(std::begin(order), std::end(order), shuffle);
    for (int c : order) {
      StoreQuakes(counts[c]);
      const Fill fill = FillOnce(main);
      if (fill.rows != counts[c]) wrong = true;
      ms[c].push_back(fill.ms);
      updates[c].push_back(fill.updates);
    }
  }
  if (wrong) std::fprintf(stderr, "earthquake list: a fill did not show every quake\n");
  for (int c = 0; c < 2; ++c) {
    std::fprintf(stderr,
                 "earthquake list of %d quakes filled and painted (%zu runs): %s ms, screen "
                 "updates %s\n",
                 counts[c], ms[c].size(), nvbench::MinAndMedian(ms[c], 1).c_str(),
                 nvbench::MinAndMedian(updates[c], 0).c_str());
  }
  const double yardstick = Median(ms[0]);
  std::fprintf(stderr,
               "earthquake list at 1000 (median %.1f ms) against the goal of 150 ms: %.2fx; "
               "against its time at 250 (median %.1f ms): %.2fx (goal: at most 2x)\n",
               Median(ms[1]), Median(ms[1]) / 150.0, yardstick,
               yardstick > 0 ? Median(ms[1]) / yardstick : 0.0);
}

// One fill of 250 quakes, for a profile.
void EarthquakeListFill250(benchmark::State& state) {
  HWND main = FindWindowW(u"BenchConsoleMain", nullptr);
  StoreQuakes(250);
  for (auto _ : state) benchmark::DoNotOptimize(FillOnce(main));
}

BENCHMARK(EarthquakeListFill250)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  const std::string tool = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice'";
  const std::string install = tool + " init >/dev/null 2>&1 && " + tool +
                              " install --files-only '" + NV_BUILD_DIR + "' >/dev/null 2>&1";
  if (std::system(install.c_str()) != 0) return 1;
  DataPaths().Load();
  NVUpdateOptions().Load(nullptr);
  HWND main = MakeMainWindow();
  if (!main) return 1;
  HandleAllMessages();
  Report(main, 7);
  ReportLocationLists(main, 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyWindow(main);
  return 0;
}
