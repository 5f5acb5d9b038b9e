// The one function that gives a location with a known position the shipped templates: the code
// of a position, and which of a location's sources it replaces and which it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"
#include "core/locations/PositionTemplates.h"

namespace {

// Checks two functions: one turns a latitude and a west-positive longitude into a query-like code,
// the other writes that code and a template path into a location. Table rows give a location's
// sources before the call and what they must be after it. The results are read from the location's
// template slots, used in pairs of file and code: 0 and 1 for current conditions, 2 and 3 for the
// forecast, 4 and 5 for history. A position out of range must yield an empty code and an untouched
// location.
const std::u16string kTemplates = u"\\program files\\quelmor\\nimbova\\templates\\";

// A template of the user's own in the installation's templates folder.
std::u16string MakeOwnTemplate() {
  // Parents come first because CreateDirectoryW makes one level at a time. Its result is ignored,
  // since a folder that already exists makes it fail harmlessly.
  for (LPCWSTR folder :
       {u"\\program files", u"\\program files\\quelmor", u"\\program files\\quelmor\\nimbova",
        u"\\program files\\quelmor\\nimbova\\templates"})
    CreateDirectoryW(folder, nullptr);
  const std::u16string path = kTemplates + u"Mine.cwf";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // 17 is the length of the text without its terminating null, so the count must change with the
  // text.
  WriteFile(file, "main { add_day; }", 17, &written, nullptr);
  CloseHandle(file);
  return path;
}

std::string Text(const SharedString& text) {
  return text.IsEmpty() ? "" : nvtext::ToUtf8(text.GetText());
}

}  // namespace

// Input longitude is positive to the west, the code's is positive to the east, so 0.13 becomes
// -0.1300. Values round to four decimals: -12.345678 gives -12.3457. The limits 90 and 180
// themselves are accepted, while 90.5, 180.01, NaN and infinity give an empty text.
TEST(UsePositionTemplates, TheCodeOfAPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double latitude, longitudeWest;
    const char* code;  // empty: not a position
  } cases[] = {
      {51.5, 0.13, "latitude=51.5000&longitude=-0.1300"},
      {40.67, 73.94, "latitude=40.6700&longitude=-73.9400"},
      {-33.87, -151.21, "latitude=-33.8700&longitude=151.2100"},
      {0.00001, -0.00002, "latitude=0.0000&longitude=0.0000"},
      {90.0, -180.0, "latitude=90.0000&longitude=180.0000"},
      {-12.345678, 98.76543, "latitude=-12.3457&longitude=-98.7654"},
      {90.5, 0.0, ""},
      {0.0, 180.01, ""},
      {nan, 0.0, ""},
      {0.0, std::numeric_limits<double>::infinity(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.longitudeWest));
    EXPECT_EQ(Text(FormatPositionCode(c.latitude, c.longitudeWest)), c.code);
  }
}

