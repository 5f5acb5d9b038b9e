// The Forecast view without the console around it: its columns per mode, what its row painter
// writes in each cell (read back from a recording memory DC), its keys and "Next", its dirty
// rule, heading, availability, menus and commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "console/tests/support/text_calls_testutil.h"
#include "console/views/forecast/ForecastColumns.h"
#include "console/views/forecast/ForecastRowPainter.h"
#include "console/views/forecast/NVConsoleViewForecast.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSetRegistry.h"
#include "core/locations/WeatherForecast.h"
#include "core/records/ConsoleSettings.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/recording.h"
#include "platform/menu/menu.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "platform/text/wtext.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

using consoletest::TextCall;
using consoletest::TextCalls;

// The device folder that InstallLanguage copies the language library into.
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

// Puts the English texts on the test device and fixes the units, so that expected strings such as
// "20/12", "99 km/h" and "hPa" hold. All three fixtures call it from SetUp.
void InstallLanguage() {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        kInstall + u"\\NV_ENU.dll"));
  DataPaths().Load();
  // The units and options are shared by the whole process, so they are set anew for each test and
  // a value left by an earlier one does not count.
  UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
  UnitSettings().m_SpeedUnits = SPEED_KMH;
  UnitSettings().m_PressureUnits = PRESSURE_HPA;
  BaseOptions().m_TempMaxMinLayout = 7;  // what a device without the option loads: high/low
}

// The screen's DPI is global too: fixtures start from it, and DrawnInCell comes back to it after
// drawing at another DPI.
void At96Dpi() {
  ScreenDpi().x = ScreenDpi().y = 96;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = false;
}

// ---- Columns -------------------------------------------------------------------------------

struct ColumnCase {
  const char* name;
  // A plain number, so that a case can also pass a value outside the four modes, such as 9.
  int mode;
  bool wide;
  bool pressure;
  // Header text ids from left to right; the comparison covers their order as well as their number.
  std::vector<int> headers;
};

// The columns are measured in the list's font on a memory DC, at 96 DPI in English.
class ForecastColumns : public ::testing::Test {
 protected:
  // The DC has to exist before the font, which is created from its handle.
  void SetUp() override {
    At96Dpi();
    InstallLanguage();
    ASSERT_TRUE(dc.Init(nullptr, 10, 10, true, RGB(255, 255, 255)));
    font = std::make_unique<CFontHolder>(dc.GetDC(), -8, FW_NORMAL, nullptr, 0, false, false);
  }
  TMyHdc dc;
  // Declared after dc and therefore destroyed before it, as the font was made with that DC's
  // handle.
  std::unique_ptr<CFontHolder> font;
};

// Pressure adds its column, 30031, in the details only: sun and moon, hourly and mode 9 also ask
// for it and get none. Mode 9 falls back to the three summary columns even with the wide flag set.
// The wide details insert 30065 and 30458 and move 30010 ahead of 30029, while pressure stays
// last.
TEST_F(ForecastColumns, EachModeLaysOutItsHeadersAndNoMore) {
  const ColumnCase cases[] = {
      {"summary", 0, false, false, {30060, 30065, 30035}},
      {"details", 1, false, false, {30060, 30029, 30027, 30010}},
      {"details with pressure", 1, false, true, {30060, 30029, 30027, 30010, 30031}},
      {"wide details", 1, true, false, {30060, 30065, 30010, 30458, 30029, 30027}},
      {"wide details with pressure",
       1,
       true,
       true,
       {30060, 30065, 30010, 30458, 30029, 30027, 30031}},
      {"sun and moon", 2, false, true, {30060, 30001, 30002, 30062, 30063}},
      {"hourly", 3, false, true, {30060, 30065, 30010, 30458, 30009, 30012}},
      {"a state that names no mode", 9, true, true, {30060, 30065, 30035}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ForecastLayoutInput input;
    input.mode = c.mode;
    input.detailsWide = c.wide;
    input.hasPressure = c.pressure;
    input.cacheWidth = 240;
    input.cacheHeight = 250;
    input.iconSize = 32;
    std::vector<int> headers;
    // The null DC makes the layout use its fallback widths; the choice of columns must not depend
    // on measuring.
    for (const ForecastColumn& column : LayoutForecastColumns(nullptr, input))
      headers.push_back(column.headerId);
    EXPECT_EQ(headers, c.headers);
  }
}

// Runs once with fallback widths and once with measured ones. The expected width is worked out
// from the other columns of the same result and not from fixed pixels, so the same sums hold both
// times.
TEST_F(ForecastColumns, TheFlexibleColumnTakesWhatTheOthersLeave) {
  for (HDC measure : {HDC(nullptr), dc.GetDC()}) {
    SCOPED_TRACE(measure ? "measured" : "fallback widths");
    ForecastLayoutInput input;
    input.cacheWidth = 240;
    input.cacheHeight = 250;
    // Five rows of 40 make 200 and fit the height of 250; the ten rows used further down make 400
    // and bring in the scroll bar.
    input.rows = 5;
    input.rowHeight = 40;
    input.iconSize = 32;
    // Summary: the condition column is the rest of the width.
    std::vector<ForecastColumn> c = LayoutForecastColumns(measure, input);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].width, 240 - c[0].width - c[2].width);
    // More rows than fit: the scroll bar's width is kept free.
    input.rows = 10;
    c = LayoutForecastColumns(measure, input);
    EXPECT_EQ(c[1].width, 240 - c[0].width - c[2].width - GetSystemMetrics(SM_CXVSCROLL));
    // Back to rows that fit, or the scroll bar's width would have to enter the sums for the
    // details as well.
    input.rows = 5;
    // Narrow details without pressure: the wind column gets all the rest.
    input.mode = kForecastDetails;
    c = LayoutForecastColumns(measure, input);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[3].width, 240 - c[0].width - c[1].width - c[2].width);
    // With pressure, the pressure column is taken off the wind column.
    input.hasPressure = true;
    // At 480 the wind column has more than its minimum left, so plain subtraction gives its width.
    // In too narrow a view the columns add up to more than the view, as the next test shows.
    input.cacheWidth = 480;
    c = LayoutForecastColumns(measure, input);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_GT(c[4].width, 0);
    EXPECT_EQ(c[3].width, 480 - c[0].width - c[1].width - c[2].width - c[4].width);
  }
}

