// The shipped skins as pictures: the default console view, the home-screen item and the alerts
// view, painted for three fixture locations at QVGA (96 DPI) and VGA (192 DPI) into the screen
// of a window of this program, with a fixed clock, locale, font and English library. Each is
// compared with its golden PNG in skin/tests/golden by pixel statistics (mean channel difference
// below 1.5 and under 0.5% of pixels far off: text smoothing may differ a little between FreeType
// builds, a layout change does not pass). NV_REGENERATE_GOLDEN=1 writes the golden files anew
// (look at them before committing); a mismatch leaves the picture in the build folder under
// skin_golden_out/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/png_testutil.h"
#include "platform/testing/ui_thread.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 9, 30);  // a Monday, 9:30 UTC

struct Place {
  const char16_t* code;
  const char16_t* name;
  double latitude, longitude;  // longitude West-positive
  float timezone;
  double temperature, high;
  int humidity, windDirection;
  double wind;
  int conditions[6];
  const char16_t* alert;
};

const Place kPlaces[] = {
    {u"PTLIS",
     u"Lisbon",
     38.72,
     9.14,
     1.0f,
     24.0,
     27.0,
     55,
     13,
     14.0,
     {24, 22, 4, 14, 24, 22},
     u"Heat advisory: temperatures up to 36 C in the afternoon. Drink plenty of water."},
    {u"NOOSL", u"Oslo", 59.91, -10.75, 2.0f, 13.5, 16.0, 81, 4, 22.0, {18, 13, 1, 4, 14, 24}, u""},
    {u"AUSYD",
     u"Sydney",
     -33.87,
     -151.21,
     10.0f,
     11.0,
     17.0,
     68,
     8,
     31.0,
     {14, 41, 3, 22, 24, 4},
     u"Strong wind warning for coastal waters from Port Stephens to Ulladulla."},
};

std::unique_ptr<CWeatherForecast> MakePlace(const Place& place) {
  auto location = skintest::MakeLocation(place.code, place.name, kNow, 6, place.high);
  location->m_Latitude = place.latitude;
  location->m_Longitude = place.longitude;
  location->m_Timezone = place.timezone;
  for (int i = 0; i < location->m_ForecastList.GetCount(); ++i)
    location->m_ForecastList.GetRecord(i)->ConditionTextId = place.conditions[i % 6];
  skintest::SetCurrent(*location, timetest::Plus(kNow, -20), place.temperature);
  CWeatherRecord& current = location->m_CurrentRecord;
  current.Humidity = place.humidity;
  current.WindDirection = place.windDirection;
  current.WindSpeed.Set(place.wind, 0);
  current.Pressure.Set(101320.0, 0);
  current.ConditionTextId = place.conditions[0];
  location->m_CurrentConditionsTimeStamp = kNow;
  location->m_ForecastTimeStamp = kNow;
  if (*place.alert) location->SetAlertMsg(0, place.alert);
  return location;
}

struct Scenario {
  const char* skin;  // the file in data/skins
  int viewHeight;    // 96-DPI pixels; 0: the whole screen
};