TEST(UsePositionTemplates, OnlySourcesThatCannotWorkTodayAreReplaced) {
  DataPaths().Load();
  const std::u16string own = MakeOwnTemplate();
  const std::string shipped = nvtext::ToUtf8(kTemplates);
  // This is the code of the position each row's location gets below, 51.5 and 0.13 west; change
  // them together.
  const std::string code = "latitude=51.5000&longitude=-0.1300";
  struct Case {
    const char* what;
    int current, forecast, historical;
    std::u16string currentFile;
    // After the call:
    int expectCurrent, expectForecast, expectHistorical;
    // Empty means slot 0 must end up empty. A name containing "OpenMeteo" also turns on the check
    // of the code in slot 1.
    std::string expectCurrentFile;
  } cases[] = {
      {"a new location", CC_SOURCE_FRESHEST, WEATHER_SOURCE_DEFAULT_TEMPLATE,
       WEATHER_SOURCE_DEFAULT_TEMPLATE, u"", CC_SOURCE_FRESHEST, WEATHER_SOURCE_OWN_TEMPLATE,
       WEATHER_SOURCE_OWN_TEMPLATE, ""},
      {"the default template once", CC_SOURCE_FRESHEST_STATION, WEATHER_SOURCE_DEFAULT_ONCE,
       WEATHER_SOURCE_DEFAULT_TEMPLATE, u"", CC_SOURCE_FRESHEST_STATION,
       WEATHER_SOURCE_OWN_TEMPLATE, WEATHER_SOURCE_OWN_TEMPLATE, ""},
      {"switched off", CC_SOURCE_OFF, WEATHER_SOURCE_OFF, WEATHER_SOURCE_OFF, u"", CC_SOURCE_OFF,
       WEATHER_SOURCE_OFF, WEATHER_SOURCE_OFF, ""},
      {"the alerts template, not shipped", CC_SOURCE_CHOSEN_OR_OWN, WEATHER_SOURCE_DEFAULT_TEMPLATE,
       WEATHER_SOURCE_DEFAULT_TEMPLATE, kTemplates + u"CorvaneAlerts.cwf", CC_SOURCE_OWN_RECORD,
       WEATHER_SOURCE_OWN_TEMPLATE, WEATHER_SOURCE_OWN_TEMPLATE, shipped + "OpenMeteoCurrent.cwf"},
      {"its own record without a file", CC_SOURCE_OWN_RECORD, WEATHER_SOURCE_OFF,
       WEATHER_SOURCE_OFF, u"", CC_SOURCE_OWN_RECORD, WEATHER_SOURCE_OFF, WEATHER_SOURCE_OFF,
       shipped + "OpenMeteoCurrent.cwf"},
      {"the user's own templates", CC_SOURCE_OWN_RECORD, WEATHER_SOURCE_OWN_TEMPLATE,
       WEATHER_SOURCE_OWN_TEMPLATE, own, CC_SOURCE_OWN_RECORD, WEATHER_SOURCE_OWN_TEMPLATE,
       WEATHER_SOURCE_OWN_TEMPLATE, nvtext::ToUtf8(own)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWeatherForecast location;
    location.SetCityCode(u"UKXX0085");
    location.m_Latitude = 51.5;
    location.m_Longitude = 0.13;
    location.m_CurrentConditionsSource = c.current;
    location.m_ForecastSource = c.forecast;
    location.m_HistoricalSource = c.historical;
    location.SetCustomTemplate(0, c.currentFile.c_str());
    // "MINE" can't be mistaken for a position code, so overwriting a user's slot would show.
    // Testing the forecast alone is enough because the one row with an own forecast template has
    // an own history template too.
    if (c.forecast == WEATHER_SOURCE_OWN_TEMPLATE) {
      location.SetCustomTemplate(2, own.c_str());
      location.SetCustomTemplate(3, u"MINE");
      location.SetCustomTemplate(4, own.c_str());
      location.SetCustomTemplate(5, u"MINE");
    }
    // True is expected even for the switched-off row, where nothing changes: the result doesn't
    // tell whether a source was replaced.
    ASSERT_TRUE(UsePositionTemplates(&location));
    EXPECT_EQ(location.m_CurrentConditionsSource, c.expectCurrent);
    EXPECT_EQ(location.m_ForecastSource, c.expectForecast);
    EXPECT_EQ(location.m_HistoricalSource, c.expectHistorical);
    EXPECT_EQ(Text(location.m_CustomTemplates[0]), c.expectCurrentFile);
    if (c.expectCurrentFile.find("OpenMeteo") != std::string::npos) {
      EXPECT_EQ(Text(location.m_CustomTemplates[1]), code);
    }
    // A changed source must come with both the shipped file and the code. Rows that stay switched
    // off take neither branch.
    if (c.forecast != c.expectForecast) {
      EXPECT_EQ(Text(location.m_CustomTemplates[2]), shipped + "OpenMeteoForecast.cwf");
      EXPECT_EQ(Text(location.m_CustomTemplates[3]), code);
    } else if (c.forecast == WEATHER_SOURCE_OWN_TEMPLATE) {
      EXPECT_EQ(Text(location.m_CustomTemplates[3]), "MINE");
    }
    if (c.historical != c.expectHistorical) {
      EXPECT_EQ(Text(location.m_CustomTemplates[4]), shipped + "OpenMeteoHistory.cwf");
      EXPECT_EQ(Text(location.m_CustomTemplates[5]), code);
    } else if (c.historical == WEATHER_SOURCE_OWN_TEMPLATE) {
      EXPECT_EQ(Text(location.m_CustomTemplates[5]), "MINE");
    }
  }
}

// Latitude 123 is beyond 90, so the call must fail although a city code is set. The test never
// sets the sources, so the values expected afterwards are those of a newly constructed location.
TEST(UsePositionTemplates, ALocationWithoutAPositionIsLeftAsItWas) {
  CWeatherForecast location;
  location.SetCityCode(u"NOWHERE");
  location.m_Latitude = 123.0;
  location.m_Longitude = 0.0;
  EXPECT_FALSE(UsePositionTemplates(&location));
  EXPECT_EQ(location.m_ForecastSource, WEATHER_SOURCE_DEFAULT_TEMPLATE);
  EXPECT_EQ(location.m_HistoricalSource, WEATHER_SOURCE_DEFAULT_TEMPLATE);
  for (const SharedString& text : location.m_CustomTemplates) EXPECT_TRUE(text.IsEmpty());
}