// On a narrow screen what the others leave is too little for the wind's arrow and its texts:
// the wind column keeps room for them and the list scrolls sideways.
TEST_F(ForecastColumns, TheWindKeepsRoomForItsArrowAndTexts) {
  ForecastLayoutInput input;
  input.mode = kForecastDetails;
  input.hasPressure = true;
  input.cacheWidth = 160;
  input.cacheHeight = 250;
  const std::vector<ForecastColumn> c = LayoutForecastColumns(dc.GetDC(), input);
  ASSERT_EQ(c.size(), 5u);
  SIZE speed{};
  // The number is the length of the text without its terminator (seven characters here), so it has
  // to change together with the string. The other measurements in these tests work the same way.
  GetTextExtentPoint32W(dc.GetDC(), u"99 km/h", 7, &speed);
  EXPECT_GE(c[3].width, ScaleX(30) + speed.cx) << "arrow and speed side by side";
  int total = 0;
  for (const ForecastColumn& column : c) total += column.width;
  EXPECT_GT(total, 160) << "wider than the view: scrolled, not clipped";

  // The pressure column fits its header, value and unit, but not the two as one line.
  SIZE one{};
  GetTextExtentPoint32W(dc.GetDC(), u"1023.45 hPa", 11, &one);
  SIZE header{};
  GetTextExtentPoint32W(dc.GetDC(), u"Pressure", 8, &header);
  EXPECT_GE(c[4].width, header.cx + ScaleX(8));
  // The upper bound is what proves the stacking: a column wide enough for "1023.45 hPa" on one
  // line would take room from the wind. The painter accordingly writes value and unit as two
  // texts.
  EXPECT_LT(c[4].width, one.cx + ScaleX(16));
}

// The summary's temperature column also carries the chance line, the widest text of the cell.
TEST_F(ForecastColumns, SummaryTemperaturesFitTheChanceLine) {
  ForecastLayoutInput input;
  input.cacheWidth = 240;
  input.cacheHeight = 250;
  const std::vector<ForecastColumn> c = LayoutForecastColumns(dc.GetDC(), input);
  ASSERT_EQ(c.size(), 3u);
  SIZE chance{};
  GetTextExtentPoint32W(dc.GetDC(), u"100% Precip.", 12, &chance);
  // The row painter gives a cell its column less Sx(4).
  EXPECT_GE(c[2].width - ScaleX(4), chance.cx);
}

TEST_F(ForecastColumns, MeasuredColumnsFitTheirHeaderAndSample) {
  ForecastLayoutInput input;
  input.mode = kForecastHourly;
  // A wide view, so that the widths checked here come from header and sample and not from a lack
  // of room.
  input.cacheWidth = 480;
  std::vector<ForecastColumn> c = LayoutForecastColumns(dc.GetDC(), input);
  ASSERT_EQ(c.size(), 6u);
  // "Feels like" is wider than the sample "100'C": the header decides the width.
  SIZE header{};
  GetTextExtentPoint32W(dc.GetDC(), u"Feels like", 10, &header);
  EXPECT_GE(c[4].width, header.cx + ScaleX(8));
  // The hourly date column holds a time of day.
  SIZE time{};
  GetTextExtentPoint32W(dc.GetDC(), u"11:59 PM", 8, &time);
  EXPECT_GE(c[0].width, time.cx);
}

// ---- Rows ------------------------------------------------------------------------------------

