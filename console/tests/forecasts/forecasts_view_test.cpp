// The Forecasts view without the console around it: its sort order (missing data last, equal
// rows equal, the chart row first), its columns per mode, what its row painter writes in each
// mode (read back from a recording memory DC), the chart row's bars, and its keys and states.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "core/tests/support/forecast_testutil.h"
#include "console/tests/support/text_calls_testutil.h"
#include "console/views/forecasts/ForecastsColumns.h"
#include "console/views/forecasts/ForecastsCompare.h"
#include "console/views/forecasts/ForecastsModes.h"
#include "console/views/forecasts/ForecastsRowPainter.h"
#include "console/views/forecasts/NVConsoleViewForecasts.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/time/Calendar.h"
#include "platform/draw/recording.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/window/window.h"

namespace {

using consoletest::TextCall;
using consoletest::TextCalls;

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

// Sets the process-wide state the tests read: screen resolution, language library, units and
// temperature layout. Each test that measures or draws calls it first, because the pixel sizes and
// the Celsius texts expected below are written for exactly these values.
void Prepare() {
  ScreenDpi().x = ScreenDpi().y = 96;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = false;
  // The ASSERT is why this helper returns void. When the install fails it leaves Prepare at once,
  // so the paths and units below stay as they were.
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
  DataPaths().Load();
  UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
  UnitSettings().m_SpeedUnits = SPEED_KMH;
  UnitSettings().m_PressureUnits = PRESSURE_HPA;
  UnitSettings().m_DistanceUnits = DISTANCE_KM;
  BaseOptions().m_TempMaxMinLayout = 7;
}

// Today's UTC date at midnight. It serves both as the first forecast day of Location() and as the
// reference date of the columns, so day 0 falls in the first day column.
SYSTEMTIME Today() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = 0;
  return t;
}

// A location at Greenwich on UTC with days from today: day d is the fixture's day d with the
// high temperature given (none for a value below -100).
std::unique_ptr<CWeatherForecast> Location(const char16_t* name, std::vector<double> highs) {
  auto location = std::make_unique<CWeatherForecast>();
  location->SetCityName(name);
  location->m_Latitude = 51.5;
  location->m_Longitude = 0.0;
  location->m_Timezone = 0.0f;
  location->m_TimeZoneID = 4;
  location->m_ForecastSource = 3;
  location->m_Enabled = true;
  // One record is refilled for every day. The branch below either sets or clears the high each
  // time, so no day inherits the high of the day before.
  CWeatherRecord r;
  for (size_t d = 0; d < highs.size(); ++d) {
    forecasttest::FillDay(r, Today(), (int)d, true);
    if (highs[d] < -100) {
      // Only the high is cleared and the day itself is still added. The sort case "a low without
      // its high" needs this: Gamma, given -999 for both days, still ties with Alpha when ordered
      // by the low.
      r.TempHigh.Reset();
    } else {
      r.TempHigh.Set(highs[d], TEMPERATURE_CELSIUS);
    }
    EXPECT_TRUE(location->m_ForecastList.AddOrMerge(r, nullptr, false));
  }
  return location;
}

// ---- Sorting -------------------------------------------------------------------------------