class SkinGolden : public testing::TestWithParam<std::tuple<int, int, int>> {
 protected:
  void Run(const Scenario& scenario, int placeIndex, bool vga) {
    drawtest::InstallTestFont();
    if (vga) {
      nvtest::SetDeviceDword(u"ScreenWidth", 480);
      nvtest::SetDeviceDword(u"ScreenHeight", 640);
      nvtest::SetDeviceDword(u"DpiX", 192);
      nvtest::SetDeviceDword(u"DpiY", 192);
    }
    drawtest::SetScreenDpi(vga ? 192 : 96);
    envtest::InstallEnglishLibrary();
    DataPaths().Load();
    LoadLanguageId();
    FreeLanguageDll();
    skintest::FixClock(kNow);
    // Hourly downloads, current conditions kept 4 hours and forecasts 8: the fixtures are fresh.
    loctest::SetUpdateOptions(0x1F8303EF, 60, 240, 480);
    // The units a new device has.
    UnitSettings().Load(nullptr);
    const Place& place = kPlaces[placeIndex];
    auto location = MakePlace(place);

    // The skin as the installation holds it.
    const std::string source = std::string(NV_SOURCE_DIR) + "/data/skins/" + scenario.skin;
    std::u16string device = u"\\Skins\\";
    for (char c : std::string(scenario.skin)) device += c == '/' ? u'\\' : static_cast<char16_t>(c);
    ASSERT_TRUE(nvtest::InstallIntoDevice(source, device));

    const int width = vga ? 480 : 240;
    const int height = vga ? 640 : 320;
    const int viewHeight = scenario.viewHeight ? scenario.viewHeight * (vga ? 2 : 1) : height;
    nvtest::UiThread ui(0x00FFFFFF);
    CSkinLayout layout;
    ASSERT_TRUE(layout.SetSkinFile(&device, false, false));
    ui.SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (msg != WM_PAINT || hwnd != ui.Main()) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT all{0, 0, width, height};
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(dc, &all, white);
      DeleteObject(white);
      SkinPaintRequest request;
      request.dc = dc;
      request.rect = RECT{0, 0, width, viewHeight};
      request.exclusion = &request.rect;
      request.hiRes = vga;
      request.location = location.get();
      DisplayCustomView(&layout, request);
      EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    });
    ui.Run([&] {
      InvalidateRect(ui.Main(), nullptr, TRUE);
      UpdateWindow(ui.Main());
    });
    ASSERT_TRUE(ui.Idle());
    ui.SaveScreen(1);
    ASSERT_TRUE(layout.IsLoaded());

    int shotWidth = 0, shotHeight = 0;
    std::vector<uint32_t> drawn;
    const std::string shot = nvtest::DeviceRoot() + "/run/screenshot-1.png";
    ASSERT_TRUE(pngtest::DecodePng(shot, &shotWidth, &shotHeight, &drawn));
    ASSERT_EQ(shotWidth, width);
    ASSERT_EQ(shotHeight, height);

    std::string name = std::filesystem::path(scenario.skin).stem().string() + "_" +
                       std::string(place.code, place.code + 5) + (vga ? "_vga" : "_qvga");
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string golden = std::string(NV_TEST_DATA_DIR) + "/golden/" + name + ".png";
    const char* regenerate = std::getenv("NV_REGENERATE_GOLDEN");
    if (regenerate && *regenerate && std::string(regenerate) != "0") {
      std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
      std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
      std::printf("wrote %s\n", golden.c_str());
      return;
    }
    int goldenWidth = 0, goldenHeight = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(pngtest::DecodePng(golden, &goldenWidth, &goldenHeight, &expected))
        << "missing golden " << golden << " (NV_REGENERATE_GOLDEN=1 writes it)";
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      int worst = 0;
      for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((drawn[i] >> shift) & 0xFF);
        int b = static_cast<int>((expected[i] >> shift) & 0xFF);
        worst = std::max(worst, std::abs(a - b));
      }
      sum += worst;
      far += worst > 64;
    }
    double mean = sum / static_cast<double>(drawn.size());
    double farShare = static_cast<double>(far) / static_cast<double>(drawn.size());
    if (mean >= 1.5 || farShare >= 0.005) {
      const std::string out = nvtest::BuildDir() + "/skin_golden_out/" + name + ".png";
      std::filesystem::create_directories(std::filesystem::path(out).parent_path());
      std::filesystem::copy_file(shot, out, std::filesystem::copy_options::overwrite_existing);
      ADD_FAILURE() << name << ": mean difference " << mean << ", " << farShare * 100
                    << "% of pixels far off; the drawing is in " << out;
    }
  }
};

const Scenario kScenarios[] = {
    {"47002/47139.nvc", 0},
    {"47001/47102.nvc", 76},
    {"47002/Alerts.nvx", 0},
};

TEST_P(SkinGolden, LooksAsItDid) {
  auto [skin, place, vga] = GetParam();
  Run(kScenarios[skin], place, vga != 0);
}

// The console skin's heading names the day it is where the location lies: at 20:00 UTC on a
// Monday it is already Tuesday morning in Sydney and still Monday in Lisbon.
TEST(ShippedSkins, TheConsoleHeadingShowsTheLocationsOwnDate) {
  drawtest::SetScreenDpi(96);
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  LoadLanguageId();
  FreeLanguageDll();
  const SYSTEMTIME evening = timetest::Time(2026, 6, 15, 20, 0);
  skintest::FixClock(evening);
  const std::u16string device = u"\\Skins\\47002\\47139.nvc";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_SOURCE_DIR) + "/data/skins/47002/47139.nvc", device));
  CSkinLayout layout;
  ASSERT_TRUE(layout.SetSkinFile(&device, false, false));
  ASSERT_TRUE(layout.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false));
  struct Case {
    int place;
    const char16_t* date;
  } cases[] = {{2, u"Tuesday 16 June"}, {0, u"Monday 15 June"}};
  for (const Case& c : cases) {
    auto location = MakePlace(kPlaces[c.place]);
    SharedString first, second;
    ASSERT_TRUE(layout.GetHeadingTexts(location.get(), &first, &second));
    EXPECT_EQ(std::u16string(second.GetText()), c.date) << nvtext::ToUtf8(kPlaces[c.place].name);
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultSkins, SkinGolden,
                         testing::Combine(testing::Range(0, 3), testing::Range(0, 3),
                                          testing::Range(0, 2)));

}  // namespace