class ForecastRows : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so a test may change location_ (latitude, time
  // zone) without putting it back.
  void SetUp() override {
    At96Dpi();
    InstallLanguage();
    ASSERT_TRUE(canvas_.Init(nullptr, 400, 50, true, RGB(255, 255, 255)));
    location_.SetCityName(u"Oneton");
    location_.m_Latitude = 51.5;
    location_.m_Longitude = 0.12;
    location_.m_TimeZoneID = 85;  // GMT: London's clock is UTC in December
  }

  // The texts the row painter writes for the record, by the cell they fall in.
  std::map<int, std::vector<TextCall>> Draw(int mode, const CWeatherRecord& record,
                                            bool wide = false, bool pressure = false) {
    // Layout and painter each take the mode and the two flags. Both must get the same values, or
    // the widths would belong to other columns than the ones painted.
    ForecastLayoutInput input;
    input.mode = mode;
    input.detailsWide = wide;
    input.hasPressure = pressure;
    input.cacheWidth = 400;
    input.cacheHeight = 400;
    ForecastRowContext context;
    context.mode = mode;
    context.detailsWide = wide;
    context.hasPressure = pressure;
    context.fontHeight = 9;
    context.location = &location_;
    const std::vector<ForecastColumn> columns = LayoutForecastColumns(nullptr, input);
    // A mode with fewer than kForecastListColumns columns leaves the remaining widths as the
    // context initialises them.
    for (size_t i = 0; i < columns.size(); ++i) context.columnWidths[i] = columns[i].width;
    ForecastRowCells(context, RECT{0, 0, 400, 48}, cells_);
    // Recording starts right before the row is drawn and is taken right after, so the result holds
    // this row's calls alone.
    nvgdi::StartRecording(canvas_.GetDC());
    DrawForecastRow(canvas_.GetDC(), context, &record, RECT{0, 0, 400, 48}, true);
    std::map<int, std::vector<TextCall>> byCell;
    for (const TextCall& call : TextCalls(nvgdi::TakeRecording(canvas_.GetDC()))) {
      // A text whose box starts in none of the cells is filed under cell 0, where it upsets the
      // count of the date column instead of vanishing.
      int cell = 0;
      for (int i = 0; i < kForecastListColumns; ++i) {
        // Tests the left edge of the text's box, not its ink, and passes over cells without width.
        // A box that starts in a cell and runs beyond it still counts for that cell.
        if (cells_[i].right > cells_[i].left && call.box.left >= cells_[i].left &&
            call.box.left < cells_[i].right)
          cell = i;
      }
      // Calls stay in drawing order, which the tests rely on when they index a cell's texts. A
      // cell without text gets no entry, so a row that paints nothing returns an empty map.
      byCell[cell].push_back(call);
    }
    return byCell;
  }

  // Keeps the words in drawing order and drops boxes and formats, for tests that care only about
  // what is written.
  static std::vector<std::string> Texts(const std::vector<TextCall>& calls) {
    std::vector<std::string> out;
    for (const TextCall& c : calls) out.push_back(c.text);
    return out;
  }

  // Leaves wDayOfWeek at 0, which means Sunday in a SYSTEMTIME. The "Wed" expected for 16 December
  // 2026 can therefore come only from the date itself.
  static SYSTEMTIME Day(int year, int month, int day) {
    SYSTEMTIME t{};
    t.wYear = (WORD)year;
    t.wMonth = (WORD)month;
    t.wDay = (WORD)day;
    return t;
  }

  // A mild day with no wind: its feels-like equals its temperatures.
  static void MildDay(CWeatherRecord& r) {
    // Clearing first lets a test turn a used record, even an hourly one, back into a plain day.
    // Wind and pressure stay unset on purpose: the details then show dashes for them.
    r.Clear();
    r.Time = Day(2026, 12, 16);
    r.TempHigh.Set(20.0, TEMPERATURE_CELSIUS);
    r.TempLow.Set(12.0, TEMPERATURE_CELSIUS);
    r.ConditionTextId = 24;
    r.Icon = 32;
    r.PrecipitationChance = 30;
    r.Humidity = 50;
    r.Valid = true;
  }

  TMyHdc canvas_;
  CWeatherForecast location_;
  // Declared after location_, whose address it takes, so it is destroyed while the location still
  // exists.
  consoletest::ListedLocations listed_{&location_};
  RECT cells_[kForecastListColumns];
};

// The three texts share one cell and are told apart by alignment alone: no vertical flag puts the
// first at the top, then come centre and bottom. DT_VCENTER and DT_BOTTOM work only together with
// DT_SINGLELINE, so that flag belongs to the expectation.
TEST_F(ForecastRows, DateColumnStacksDayNameDayAndMonth) {
  CWeatherRecord r;
  MildDay(r);
  auto cells = Draw(kForecastSummary, r);
  ASSERT_EQ(cells[0].size(), 3u);
  EXPECT_EQ(cells[0][0].text, "Wed");
  EXPECT_EQ(cells[0][0].format, "DT_CENTER|DT_SINGLELINE");
  EXPECT_EQ(cells[0][1].text, "16");
  EXPECT_EQ(cells[0][1].format, "DT_CENTER|DT_VCENTER|DT_SINGLELINE");
  EXPECT_EQ(cells[0][2].text, "Dec");
  EXPECT_EQ(cells[0][2].format, "DT_CENTER|DT_BOTTOM|DT_SINGLELINE");
}

TEST_F(ForecastRows, SummaryShowsEqualTemperatureAndFeelsLikeOnce) {
  CWeatherRecord r;
  MildDay(r);
  auto cells = Draw(kForecastSummary, r);
  EXPECT_EQ(Texts(cells[1]), std::vector<std::string>{"Sunny"});
  EXPECT_EQ(Texts(cells[2]), (std::vector<std::string>{"20/12", "30% Precip."}))
      << "the pair, no feels-like line, the chance at the bottom";

  // The pair follows the configured layout: low first with a dash.
  BaseOptions().m_TempMaxMinLayout = 0;
  cells = Draw(kForecastSummary, r);
  EXPECT_EQ(Texts(cells[2]), (std::vector<std::string>{"12-20", "30% Precip."}));
  // The option is global, so it goes back to high/low before the rest of the test draws.
  BaseOptions().m_TempMaxMinLayout = 7;

  // A cold windy hour: the feels-like is colder and shows in the middle.
  r.Clear();
  r.Time = Day(2026, 12, 16);
  r.Time.wHour = 9;
  // With a time of day the row shows the single Temperature, with its unit, in place of the high
  // and low pair.
  r.HasTimeOfDay = true;
  r.Temperature.Set(0.0, TEMPERATURE_CELSIUS);
  r.WindSpeed.Set(30.0, SPEED_KMH);
  r.WindDirection = 4;
  // -1 stands for an unknown chance. The summary then leaves the line out, whereas the details
  // write a dash.
  r.PrecipitationChance = -1;
  r.Valid = true;
  cells = Draw(kForecastSummary, r);
  ASSERT_EQ(cells[2].size(), 2u) << "no chance line without a chance";
  EXPECT_EQ(cells[2][0].text, "0\u00B0C");
  // Asks only for a different text, so the test does not depend on the exact feels-like formula.
  EXPECT_NE(cells[2][1].text, "0\u00B0C");
  EXPECT_EQ(cells[2][1].format, "DT_CENTER|DT_VCENTER|DT_SINGLELINE");
}

