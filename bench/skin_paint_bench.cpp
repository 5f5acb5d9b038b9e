// The skin engine's two costs: reading the shipped skins (microseconds per parse), and laying
// out and painting the default console view for three locations of data at QVGA (240 x 320,
// 96 DPI) and VGA (480 x 640, 192 DPI) into an off-screen bitmap (milliseconds per paint; the
// goal is a VGA paint under 5 ms); and painting a skin of forty image objects of one picture of
// 8192 x 4096 pixels at QVGA, whose picture is decoded once per load (the goal is a paint after
// the first under 50 ms: forty mixes of the view's 76800 pixels, never the picture decoded; each
// paint once decoded all forty pictures, minutes of processor for the first screen).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "core/drawing/AlphaImage.h"
#include "core/tests/support/png_testutil.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/time/Calendar.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/DisplayCustomView.h"

namespace {

const char* const kSkins[] = {"47002/47139.nvc", "47001/47102.nvc", "47002/Alerts.nvx"};

std::u16string DevicePath(const std::string& skin) {
  std::u16string path = u"\\Skins\\";
  for (char c : skin) path += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return path;
}

void InstallSkins() {
  namespace fs = std::filesystem;
  for (const char* skin : kSkins) {
    fs::path to = fs::path(nvbench::DeviceRootPath()) / "fs" / "Skins" / skin;
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(NV_SOURCE_DIR) / "data" / "skins" / skin, to,
                  fs::copy_options::overwrite_existing);
  }
}

void SetDpi(int dpi) {
  ScreenDpi().x = ScreenDpi().y = dpi;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = dpi > 139;
}

// A location with current conditions and six forecast days from today.
std::unique_ptr<CWeatherForecast> MakeLocation(const char16_t* code, const char16_t* name,
                                               double temperature) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  auto location = std::make_unique<CWeatherForecast>();
  location->SetCityCode(code);
  location->SetCityName(name);
  location->m_Enabled = true;
  location->m_WeatherLoaded = true;
  location->m_ForecastSource = 1;
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  location->m_Latitude = 45;
  location->m_CurrentConditionsTimeStamp = now;
  location->m_ForecastTimeStamp = now;
  for (int i = 0; i < 6; ++i) {
    CWeatherRecord day;
    day.Time = now;
    AddToSystemTime(&day.Time, 0, 0, i, 0, 0, 0);
    day.Time.wHour = day.Time.wMinute = day.Time.wSecond = day.Time.wMilliseconds = 0;
    day.TempHigh.Set(temperature + i, 0);
    day.TempLow.Set(temperature - 8 + i, 0);
    day.ConditionTextId = day.Icon = 24 - i;
    day.Valid = true;
    location->m_ForecastList.AddOrMerge(day, nullptr, false);
  }
  CWeatherRecord& current = location->m_CurrentRecord;
  current.Time = now;
  current.HasTimeOfDay = true;
  current.Temperature.Set(temperature, 0);
  current.Humidity = 60;
  current.WindSpeed.Set(12, 0);
  current.ConditionTextId = current.Icon = 4;
  current.Valid = true;
  return location;
}

void BM_ParseSkin(benchmark::State& state) {
  const std::u16string path = DevicePath(kSkins[state.range(0)]);
  const RECT rect{0, 0, 240, 320};
  for (auto _ : state) {
    CSkinLayout layout;
    (void)layout.SetSkinFile(&path, false, false);
    benchmark::DoNotOptimize(layout.LoadSkin(rect, false, false, false, false));
  }
  state.SetLabel(kSkins[state.range(0)]);
}
BENCHMARK(BM_ParseSkin)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PaintConsoleView(benchmark::State& state) {
  const bool vga = state.range(0) != 0;
  SetDpi(vga ? 192 : 96);
  const int width = vga ? 480 : 240, height = vga ? 640 : 320;
  std::vector<std::unique_ptr<CWeatherForecast>> locations;
  locations.push_back(MakeLocation(u"PTLIS", u"Lisbon", 24));
  locations.push_back(MakeLocation(u"NOOSL", u"Oslo", 14));
  locations.push_back(MakeLocation(u"AUSYD", u"Sydney", 11));

  HDC dc = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  const std::u16string path = DevicePath(kSkins[0]);
  CSkinLayout layout;
  (void)layout.SetSkinFile(&path, false, false);
  RECT rect{0, 0, width, height};
  size_t next = 0;
  for (auto _ : state) {
    FillRect(dc, &rect, white);
    RECT exclusion = rect;
    SkinPaintRequest request;
    request.dc = dc;
    request.rect = rect;
    request.exclusion = &exclusion;
    request.hiRes = vga;
    request.location = locations[next++ % locations.size()].get();
    DisplayCustomView(&layout, request);
  }
  state.SetLabel(vga ? "VGA 480x640" : "QVGA 240x320");
  DeleteObject(white);
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_PaintConsoleView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintSkinOfLargePictures(benchmark::State& state) {
  namespace fs = std::filesystem;
  SetDpi(96);
  InitImagingFactory();
  const fs::path folder = fs::path(nvbench::DeviceRootPath()) / "fs" / "Skins" / "large";
  fs::create_directories(folder);
  const std::vector<uint8_t> png = pngtest::EncodeBlackPng(8192, 4096);
  std::ofstream(folder / "large.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream skin(folder / "large.nvc");
  for (int i = 0; i < 40; ++i) skin << ";IMAGE\nlarge.png\n0,0,10,10\n\n";
  skin.close();
  auto location = MakeLocation(u"PTLIS", u"Lisbon", 24);
  HDC dc = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 320);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  const std::u16string path = DevicePath("large/large.nvc");
  CSkinLayout layout;
  (void)layout.SetSkinFile(&path, false, false);
  RECT rect{0, 0, 240, 320};
  auto paint = [&] {
    RECT exclusion = rect;
    SkinPaintRequest request;
    request.dc = dc;
    request.rect = rect;
    request.exclusion = &exclusion;
    request.location = location.get();
    DisplayCustomView(&layout, request);
  };
  // The first paint loads the skin and decodes its picture; the paints timed are the later ones.
  paint();
  for (auto _ : state) paint();
  state.SetLabel("QVGA 240x320, 40 x 8192x4096");
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseImagingFactory();
}
BENCHMARK(BM_PaintSkinOfLargePictures)->Unit(benchmark::kMillisecond);

// Hourly downloads with current conditions kept 4 hours and forecasts 8, so the made-up weather
// counts as fresh and every keyword has its value.
void UseFreshWeatherOptions() {
  const char16_t* update = NV_REGISTRY_KEY u"\\Update";
  const char16_t* other = NV_REGISTRY_KEY u"\\Update\\Other";
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, update, u"UpdateType", 0x1F8303EF);
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, update, u"ExpireCurrentConditions", 240);
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, other, u"UpdateRate", 60);
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, other, u"ForecastUpdateRate", 480);
  NVUpdateOptions().Load(nullptr);
  UnitSettings().Load(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  InstallSkins();
  UseFreshWeatherOptions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
