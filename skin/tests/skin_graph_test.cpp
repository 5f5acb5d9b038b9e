// Graph objects: the words of the graph line, and charts read back from their pixels — day and
// night bands (and the single colour of a polar day), hour ticks, and a temperature curve that
// follows its records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/tests/support/png_testutil.h"
#include "skin/objects/SkinGraphObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);  // 10:00 UTC
constexpr uint32_t kDayColour = 0xCCCCFF;
constexpr uint32_t kNightColour = 0x999999;
constexpr uint32_t kRed = 0xFF0000;

CSkinGraphObject* LoadGraph(CSkinLayout& layout, const std::string& line) {
  skintest::WriteSkin("g.nvc", ";GRAPH\n" + line + "\n0,0,200,60\n");
  if (!skintest::SetFile(layout, "g.nvc") ||
      !layout.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false) ||
      layout.ObjectCount() < 1 || !layout.Object(0) ||
      layout.Object(0)->TypeId() != SkinObjectType::Graph)
    return nullptr;
  return static_cast<CSkinGraphObject*>(layout.Object(0));
}

class SkinGraph : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    m_Location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
    m_Location->m_Latitude = 38.7;
    m_Location->m_Longitude = 9.1;
  }

  // An hourly record at the hour after now (UTC clock, location at UTC) with the temperature.
  void AddHour(int hour, double temperature) {
    CWeatherRecord record;
    record.Time = timetest::Plus(kNow, hour * 60);
    record.HasTimeOfDay = true;
    record.FromList = true;
    record.Temperature.Set(temperature, 0);
    record.Icon = 1;
    record.Valid = true;
    ASSERT_TRUE(m_Location->m_ForecastList.AddOrMerge(record, nullptr, false));
    m_Location->m_ForecastList.SortByDate(true);
  }

  void Paint(const std::string& line) {
    skintest::WriteSkin("graph.nvc", ";GRAPH\n" + line + "\n0,0,240,60\n");
    m_Layout = std::make_unique<CSkinLayout>();
    ASSERT_TRUE(skintest::SetFile(*m_Layout, "graph.nvc"));
    m_Dib = std::make_unique<drawtest::Dib>(240, 60, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = m_Dib->dc();
    request.rect = RECT{0, 0, 240, 60};
    request.location = m_Location.get();
    DisplayCustomView(m_Layout.get(), request);
    SavePicture(line);
  }

  // With NV_TEST_PICTURES set, each chart is kept there as a PNG to look at.
  void SavePicture(const std::string& line) const {
    std::string name = line;
    for (char& c : name)
      if (!isalnum(static_cast<unsigned char>(c)))
        c = '_';
    pngtest::KeepTestPicture(*m_Dib, "graph_" + name);
  }

  int Count(uint32_t colour) const {
    return drawtest::Find(*m_Dib, [colour](uint32_t p) { return p == colour; }).count;
  }

  std::unique_ptr<CWeatherForecast> m_Location;
  std::unique_ptr<CSkinLayout> m_Layout;
  std::unique_ptr<drawtest::Dib> m_Dib;
};

}  // namespace

TEST(SkinGraphLines, WordsOfTheGraphLine) {
  drawtest::SetScreenDpi(96);
  struct Case {
    const char* line;
    int kind;
    int span;
    bool hourly;
    bool bands;
  } cases[] = {
      {"TEMP 48HOURS", 1, 48, true, true},
      {"TEMP 48 HOURS", 1, 24, true, true},
      {"BARO", 4, 168, true, true},
      {"BARO 48HOURS", 4, 48, true, true},
      {"RAIN 3DAYS", 2, 72, false, true},
      {"ICON DAYS", 5, 120, false, true},
      {"HUMID DAILY", 3, 24, false, true},
      {"LEGEND", 6, 24, true, true},
      {"TEMP NOLEGEND", 1, 24, true, false},
      {"ALL", 0, 24, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    CSkinGraphObject* graph = LoadGraph(layout, c.line);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetKind(), c.kind);
    EXPECT_EQ(graph->SpanHours(), c.span);
    EXPECT_EQ(graph->IsHourly(), c.hourly);
    EXPECT_EQ(graph->HasBands(), c.bands);
  }
  CSkinLayout layout;
  CSkinGraphObject* graph = LoadGraph(layout, "TEMP COLOR-255-0-0");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->CurveColour(), RGB(255, 0, 0));
}

TEST_F(SkinGraph, DayAndNightBandsWithTicks) {
  Paint("LEGEND");
  // Lisbon from 10:00 UTC for a day: the afternoon, the night, the next morning.
  EXPECT_GT(Count(kDayColour), 0);
  EXPECT_GT(Count(kNightColour), 0);
  EXPECT_EQ(m_Dib->At(20, 20), kDayColour);
  EXPECT_EQ(m_Dib->At(150, 20), kNightColour);
  // Ticks every three hours rise from the bottom edge: 12:00 to 9:00 the next morning.
  int ticks = 0;
  for (int x = 0; x < 240; ++x)
    if (m_Dib->At(x, 59) == 0x000000)
      ++ticks;
  EXPECT_GE(ticks, 8);
  EXPECT_LE(ticks, 9);
}

TEST_F(SkinGraph, MidnightSunFillsTheWholeChartWithTheDayColour) {
  m_Location->m_Latitude = 69.6;
  m_Location->m_Longitude = -18.9;
  Paint("LEGEND");
  EXPECT_GT(Count(kDayColour), 0);
  EXPECT_EQ(Count(kNightColour), 0);
}

TEST_F(SkinGraph, TemperatureCurveFollowsItsRecords) {
  for (int hour = 1; hour <= 12; ++hour)
    AddHour(hour, 10 + hour);
  Paint("TEMP NOLEGEND COLOR-255-0-0");
  drawtest::Ink curve = drawtest::Find(*m_Dib, [](uint32_t p) { return p == kRed; });
  ASSERT_GT(curve.count, 0);
  // Hours 1 to 12 of a 24-hour span: the left half of the box.
  EXPECT_GE(curve.box.left, 8);
  EXPECT_LE(curve.box.right, 125);
  // Warmer later: the curve's left end lies lower than its right end.
  int leftY = -1, rightY = -1;
  for (int y = 0; y < 60; ++y) {
    if (m_Dib->At(curve.box.left, y) == kRed)
      leftY = y;
    if (rightY < 0 && m_Dib->At(curve.box.right - 1, y) == kRed)
      rightY = y;
  }
  EXPECT_GT(leftY, rightY);
  // A span of no hours still paints, as one hour.
  Paint("TEMP NOLEGEND 0HOURS COLOR-255-0-0");
  EXPECT_EQ(Count(kRed), 0);
}