TEST_F(ForecastRows, DetailsShowPercentagesWindAndPressureOrDashes) {
  CWeatherRecord r;
  MildDay(r);
  r.WindSpeed.Set(20.0, SPEED_KMH);
  r.WindDirection = 4;  // east
  // Given in pascals and shown in hectopascals: 101300 / 100 = 1013. The value is searched for
  // "1013" and not compared whole, which leaves its decimals open.
  r.Pressure.Set(101300.0, PRESSURE_PA);
  auto cells = Draw(kForecastDetails, r, false, true);
  EXPECT_EQ(Texts(cells[1]), std::vector<std::string>{"30%"});
  EXPECT_EQ(Texts(cells[2]), std::vector<std::string>{"50%"});
  ASSERT_EQ(cells[3].size(), 2u);
  EXPECT_EQ(cells[3][0].text, "E");
  EXPECT_NE(cells[3][1].text.find("20"), std::string::npos) << cells[3][1].text;
  ASSERT_EQ(cells[4].size(), 2u) << "the pressure over its unit";
  EXPECT_NE(cells[4][0].text.find("1013"), std::string::npos) << cells[4][0].text;
  EXPECT_EQ(cells[4][1].text, "hPa");

  // Nothing known but the temperatures: every value is a dash.
  MildDay(r);
  // The marks for unknown differ by field: -1 for the chance, -9999 for the humidity. Wind and
  // pressure are simply left as MildDay clears them.
  r.PrecipitationChance = -1;
  r.Humidity = -9999;
  cells = Draw(kForecastDetails, r, false, true);
  EXPECT_EQ(Texts(cells[1]), std::vector<std::string>{"-"});
  EXPECT_EQ(Texts(cells[2]), std::vector<std::string>{"-"});
  // Direction and speed are separate texts, so an unknown wind gives two dashes. An unknown
  // pressure gives a single dash, because its unit is dropped along with the value.
  EXPECT_EQ(Texts(cells[3]), (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(Texts(cells[4]), std::vector<std::string>{"-"});
}

// The wide layout puts the condition before the wind and the temperatures after it. Chance and
// humidity thus move from cells 1 and 2 to cells 4 and 5, and pressure moves from 4 to 6.
TEST_F(ForecastRows, WideDetailsAddConditionAndTemperatures) {
  CWeatherRecord r;
  MildDay(r);
  auto cells = Draw(kForecastDetails, r, true, true);
  EXPECT_EQ(Texts(cells[1]), std::vector<std::string>{"Sunny"});
  EXPECT_EQ(Texts(cells[3]), std::vector<std::string>{"20/12"}) << "feels the same: once";
  EXPECT_EQ(cells[3][0].format, "DT_CENTER|DT_VCENTER|DT_SINGLELINE");
  EXPECT_EQ(Texts(cells[4]), std::vector<std::string>{"30%"});
  EXPECT_EQ(Texts(cells[5]), std::vector<std::string>{"50%"});
  EXPECT_EQ(Texts(cells[6]), std::vector<std::string>{"-"});
}

TEST_F(ForecastRows, HourlyRowsShowTheHourAndItsValues) {
  CWeatherRecord r;
  r.Time = Day(2026, 12, 16);
  r.Time.wHour = 15;
  r.HasTimeOfDay = true;
  r.Temperature.Set(7.0, TEMPERATURE_CELSIUS);
  r.ConditionTextId = 1;
  r.Icon = 26;
  r.Humidity = 81;
  r.PrecipitationChance = 5;
  r.Valid = true;
  auto cells = Draw(kForecastHourly, r);
  ASSERT_EQ(cells[0].size(), 3u);
  // The record's hour 15 is shifted by the location's zone, here by nothing, and written on the
  // 12-hour clock.
  EXPECT_EQ(cells[0][2].text, "3:00 PM") << "the location's hour (UTC + 0)";
  EXPECT_EQ(Texts(cells[1]), std::vector<std::string>{"Cloudy"});
  EXPECT_EQ(Texts(cells[3]), std::vector<std::string>{"7\u00B0C"});
  EXPECT_EQ(cells[3][0].format, "DT_CENTER|DT_VCENTER|DT_SINGLELINE");
  // Unlike the summary, the hourly list has a column of its own for feels-like, so an equal value
  // is written again.
  EXPECT_EQ(Texts(cells[4]), std::vector<std::string>{"7\u00B0C"});
  EXPECT_EQ(Texts(cells[5]), std::vector<std::string>{"81%"});

  // A day row in the hourly list: high over low, and their feels-like.
  MildDay(r);
  cells = Draw(kForecastHourly, r);
  // A day takes two lines with units here, where the summary and the wide details join the pair
  // into "20/12".
  EXPECT_EQ(Texts(cells[3]), (std::vector<std::string>{"20\u00B0C", "12\u00B0C"}));
  EXPECT_EQ(Texts(cells[4]), (std::vector<std::string>{"20\u00B0C", "12\u00B0C"}));
}

// Hours and minutes of "HH:mm".
int Minutes(const std::string& text) {
  // "23:59" gives 23 * 60 + 59 = 1439. A text that does not yield both numbers, such as a dash,
  // gives -1, which no expected length equals.
  int h = -1, m = -1;
  if (ScanWholeNumbers(text.c_str(), "%:%", 0, 59, {&h, &m}) != 2) return -1;
  return h * 60 + m;
}

TEST_F(ForecastRows, SunAndMoonLengthsOfDayAndNightFillTheDay) {
  struct Case {
    const char* name;
    double latitude;
    SYSTEMTIME date;
    // When this is -1, the test uses its own bounds and ignores night as well.
    int day;  // expected minutes of day, -1: between the bounds
    int night;
    const char* moon;  // the phase of the date (new moons on 15 June and 9 December 2026)
  };
  // The moon phases follow from the days since new moon, with first quarter after about 7.4 days
  // and full moon after about 14.8. 21 June is 6 days on and 16 December is 7, both still
  // crescent; 21 December is 12 days on and gibbous.
  const Case cases[] = {
      {"London in December", 51.5, Day(2026, 12, 16), -1, -1, "Waxing crescent"},
      {"polar day", 78.2, Day(2026, 6, 21), 23 * 60 + 59, 0, "Waxing crescent"},
      {"polar night", 78.2, Day(2026, 12, 21), 0, 23 * 60 + 59, "Waxing gibbous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    location_.m_Latitude = c.latitude;
    CWeatherRecord r;
    MildDay(r);
    r.Time = c.date;
    auto cells = Draw(kForecastSunAndMoon, r);
    ASSERT_EQ(cells[3].size(), 1u);
    ASSERT_EQ(cells[4].size(), 1u);
    const int day = Minutes(cells[3][0].text);
    const int night = Minutes(cells[4][0].text);
    // In the polar cases the whole day is written as 23:59, since the text is a clock time, and
    // the other length is 0. Together they make 1439 minutes, which is why the sum of 24 hours is
    // checked only in the other branch.
    if (c.day >= 0) {
      EXPECT_EQ(day, c.day);
      EXPECT_EQ(night, c.night);
    } else {
      EXPECT_GT(day, 7 * 60);
      EXPECT_LT(day, 9 * 60);
      // Day and night must add up to exactly 1440 minutes, so the two cannot be rounded
      // independently of each other.
      EXPECT_EQ(day + night, 24 * 60);
    }
    // The moon's phase name beside its icon.
    EXPECT_EQ(Texts(cells[2]), std::vector<std::string>{c.moon});
  }
}

TEST_F(ForecastRows, SunPictureCarriesSunTwilightAndNoonTimes) {
  CWeatherRecord r;
  MildDay(r);
  auto cells = Draw(kForecastSunAndMoon, r);
  // Sunrise, sunset, the two twilights and noon, all times of day.
  ASSERT_EQ(cells[1].size(), 5u);
  for (const TextCall& c : cells[1]) EXPECT_NE(c.text.find(':'), std::string::npos) << c.text;
  // The noon is drawn last. In mid-December the sun passes its highest point about four minutes
  // before mean noon, and a longitude of 0.12 degrees shifts that by only half a minute (4 minutes
  // a degree), so the time starts with 11:5.
  EXPECT_NE(cells[1][4].text.find("11:5"), std::string::npos)
      << "noon before 12 at Greenwich in December";

  // Without a time zone the sunrise is a dash and the sunset empty.
  location_.m_TimeZoneID = -1;
  cells = Draw(kForecastSunAndMoon, r);
  ASSERT_GE(cells[1].size(), 2u);
  EXPECT_EQ(cells[1][0].text, "-");
  EXPECT_EQ(cells[1][1].text, "");
}

// The texts a row drew in a cell, with their ink, at QVGA (96 DPI) or VGA (192 DPI): the row as
// high as the view makes a sun-and-moon row.
std::vector<nvgdi::DrawnText> DrawnInCell(CWeatherForecast& location, int mode,
                                          const CWeatherRecord& record, int dpi, int cell,
                                          int width = 240, RECT* where = nullptr) {
  // Sizes in this helper are given for 96 DPI and scaled, so a row height of 41 becomes 82 at 192
  // DPI. The DPI therefore has to be set before the canvas, the layout or the row is made.
  ScreenDpi().x = ScreenDpi().y = dpi;
  ScreenDpi().highRes = dpi > 96;
  TMyHdc canvas;
  // EXPECT and not ASSERT, as googletest's ASSERT macros return without a value and this function
  // returns one.
  EXPECT_TRUE(canvas.Init(nullptr, ScaleX(480), ScaleY(60), true, RGB(255, 255, 255)));
  ForecastLayoutInput input;
  input.mode = mode;
  input.cacheWidth = ScaleX(width);
  input.cacheHeight = ScaleY(250);
  ForecastRowContext context;
  context.mode = mode;
  context.fontHeight = ScaleY(9);
  context.location = &location;
  const std::vector<ForecastColumn> columns = LayoutForecastColumns(nullptr, input);
  for (size_t i = 0; i < columns.size(); ++i) context.columnWidths[i] = columns[i].width;
  const RECT row{0, 0, ScaleX(480), ScaleY(41)};
  RECT cells[kForecastListColumns];
  ForecastRowCells(context, row, cells);
  // The cell is handed out in pixels of the requested DPI, although the screen is back at 96 when
  // the caller reads it.
  if (where) *where = cells[cell];
  // Watching is switched on for the drawing alone and off again below, so texts of other tests do
  // not mix in.
  nvgdi::WatchDrawnTexts(true);
  DrawForecastRow(canvas.GetDC(), context, &record, row, true);
  std::vector<nvgdi::DrawnText> texts;
  for (nvgdi::DrawnText& t : nvgdi::TakeDrawnTexts()) {
    // Keeps the texts whose box starts in the wanted cell, and leaves out empty ones, which have
    // no ink to compare.
    if (t.box.left >= cells[cell].left && t.box.left < cells[cell].right && !t.text.empty())
      texts.push_back(t);
  }
  nvgdi::WatchDrawnTexts(false);
  At96Dpi();
  return texts;
}

// Pairs of texts whose ink touches or overlaps.
std::vector<std::string> Overlaps(const std::vector<nvgdi::DrawnText>& texts) {
  // Returns descriptions instead of a count, so that a failed comparison with an empty list prints
  // which texts met and where.
  std::vector<std::string> faults;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Starting at i + 1 looks at each pair once and never compares a text with itself.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const RECT& a = texts[i].ink;
      const RECT& b = texts[j].ink;
      // The added 1 makes touching count as well as overlapping: with b.right at 50, a text
      // starting at 50 is reported and one starting at 51 is not. Both the horizontal and the
      // vertical ranges must meet.
      if (a.left < b.right + 1 && b.left < a.right + 1 && a.top < b.bottom + 1 &&
          b.top < a.bottom + 1)
        faults.push_back(nvtext::ToUtf8(texts[i].text) + " " + nvtest::TextFitRect(a) + " meets " +
                         nvtext::ToUtf8(texts[j].text) + " " + nvtest::TextFitRect(b));
    }
  }
  return faults;
}

// The five sun times on the sun picture keep clear of one another: the noon under the sun
// reaches down into the twilight times' line, so it must stay between them.
TEST_F(ForecastRows, SunTimesOnThePictureDoNotRunIntoEachOther) {
  CWeatherRecord r;
  for (int dpi : {96, 192}) {
    // Near midwinter, midsummer and the equinox, so the check covers short, long and even days and
    // the different times they put on the picture.
    for (const SYSTEMTIME& date : {Day(2026, 12, 16), Day(2026, 6, 21), Day(2026, 3, 20)}) {
      SCOPED_TRACE(std::to_string(dpi) + " DPI, month " + std::to_string(date.wMonth));
      MildDay(r);
      r.Time = date;
      const auto texts = DrawnInCell(location_, kForecastSunAndMoon, r, dpi, 1);
      // The count comes first because a missing text would also leave the lists of overlaps and
      // misfits empty.
      EXPECT_EQ(texts.size(), 5u);
      EXPECT_EQ(Overlaps(texts), std::vector<std::string>{});
      EXPECT_EQ(nvtest::TextsThatDoNotFit(texts, false), std::vector<std::string>{});
    }
  }
}

// A condition word longer than the room beside the icon (the list at its narrowest, or the
// hourly column) is fitted into that room: not cut at the cell's edge, not drawn over the icon.
TEST_F(ForecastRows, ALongConditionWordFitsBesideTheIcon) {
  CWeatherRecord r;
  MildDay(r);
  r.ConditionTextId = 53;
  for (int dpi : {96, 192}) {
    for (int mode : {kForecastSummary, kForecastHourly}) {
      SCOPED_TRACE(std::to_string(dpi) + " DPI, mode " + std::to_string(mode));
      RECT cell{};
      // A list width of 195 makes the condition column narrow; the cell comes back for the bounds
      // below.
      const auto texts = DrawnInCell(location_, mode, r, dpi, 1, 195, &cell);
      // DrawnInCell has already put the screen back to 96 DPI, so the tested DPI is set again just
      // to scale the icon's room. It is undone before the ASSERT, which could leave the test
      // early.
      ScreenDpi().x = ScreenDpi().y = dpi;
      // In the summary the word must start beyond the 30 units kept for the icon; in the hourly
      // column it need only start inside the cell.
      const int iconSpace = mode == kForecastHourly ? 0 : ScaleX(30);
      At96Dpi();
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(nvtext::ToUtf8(texts[0].text), "Thunderstorms");
      EXPECT_GE(texts[0].ink.left, cell.left + iconSpace) << nvtest::TextFitRect(texts[0].ink);
      EXPECT_LE(texts[0].ink.right, cell.right + 1) << nvtest::TextFitRect(texts[0].ink);
      EXPECT_EQ(nvtest::TextsThatDoNotFit(texts, false), std::vector<std::string>{});
    }
  }
}

// The Valid flag alone is not enough: without any value even the date, which is set here, stays
// unpainted in all four modes.
TEST_F(ForecastRows, AnImplausibleRecordPaintsNothing) {
  CWeatherRecord r;
  r.Time = Day(2026, 12, 16);
  r.Valid = true;  // no value at all
  for (int mode = 0; mode < 4; ++mode) EXPECT_TRUE(Draw(mode, r).empty()) << mode;
}

// ---- The view ------------------------------------------------------------------------------

class ForecastView : public ::testing::Test {
 protected:
  void SetUp() override {
    At96Dpi();
    InstallLanguage();
    // The view settings are global, and tests below set bits in them; each starts with all bits
    // clear.
    ConsoleSettings().m_dwViewSettings = 0;
    location_.SetCityName(u"Oneton");
    // SetDirty compares its index with this one, and the mode commands send it along.
    location_.m_Index = 0;
    location_.m_ForecastSource = WEATHER_SOURCE_OWN_TEMPLATE;
  }
  // The view only borrows the fixture's location, so the pointer is taken away before either of
  // them is destroyed.
  void TearDown() override { view_.m_pLocation = nullptr; }

  CWeatherForecast location_;
  consoletest::ListedLocations listed_{&location_};
  CNVConsoleViewForecast view_;
};

// A location without weather: the view says so, and, as the no-data page does, why (its weather
// was cleared, at the location's own time). Before, it said only that there was none yet.
TEST_F(ForecastView, WithoutWeatherTheViewTellsThatTheWeatherWasCleared) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"ONE"));
  location_.SetCityCode(u"ONE");
  view_.m_pLocation = &location_;
  TMyHdc canvas;
  ASSERT_TRUE(canvas.Init(nullptr, 240, 200, false, RGB(255, 255, 255)));
  struct Case {
    const char16_t* cleared;  // null: never cleared
    bool told;
  } cases[] = {{nullptr, false}, {u"2026/06/15 09:00:00", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told ? "cleared" : "never cleared");
    if (c.cleared) {
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, location_.GetRegistryKey(),
                                          LOCATION_VALUE_WEATHER_CLEARED, c.cleared));
    }
    nvgdi::WatchDrawnTexts(true);
    view_.Paint(nullptr, nullptr, canvas.GetDC(), RECT{0, 0, 240, 200}, 0);
    std::string texts;
    // Each drawn text ends with a line break, so a sentence is found only if it was drawn in one
    // piece.
    for (const nvgdi::DrawnText& drawn : nvgdi::TakeDrawnTexts()) texts += nvtext::ToUtf8(drawn.text) + "\n";
    nvgdi::WatchDrawnTexts(false);
    EXPECT_NE(texts.find("No weather data for this location yet."), std::string::npos) << texts;
    EXPECT_EQ(texts.find("The weather was cleared") != std::string::npos, c.told) << texts;
  }
}

