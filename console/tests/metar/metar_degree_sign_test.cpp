// The METAR views write degrees with the degree sign: the stored unit texts carry the ordinal
// sign (other programs rely on it), which must not reach the screen. Every text the station
// report, a list row and a map panel draw, in each temperature unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "console/tests/support/metar_testutil.h"
#include "console/views/metar/MetarReportTexts.h"
#include "console/views/metar/NVConsoleViewMetarList.h"
#include "console/views/metar/NVConsoleViewMetarMap.h"
#include "console/views/metar/NVConsoleViewMetarStation.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "core/locations/WeatherForecast.h"
#include "core/records/ConsoleSettings.h"
#include "platform/draw/recording.h"
#include "platform/text/wtext.h"

namespace {

const std::string kOrdinal = "\u00BA";
const std::string kDegree = "\u00B0";

class MetarDegrees : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(metartest::SetUp(&location_));
    location_.m_ActiveStation = 0;
    UnitSettings().m_TemperatureUnits = GetParam();
  }
  void TearDown() override { UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS; }

  // Whether a drawn text holds a temperature's or a position's degrees, and none as the
  // ordinal sign.
  static void ExpectDegreeSigns(const std::vector<std::string>& texts, size_t atLeast) {
    size_t degrees = 0;
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find(kOrdinal), std::string::npos) << text;
      degrees += text.find(kDegree) != std::string::npos;
    }
    EXPECT_GE(degrees, atLeast);
  }

  static std::vector<std::string> Texts(const std::vector<nvgdi::DrawnText>& drawn) {
    std::vector<std::string> texts;
    for (const nvgdi::DrawnText& d : drawn) texts.push_back(nvtext::ToUtf8(d.text.c_str()));
    return texts;
  }

  CWeatherForecast location_;
  consoletest::ListedLocations listed_{&location_};
};

TEST_P(MetarDegrees, TheStationReportDrawsTheDegreeSign) {
  CNVConsoleViewMetarStation view;
  CWeatherForecast* locations[] = {&location_};
  int state = 0;
  nvgdi::WatchDrawnTexts(true);
  view.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, 320}, &state, false, locations, 1,
                     nullptr);
  const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
  nvgdi::WatchDrawnTexts(false);
  // The temperature and the dew point.
  ExpectDegreeSigns(Texts(drawn), 2);
}

TEST_P(MetarDegrees, AListRowDrawsTheDegreeSign) {
  CNVConsoleViewMetarList view;
  view.m_pLocation = &location_;
  int widths[CNVConsoleViewMetarList::kColumns];
  for (int& w : widths) w = 100;
  TMyHdc canvas;
  ASSERT_TRUE(canvas.Init(nullptr, 1600, 40, true, RGB(255, 255, 255)));
  CFontHolder font(canvas.GetDC(), -9.0f, 400, nullptr, 0, false, false);
  nvgdi::WatchDrawnTexts(true);
  view.PaintRow(canvas.GetDC(), 0, RECT{0, 0, 1600, 38}, true, widths);
  const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
  nvgdi::WatchDrawnTexts(false);
  view.m_pLocation = nullptr;
  // The temperature, feels like, here, the dew point, the longitude and the latitude.
  ExpectDegreeSigns(Texts(drawn), 6);
}

TEST_P(MetarDegrees, AMapPanelWritesTheDegreeSign) {
  CNVConsoleViewMetarMap view;
  CWeatherForecast* locations[] = {&location_};
  int state = 0;
  const DWORD bits = SLVIEW_METAR_PANELS | SLVIEW_METAR_HUMIDITY;
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_REPORT_TEXT, false, 1);
  ConsoleSettings().SetViewSettings(bits, true, 1);
  view.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, 268}, &state, false, locations, 1,
                     nullptr);
  const std::string panel = nvtext::ToUtf8(view.StationPanelText(0, true).GetText());
  ConsoleSettings().SetViewSettings(bits, false, 1);
  // The temperature and the dew point.
  EXPECT_EQ(panel.find(kOrdinal), std::string::npos) << panel;
  const size_t first = panel.find(kDegree);
  ASSERT_NE(first, std::string::npos) << panel;
  EXPECT_NE(panel.find(kDegree, first + 1), std::string::npos) << panel;
}

INSTANTIATE_TEST_SUITE_P(Units, MetarDegrees,
                         ::testing::Values(TEMPERATURE_CELSIUS, TEMPERATURE_FAHRENHEIT));

}  // namespace
