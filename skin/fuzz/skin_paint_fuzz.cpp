// libFuzzer target over skins: a skin file is read, laid out and painted, as the console does
// with a downloaded or hand-made skin. Any file must load and paint without a crash, undefined
// behaviour (geometry sums, font sizes, number casts), a read outside a buffer or a hang, and a
// file that names itself as a sub-view or window page must stay bounded.
//
// Every input is the skin file "\Skins\fuzz\fuzz.nvc" (so it can name itself), painted for a
// location with three forecast days and current conditions into a small 32-bit bitmap.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/WeatherForecast.h"
#include "platform/draw/gdi.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/DisplayCustomView.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 128;
const char16_t kSkinPath[] = u"\\Skins\\fuzz\\fuzz.nvc";

std::string& HostSkinFile() {
  static std::string file;
  return file;
}

SYSTEMTIME Today() {
  SYSTEMTIME t = {};
  t.wYear = 2026;
  t.wMonth = 6;
  t.wDay = 15;
  t.wHour = 10;
  return t;
}

std::unique_ptr<CWeatherForecast> MakeLocation() {
  auto location = std::make_unique<CWeatherForecast>();
  location->SetCityCode(u"FUZZ");
  location->SetCityName(u"Fuzz Town");
  location->m_Enabled = true;
  location->m_ForecastSource = 1;
  location->m_WeatherLoaded = true;
  for (int i = 0; i < 3; ++i) {
    CWeatherRecord day;
    day.Time = Today();
    day.Time.wDay = static_cast<WORD>(15 + i);
    day.Time.wHour = 0;
    day.HasTimeOfDay = false;
    day.FromList = true;
    day.TempHigh.Set(20.0 + i, 0);
    day.TempLow.Set(12.0 + i, 0);
    day.ConditionTextId = 1 + i;
    day.Icon = 1 + i;
    day.Valid = true;
    (void)location->m_ForecastList.AddOrMerge(day, nullptr, false);
  }
  location->m_ForecastList.SortByDate(true);
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  CWeatherRecord& current = location->m_CurrentRecord;
  current.Time = Today();
  current.HasTimeOfDay = true;
  current.Temperature.Set(18.0, 0);
  current.Humidity = 60;
  current.ConditionTextId = 3;
  current.Icon = 3;
  current.Valid = true;
  return location;
}

class CBitmap {
 public:
  CBitmap() {
    m_dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_previous = SelectObject(m_dc, m_bitmap);
  }
  ~CBitmap() {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  HDC dc() const { return m_dc; }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-skin-fuzz");
  const std::filesystem::path fs = std::filesystem::path(std::getenv("NIMBOVA_DEVICE")) / "fs";
  std::filesystem::create_directories(fs / "Skins" / "fuzz");
  std::filesystem::create_directories(fs / "fonts");
  HostSkinFile() = (fs / "Skins" / "fuzz" / "fuzz.nvc").string();
  // A fixed font, so that the text paths run whatever fonts the host has.
  std::error_code ignored;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fs / "fonts" / "DejaVuSans.ttf",
                             ignored);
  AddFontResourceW(u"\\fonts\\DejaVuSans.ttf");
  (void)RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", u"Etc/UTC");
  const SYSTEMTIME now = Today();
  (void)SetSystemTime(&now);
  ScreenDpi().x = ScreenDpi().y = 96;
  ScreenDpi().base = 96;
  InitImagingFactory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(HostSkinFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static std::unique_ptr<CWeatherForecast> location = MakeLocation();
  auto layout = std::make_unique<CSkinLayout>();
  const std::u16string path = kSkinPath;
  if (!layout->SetSkinFile(&path, false, false)) return 0;
  if (!layout->LoadSkin(RECT{0, 0, kWidth, kHeight}, false, false, false, false)) return 0;
  CBitmap bitmap;
  RECT exclusion = {0, 0, kWidth, kHeight};
  CTouchTargetList targets;
  SkinPaintRequest request;
  request.dc = bitmap.dc();
  request.rect = RECT{0, 0, kWidth, kHeight};
  request.exclusion = &exclusion;
  request.location = location.get();
  request.targets = &targets;
  DisplayCustomView(layout.get(), request);
  return 0;
}