// Left from mode 0 and right from mode 3 return false and leave the state alone; the steps in
// between return true and change it by one. There is no wrapping round.
TEST_F(ForecastView, KeysStepThroughTheModesAtTheListsEnds) {
  struct Case {
    const char* key;
    int from;
    bool handled;
    int to;
  };
  const Case cases[] = {
      {"left", 0, false, 0}, {"left", 2, true, 1},   {"left", 1, true, 0},
      {"right", 2, true, 3}, {"right", 3, false, 3}, {"right", 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.from));
    int state = c.from;
    const bool handled =
        std::string(c.key) == "left" ? view_.OnKeyLeft(&state, 0) : view_.OnKeyRight(&state, 0);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(state, c.to);
  }
}

TEST_F(ForecastView, NextStepsThroughModesOnlyWithItsSetting) {
  // SetUp has cleared the setting, so OnNext must refuse in every mode and leave the state
  // untouched.
  for (int from = 0; from < 4; ++from) {
    int state = from;
    EXPECT_FALSE(view_.OnNext(&state));
    EXPECT_EQ(state, from) << "the bit is clear";
  }
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  int state = 0;
  for (int expected = 1; expected <= 3; ++expected) {
    // The state goes in and comes out through the same variable, so each call continues from the
    // mode the last one reached: 1, 2, 3.
    EXPECT_TRUE(view_.OnNext(&state));
    EXPECT_EQ(state, expected);
  }
  EXPECT_FALSE(view_.OnNext(&state)) << "hourly is the last mode";
  EXPECT_EQ(state, 3);
}