TEST(ForecastsSort, MissingDataLastEqualRowsEqualAndTheChartFirst) {
  Prepare();
  auto alpha = Location(u"Alpha", {20, 21});
  auto beta = Location(u"Beta", {25, 21});
  auto gamma = Location(u"Gamma", {-999, -999});  // days without highs
  auto delta = Location(u"Delta", {-999});
  // A separate object with Alpha's name and values, so a result of 0 has to come from comparing
  // contents and not from comparing the same pointer.
  auto twin = Location(u"Alpha", {20, 21});
  auto empty = Location(u"Empty", {});  // no days at all
  struct Case {
    const char* name;
    int mode;
    // The size of the key names the column, counted from 1: 1 is the location and, in the
    // temperature mode, 2 is the first day. So -3 is day two, where Alpha and Beta both have 21
    // and tie, and -4 is a third day that neither has, which ties as well.
    LPARAM key;
    // In a day column the direction also picks the value compared: descending goes by the high,
    // ascending by the low. With key 2 Gamma ties with Alpha ascending, as both have lows, but
    // comes after it descending, as its highs are missing.
    bool ascending;
    // A null pointer stands for the chart row.
    CWeatherForecast *a, *b;
    // The result for a against b: -1 puts a first, 1 puts b first. Descending by the first day's
    // high, Alpha with 20 against Beta with 25 gives 1, so the warmer Beta leads.
    int result;
  } cases[] = {
      {"names descending first", kForecastsTemperatures, -1, false, alpha.get(), beta.get(), 1},
      {"names ascending", kForecastsTemperatures, 1, true, alpha.get(), beta.get(), -1},
      {"equal names", kForecastsTemperatures, -1, false, alpha.get(), twin.get(), 0},
      {"warmest high first", kForecastsTemperatures, -2, false, alpha.get(), beta.get(), 1},
      {"coldest low first", kForecastsTemperatures, 2, true, alpha.get(), beta.get(), 0},
      {"equal highs on day two", kForecastsTemperatures, -3, false, alpha.get(), beta.get(), 0},
      {"missing last descending", kForecastsTemperatures, -2, false, gamma.get(), alpha.get(), 1},
      {"missing last ascending", kForecastsTemperatures, 2, true, empty.get(), alpha.get(), 1},
      {"a low without its high", kForecastsTemperatures, 2, true, gamma.get(), alpha.get(), 0},
      {"present first", kForecastsTemperatures, 2, false, alpha.get(), gamma.get(), -1},
      {"both missing", kForecastsTemperatures, -2, false, gamma.get(), delta.get(), 0},
      {"a day beyond the forecast", kForecastsTemperatures, -4, false, alpha.get(), beta.get(), 0},
      {"chart row first", kForecastsTemperatures, -2, false, nullptr, alpha.get(), -1},
      {"chart row first either way", kForecastsTemperatures, 2, true, alpha.get(), nullptr, 1},
      {"today's high", kForecastsToday, -3, false, alpha.get(), beta.get(), 1},
      {"timeline has no order", kForecastsIconTimeline, -1, false, alpha.get(), beta.get(), 0},
      {"graph has no order", kForecastsTemperatureGraph, -2, false, alpha.get(), beta.get(), 0},
      {"a column the mode lacks", kForecastsToday, -4, false, alpha.get(), beta.get(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForecastsSortKey sort;
    sort.mode = c.mode;
    sort.reference = Today();
    sort.key = c.key;
    sort.ascending = c.ascending;
    // The exact value is checked, not just its sign, so the comparison has to return -1, 0 or 1.
    EXPECT_EQ(CompareForecastsRows(c.a, c.b, sort), c.result);
    // Consistent: the other way round gives the opposite.
    EXPECT_EQ(CompareForecastsRows(c.b, c.a, sort), -c.result);
  }
}

// ---- Columns -------------------------------------------------------------------------------

TEST(ForecastsColumns, EachModeHasItsColumnsAndTheDaysFitTheChart) {
  Prepare();
  struct Case {
    int mode;
    // The rows of the list, the chart row included. The chart modes' day widths follow from it at
    // twelve pixels a location: 5 items are 4 locations and 48 pixels, 7 items are 6 and 72. 9
    // items would be 8 locations, but the chart stops at seven series, hence 84.
    int items;
    // A day mode has 13 columns: the location and twelve days. That is why the checks below look
    // at columns 1 and 12, the first and the last day.
    size_t columns;
    int dayWidth;  // 0: not a day mode
  } cases[] = {
      {kForecastsToday, 3, 3, 0},        {kForecastsCurrent, 3, 3, 0},     {kForecastsCurrentDetails, 3, 7, 0},
      {kForecastsIconTimeline, 3, 2, 0}, {kForecastsTemperatureGraph, 3, 2, 0},
      {kForecastsTemperatures, 5, 13, 48}, {kForecastsPrecipitation, 6, 13, 60}, {kForecastsHumidity, 7, 13, 72},
      {kForecastsTemperatures, 9, 13, 84}, {kForecastsWind, 3, 13, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.items));
    ForecastsLayoutInput input;
    input.mode = c.mode;
    input.reference = Today();
    input.viewWidth = 240;
    input.viewHeight = 300;
    input.items = c.items;
    input.rowHeight = 30;
    // The layout has to work without a DC and without locations. Context() below also passes no
    // DC.
    const auto columns = LayoutForecastsColumns(nullptr, input);
    ASSERT_EQ(columns.size(), c.columns);
    if (c.dayWidth) {
      EXPECT_EQ(columns[1].width, c.dayWidth);
      EXPECT_EQ(columns[12].width, c.dayWidth);
      EXPECT_FALSE(columns[1].header.empty()) << "a day name";
    }
  }
  // Seven bars of twelve pixels fill the widest day column exactly.
  EXPECT_EQ(ForecastsBarWidth(7) * kForecastsChartSeries, 84);
  // Fewer series get wider bars: three share 48 pixels at 16 each, while seven share 84 at 12
  // each.
  EXPECT_EQ(ForecastsBarWidth(3) * 3, 48);
}

TEST(ForecastsColumns, TheLocationColumnTakesAtMostAThird) {
  Prepare();
  // This test needs a real DC, since the width of the location column depends on how wide the
  // names are when written.
  TMyHdc dc;
  ASSERT_TRUE(dc.Init(nullptr, 10, 10, true, RGB(255, 255, 255)));
  CFontHolder font(dc.GetDC(), -8, FW_NORMAL, nullptr, 0, false, false);
  auto longName = Location(u"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", {10});
  auto shortName = Location(u"Ur", {10});
  ForecastsLayoutInput input;
  input.mode = kForecastsToday;
  input.viewWidth = 240;
  input.viewHeight = 300;
  input.locations = {shortName.get()};
  const int narrow = LayoutForecastsColumns(dc.GetDC(), input)[0].width;
  // A short name takes less than a third, which shows that the third is a limit and not a fixed
  // width.
  EXPECT_LT(narrow, 80);
  input.locations.push_back(longName.get());
  const auto columns = LayoutForecastsColumns(dc.GetDC(), input);
  // A third of the view's 240 pixels is 80. The long name needs more and is held there, although
  // the short name is still in the list.
  EXPECT_EQ(columns[0].width, 80);
  // The conditions take the rest of the width.
  EXPECT_EQ(columns[0].width + columns[1].width + columns[2].width, 240);
}

// ---- Rows ----------------------------------------------------------------------------------

class ForecastsRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Prepare();
    // The canvas is as wide as the view in Context() and the row in Draw(). Change the three
    // together, or the columns laid out no longer match the row painted.
    ASSERT_TRUE(canvas_.Init(nullptr, 700, 60, true, RGB(255, 255, 255)));
    location_ = Location(u"Oneton", {20, 22, 24});
    CWeatherRecord& current = location_->m_CurrentRecord;
    GetSystemTime(&current.Time);
    current.HasTimeOfDay = true;
    // None of the forecast's highs (20, 22 and 24) is 17, so a row that shows 17 degrees has taken
    // it from the current record.
    current.Temperature.Set(17.0, TEMPERATURE_CELSIUS);
    current.Humidity = 64;
    current.WindSpeed.Set(14.0, SPEED_KMH);
    current.WindDirection = 10;
    current.ConditionTextId = 4;
    current.Icon = 4;
    current.Valid = true;
    location_->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  }

  ForecastsRowContext Context(int mode, const SYSTEMTIME& reference) {
    ForecastsLayoutInput input;
    input.mode = mode;
    input.reference = reference;
    input.viewWidth = 700;
    input.viewHeight = 300;
    input.items = 2;
    input.locations = {location_.get()};
    ForecastsRowContext context;
    context.mode = mode;
    context.reference = reference;
    context.fontHeight = 9;
    context.item = 1;
    const auto columns = LayoutForecastsColumns(nullptr, input);
    // The widths come from the real layout, so the painter is tested with the columns the mode
    // gets in the list and not with widths made up for the test.
    for (size_t i = 0; i < columns.size(); ++i) context.columnWidths[i] = columns[i].width;
    return context;
  }

  // The texts of the row by column.
  std::vector<std::vector<std::string>> Draw(const ForecastsRowContext& context) {
    const RECT row{0, 0, 700, 58};
    // One entry more than there are columns, so that edges[i + 1] is the right edge of the last
    // column too.
    int edges[kForecastsListColumns + 1];
    ForecastsColumnEdges(context, row, edges);
    nvgdi::StartRecording(canvas_.GetDC());
    DrawForecastsLocationRow(canvas_.GetDC(), context, *location_, row);
    std::vector<std::vector<std::string>> byColumn(kForecastsListColumns);
    for (const TextCall& call : TextCalls(nvgdi::TakeRecording(canvas_.GetDC()))) {
      for (int i = kForecastsListColumns - 1; i >= 0; --i) {
        // A text belongs to the column its box starts in. Column 0 also takes whatever starts to
        // the right of the last edge, so a stray text shows up as a wrong count beside the name
        // instead of vanishing.
        if (call.box.left >= edges[i] && (call.box.left < edges[i + 1] || i == 0)) {
          byColumn[(size_t)i].push_back(call.text);
          break;
        }
      }
    }
    return byColumn;
  }

  // The part may stand anywhere in a text: "20" is also found in "20/3", and ":" in any time of
  // day.
  static bool Has(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }

  TMyHdc canvas_;
  std::unique_ptr<CWeatherForecast> location_;
};