TEST_F(ForecastView, DirtyOnlyForItsLocationOrEveryOne) {
  struct Case {
    int index;
    bool withLocation;
    bool dirty;
  };
  // -5, -2 and -1 reach the view whatever its location, while other negative numbers do not. From
  // 0 on, the index must be that of the location, here 0. A view without a location takes index 1
  // as meant for it too.
  const Case cases[] = {{-5, true, true},  {-2, true, true},  {-1, true, true},
                        {-3, true, false}, {-4, true, false}, {-9, true, false},
                        {0, true, true},   {1, true, false},  {1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    view_.m_pLocation = c.withLocation ? &location_ : nullptr;
    // Clears what the previous case left, or a case expecting false could fail on an old mark.
    view_.SetDirty(false, 0);
    view_.SetDirty(true, c.index);
    EXPECT_EQ(view_.IsDirty(), c.dirty);
  }
  // The last case leaves the view dirty and without a location, so this shows that the mark can
  // also be cleared with an index of no listed location.
  view_.SetDirty(false, 7);
  EXPECT_FALSE(view_.IsDirty());
}

TEST_F(ForecastView, HeadingTitleAndAvailability) {
  CNVConsoleHeading heading;
  // Old text goes in first, to show that GetHeading empties the title and does not merely leave it
  // alone.
  heading.title.Set(u"old");
  EXPECT_TRUE(view_.GetHeading(0, heading));
  EXPECT_TRUE(heading.title.IsEmpty()) << "no location: empty texts";
  EXPECT_TRUE(heading.subtitle.IsEmpty());

  view_.m_pLocation = &location_;
  // State 7 names no mode and gets the summary's subtitle, just as the column layout falls back to
  // the summary.
  const std::pair<int, const char16_t*> subtitles[] = {
      {0, u"Summary"}, {1, u"Details"}, {2, u"Sun and moon"}, {3, u"Hourly"}, {7, u"Summary"}};
  for (const auto& [state, subtitle] : subtitles) {
    ASSERT_TRUE(view_.GetHeading(state, heading));
    EXPECT_EQ(std::u16string(heading.title.GetText()), u"Oneton Forecast");
    EXPECT_EQ(std::u16string(heading.subtitle.GetText()), subtitle) << state;
    EXPECT_TRUE(heading.redrawEachMinute);
    EXPECT_EQ(heading.leftIconIndex, 124);
    EXPECT_EQ(heading.rightIconIndex, -1);
  }
  SharedString name;
  ASSERT_TRUE(view_.GetTabImageName(name));
  EXPECT_EQ(std::u16string(name.GetText()), u"Forecast_tab");

  EXPECT_FALSE(view_.IsAvailable(nullptr));
  EXPECT_TRUE(view_.IsAvailable(&location_));
  location_.m_ForecastSource = WEATHER_SOURCE_OFF;
  EXPECT_FALSE(view_.IsAvailable(&location_)) << "a zero forecast source hides the view";
}

// Writes one line per item: its command id, or ">" for a submenu, whose items follow indented by
// two spaces a level, and " [x]" if checked. One string comparison thus covers order, nesting and
// check marks.
std::string MenuDump(HMENU menu, int depth = 0) {
  std::string out;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    // For a submenu GetMenuState puts the number of its items in the second byte, so only the low
    // byte holds flags there.
    const UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION) & (sub ? 0xFFu : 0xFFFFu);
    out += std::string(depth * 2, ' ') +
           (sub ? std::string(">") : std::to_string(GetMenuItemID(menu, i)));
    if (state & MF_CHECKED) out += " [x]";
    out += "\n";
    if (sub) out += MenuDump(sub, depth + 1);
  }
  return out;
}

TEST_F(ForecastView, MenuOffersTheModesAndTheDetailsOption) {
  view_.m_pLocation = &location_;
  // A new menu for each call, since AddMenuItems adds to the one it is given. DestroyMenu frees
  // the submenus along with it.
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(view_.AddMenuItems(2, menu));
  EXPECT_EQ(MenuDump(menu), "31111\n31112\n31114 [x]\n") << "no hours: no hourly item";
  DestroyMenu(menu);

  menu = CreatePopupMenu();
  // Only the details mode adds the submenu with its option 31116; the check mark among the modes
  // follows the state passed in.
  ASSERT_TRUE(view_.AddMenuItems(1, menu));
  EXPECT_EQ(MenuDump(menu), "31111\n31112 [x]\n31114\n>\n  31116\n");
  DestroyMenu(menu);

  view_.m_bDetailsWide = true;
  menu = CreatePopupMenu();
  ASSERT_TRUE(view_.AddMenuItems(1, menu));
  EXPECT_EQ(MenuDump(menu), "31111\n31112 [x]\n31114\n>\n  31116 [x]\n");
  DestroyMenu(menu);
  EXPECT_FALSE(view_.AddMenuItems(1, nullptr));
}

TEST_F(ForecastView, DetailsWideCommandTogglesTheOptionAndItsBit) {
  // Starts from a known value, because the command flips the option instead of setting it. The
  // member and the bit in the console's settings must change together, so both are checked after
  // each of the two calls.
  view_.m_bDetailsWide = false;
  EXPECT_TRUE(view_.OnCommand(1, nullptr, NV_FORECAST_CMD_DETAILS_WIDE, 0));
  EXPECT_TRUE(view_.m_bDetailsWide);
  EXPECT_TRUE(ConsoleSettings().TestViewSettings(SLVIEW_FORECAST_DETAILS_WIDE, 1));
  EXPECT_TRUE(view_.OnCommand(1, nullptr, NV_FORECAST_CMD_DETAILS_WIDE, 0));
  EXPECT_FALSE(view_.m_bDetailsWide);
  EXPECT_FALSE(ConsoleSettings().TestViewSettings(SLVIEW_FORECAST_DETAILS_WIDE, 1));
  // False tells the caller that the command is not the view's. The options handler keeps to the
  // same rule but accepts the icon set commands.
  EXPECT_FALSE(view_.OnCommand(1, nullptr, 30000, 0)) << "not the view's command";
  EXPECT_FALSE(view_.OnOptionsCommand(1, nullptr, 30000, 0));
  EXPECT_TRUE(view_.OnOptionsCommand(1, nullptr, NV_ICON_SET_COMMAND_FIRST, 0));
}