// What each mode writes where: the recorded texts of one row per mode.
TEST_F(ForecastsRows, EachModeWritesItsValuesInItsColumns) {
  struct Expect {
    int column;
    std::string text;
  };
  struct Case {
    int mode;
    size_t nameColumnTexts;  // the name, and the local time in the modes that show it
    // Day d stands in column d + 1, after the name. The highs are those given in SetUp, so 22 of
    // day 1 is expected in column 2; the lows, such as the 4 in "22/4", come from the fixture's
    // days.
    std::vector<Expect> texts;
  } cases[] = {
      {kForecastsToday, 2, {{2, "20\u00B0C"}, {2, "3\u00B0C"}, {2, "0% "}}},
      {kForecastsCurrent, 1, {{2, "17\u00B0C"}}},
      {kForecastsCurrentDetails, 1, {{2, "17\u00B0C"}, {4, "64%"}, {6, "-"}}},
      {kForecastsTemperatures, 2, {{1, "20"}, {1, "3"}, {2, "22"}, {3, "24"}}},
      {kForecastsPrecipitation, 2, {{1, "20/3"}, {2, "22/4"}, {2, "17%"}}},
      {kForecastsHumidity, 2, {{1, "20/3"}, {1, "40%"}, {3, "52%"}}},
      {kForecastsWind, 2, {}},
      {kForecastsSunTimes, 2, {{1, ":"}, {3, ":"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto columns = Draw(Context(c.mode, Today()));
    // An ASSERT, because the next line reads the first text and must not run when the column is
    // empty.
    ASSERT_EQ(columns[0].size(), c.nameColumnTexts);
    EXPECT_EQ(columns[0][0], "Oneton");
    for (const Expect& e : c.texts) EXPECT_TRUE(Has(columns[(size_t)e.column], e.text)) << e.column << " " << e.text;
    // Degrees read with the degree sign, never the ordinal sign the stored unit texts use.
    for (const auto& texts : columns) EXPECT_FALSE(Has(texts, "\u00BA"));
    if (c.mode == kForecastsSunTimes) {
      EXPECT_EQ(columns[1].size(), 3u) << "sunrise, noon and sunset";
    }
    if (c.mode == kForecastsWind) {
      EXPECT_TRUE(columns[1].empty()) << "only the arrow";
    }
    if (ForecastsHasDayColumns(c.mode)) {
      EXPECT_TRUE(columns[4].empty()) << "three days, three columns";
    }
  }
}

// A location whose today is after the reference date leaves the first day column empty and
// shows its days one column later.
TEST_F(ForecastsRows, ALocationAheadStartsOneColumnLater) {
  SYSTEMTIME yesterday = Today();
  AddToSystemTime(&yesterday, 0, 0, -1, 0, 0, 0);
  const auto columns = Draw(Context(kForecastsTemperatures, yesterday));
  // Column 1 is now yesterday, for which the location has no day. Its day 0 with 20 moves to
  // column 2 and its day 2 with 24 to column 4.
  EXPECT_TRUE(columns[1].empty());
  EXPECT_TRUE(Has(columns[2], "20"));
  EXPECT_TRUE(Has(columns[4], "24"));
}

// The chart row: one series per location row, at most seven, each in its colour at its place
// in the day column; one degree of range still gives bars a height.
TEST_F(ForecastsRows, TheChartRowDrawsOneBarPerLocationAtMostSeven) {
  // Owns the locations while context.charted holds plain pointers to them, so it has to outlive
  // the drawing. Growing the vector moves only the owning pointers; the locations stay where they
  // are.
  std::vector<std::unique_ptr<CWeatherForecast>> locations;
  ForecastsRowContext context;
  context.mode = kForecastsTemperatures;
  context.reference = Today();
  context.columnWidths[0] = 50;
  // Seven bars of twelve pixels fill 84 exactly, so the bar of series s starts 12 * s pixels into
  // its day.
  for (int i = 1; i <= kForecastsDays; ++i) context.columnWidths[i] = 84;
  for (int i = 0; i < 8; ++i) {
    locations.push_back(Location(u"Same", {10, 10}));
    // Every temperature the same: a one-degree range.
    for (int r = 0; r < locations.back()->m_ForecastList.GetCount(); ++r) {
      // The highs are 10 already. With the lows raised to 10 as well, no temperature differs from
      // another.
      locations.back()->m_ForecastList.GetRecord(r)->TempLow.Set(10.0, TEMPERATURE_CELSIUS);
    }
    context.charted.push_back(locations.back().get());
  }
  TMyHdc chart;
  // Wide enough for the name column and three of the twelve days: two with data and one that has
  // to stay empty.
  ASSERT_TRUE(chart.Init(nullptr, 50 + 84 * 3, 40, true, RGB(255, 255, 255)));
  DrawForecastsChartRow(chart.GetDC(), context, RECT{0, 0, 50 + 84 * 3, 38});
  auto coloured = [&](COLORREF colour, int left, int right) {
    int count = 0;
    for (int x = left; x < right; ++x) {
      for (int y = 0; y < 40; ++y) count += GetPixel(chart.GetDC(), x, y) == colour;
    }
    return count;
  };
  for (int series = 0; series < kForecastsChartSeries; ++series) {
    SCOPED_TRACE(series);
    const int left = 50 + 12 * series;
    EXPECT_GT(coloured(ForecastsSeriesColour(series), left, left + 11), 0) << "its bar in the first day";
    // Looks at the next bar's place, cut off at 134, where the first day ends (50 + 84). Series 0
    // is checked from 62 to 74; for series 6 the range runs from 134 to 134 and is empty.
    EXPECT_EQ(coloured(ForecastsSeriesColour(series), left + 12, left + 24 > 134 ? 134 : left + 24), 0)
        << "and nowhere else in that day";
  }
  EXPECT_EQ(coloured(ForecastsSeriesColour(0), 50 + 84 * 2, 50 + 84 * 3), 0) << "two days, two columns";
}

// ---- The view ------------------------------------------------------------------------------

TEST(ForecastsView, KeysAndNextStepThroughTheModesAndStopAtTheEnds) {
  Prepare();
  CNVConsoleViewForecasts view;
  int state = kForecastsToday;
  EXPECT_FALSE(view.OnKeyLeft(&state, VK_LEFT)) << "the shell moves to the tab before";
  EXPECT_EQ(state, kForecastsToday);
  // Each step has to report that it was handled; after the last one the view stands in its last
  // mode, where RIGHT is refused.
  for (int mode = 1; mode < kForecastsModes; ++mode) EXPECT_TRUE(view.OnKeyRight(&state, VK_RIGHT));
  EXPECT_EQ(state, kForecastsTemperatureGraph);
  EXPECT_FALSE(view.OnKeyRight(&state, VK_RIGHT));
  EXPECT_TRUE(view.OnKeyLeft(&state, VK_LEFT));
  EXPECT_EQ(state, kForecastsSunTimes);
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  // Refused by the setting and not for want of a next mode: the state is still the sun times, and
  // the same call succeeds below once the setting is on.
  EXPECT_FALSE(view.OnNext(&state));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_TRUE(view.OnNext(&state));
  EXPECT_EQ(state, kForecastsTemperatureGraph);
  EXPECT_FALSE(view.OnNext(&state));
  // The settings outlive this test, so the option is left switched off for those that follow.
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
}

TEST(ForecastsView, AStateThatNamesNoModeShowsTheCurrentConditions) {
  Prepare();
  CNVConsoleViewForecasts view;
  auto one = Location(u"One", {10});
  auto two = Location(u"Two", {12});
  CWeatherForecast* locations[] = {one.get(), two.get()};
  consoletest::ListedLocations listed{one.get(), two.get()};
  nvtest::UiThread ui;
  // The values just outside the valid modes, 0 to 9. GenerateCache has to correct the caller's
  // state as well as its own mode.
  for (int given : {-1, 10}) {
    int state = given;
    ui.Run([&] {
      view.GenerateCache(nullptr, ui.Main(), nullptr, RECT{0, 0, 240, 300}, &state, false, locations, 2, nullptr);
    });
    EXPECT_EQ(state, kForecastsCurrent);
    EXPECT_EQ(view.GetDisplayMode(), kForecastsCurrent);
  }
  // The list's rows: the two locations, no chart row in this mode.
  int items = 0;
  // -1 tells a missing list window from a list without rows.
  ui.Run([&] { items = view.m_hList ? (int)SendMessageW(view.m_hList, LVM_GETITEMCOUNT, 0, 0) : -1; });
  EXPECT_EQ(items, 2);
  // The list has to go on the UI thread while that still runs: ui is declared after view and is
  // therefore destroyed before it.
  ui.Run([&] { view.Deactivate(0); });
}

TEST(ForecastsView, OnlyTheWholeViewReasonsMakeItDirty) {
  CNVConsoleViewForecasts view;
  view.SetDirty(false, -2);
  // Nothing is cleared between these reasons, since each has to leave the view clean. The loop
  // below clears before each one, so that every reason has to make the view dirty by itself.
  for (int reason : {0, 3, -3, -4, -5, -7}) {
    view.SetDirty(true, reason);
    EXPECT_FALSE(view.IsDirty()) << reason;
  }
  for (int reason : {-1, -2, -6}) {
    view.SetDirty(false, -2);
    view.SetDirty(true, reason);
    EXPECT_TRUE(view.IsDirty()) << reason;
  }
}

TEST(ForecastsView, RowsAreAsHighAsTheirModeNeeds) {
  Prepare();
  struct Case {
    // The icon size and text height in pixels, then the row height expected. An icon 16 pixels
    // larger adds only 11 pixels in the timeline (45 to 56) and 3 in the today mode (47 to 50), so
    // the height is not simply the icon plus a margin.
    int mode, icon, text, height;
  } cases[] = {
      {kForecastsTemperatures, 32, 12, 38}, {kForecastsSunTimes, 32, 12, 45}, {kForecastsIconTimeline, 32, 12, 45},
      {kForecastsIconTimeline, 48, 12, 56}, {kForecastsToday, 32, 12, 47},    {kForecastsToday, 48, 12, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(CNVConsoleViewForecasts::RowHeight(c.mode, c.icon, c.text), c.height);
  }
}

}  // namespace