// Does nothing of its own: the test takes the posted message from the queue itself and never
// dispatches it here.
LRESULT CALLBACK Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(ForecastView, ModeCommandsAskTheShellForTheViewInThatMode) {
  // The program is chosen before the messages are registered, so that the console's own message
  // gets a number; without it the view would have nothing to post.
  SetSignallingProgram(NVProgram_Skyloom);
  RegisterWindowMessages();
  ASSERT_NE(m_NV_Msg_LocationAndSelectedTabChanged, 0u) << "the console's own message";
  WNDCLASSW wc{};
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = u"ForecastViewTestWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(u"ForecastViewTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(window);
  // An index other than 0, so that its share in the wParam can be seen.
  location_.m_Index = 1;
  view_.m_pLocation = &location_;
  // The ids do not run in mode order: 31114 is sun and moon, mode 2, and 31113 is hourly, mode 3.
  const std::pair<int, int> commands[] = {{31111, 0}, {31112, 1}, {31114, 2}, {31113, 3}};
  for (const auto& [command, mode] : commands) {
    ASSERT_TRUE(view_.OnCommand(0, window, (WPARAM)command, 0));
    MSG msg{};
    // The filter lets only this message through, and PM_REMOVE takes it off the queue, so the next
    // command cannot pass on the message of the one before.
    ASSERT_TRUE(PeekMessageW(&msg, window, m_NV_Msg_LocationAndSelectedTabChanged,
                             m_NV_Msg_LocationAndSelectedTabChanged, PM_REMOVE))
        << command;
    // The view's number 2 times 4096 plus the location's index 1 gives 8193; the mode travels
    // separately in the lParam.
    EXPECT_EQ(msg.wParam, (WPARAM)(2 * 4096 + 1));
    EXPECT_EQ(msg.lParam, (LPARAM)mode);
  }
  DestroyWindow(window);
}

}  // namespace
