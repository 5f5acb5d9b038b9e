// The shipped position templates against answers of the forecast service written from its
// documentation and served on loopback: the same answer indented as a person would print it,
// an answer far longer than any the templates ask for, answers that lost their end or whose
// arrays disagree, the service's refusal with its reason, and hours across a change of the
// clocks. What a failed download leaves: nothing stored, and the reason kept for the status.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "fetch/template/FeedRunner.h"
#include "platform/files/files.h"
#include "platform/locale/locale.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

// InstallShipped searches for this text and takes its length from sizeof less the ending zero, so
// it has to stay an array: with a pointer, sizeof would give the pointer's size and the wrong
// number of characters would be replaced.
const char kServiceHost[] = "https://api.open-meteo.com";

// One array of an answer: its name and its elements as JSON text.
struct Column {
  // The name is held bare, and Arrays puts the quotes round it.
  std::string name;
  // Elements are copied into the answer as they stand, so a string has to bring its own quotes, as
  // DateText's results do, while 3, 40 and null go in without.
  std::vector<std::string> values;
};

// Nothing is escaped, so the text must hold no quote, backslash or control character, or the
// answer would stop being JSON.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// An object of arrays, compact or indented as a pretty printer writes it.
std::string Arrays(const std::vector<Column>& columns, bool indented) {
  // The compact form gets empty strings for the line breaks and indents, which leaves no white
  // space between elements. Tests that search the compact text for pieces such as ",20.0]" or two
  // neighbouring times depend on that.
  const std::string nl = indented ? "\n" : "", in1 = indented ? "    " : "",
                    in2 = indented ? "      " : "", colon = indented ? ": " : ":";
  std::string out = "{" + nl;
  for (size_t c = 0; c < columns.size(); ++c) {
    out += in1 + Quoted(columns[c].name) + colon + "[" + nl;
    for (size_t i = 0; i < columns[c].values.size(); ++i) {
      // The comma depends on whether another element follows, so the last one has none and an
      // empty column still gives a valid []. Two compact columns come out as
      // {"time":["2026-12-14"],"weather_code":[3]}.
      out += in2 + columns[c].values[i] + (i + 1 < columns[c].values.size() ? "," : "") + nl;
    }
    out += in1 + "]" + (c + 1 < columns.size() ? "," : "") + nl;
  }
  return out + (indented ? "  }" : "}");
}

// Pairs of a field name and its unit become one flat object. The order given is kept, and the last
// pair gets no comma.
std::string Units(const std::vector<std::pair<std::string, std::string>>& units, bool indented) {
  std::string out = "{";
  for (size_t i = 0; i < units.size(); ++i) {
    out += (indented ? "\n    " : "") + Quoted(units[i].first) + (indented ? ": " : ":") +
           Quoted(units[i].second) + (i + 1 < units.size() ? "," : "");
  }
  return out + (indented ? "\n  }" : "}");
}

// "2026-12-14" and "2026-12-14T05:00" of a date and a count of days or hours after it.
std::string DateText(SYSTEMTIME t, int days, int hours, bool withHour) {
  // The date is a copy, so the caller's first day stays put while the count grows. Days and hours
  // carry over: 14 December 2026 and 25 hours give "2026-12-15T01:00", with the quotes as part of
  // the result.
  AddToSystemTime(&t, 0, 0, days, hours, 0, 0);
  char text[32];
  if (withHour) {
    std::snprintf(text, sizeof(text), "\"%04d-%02d-%02dT%02d:00\"", t.wYear, t.wMonth, t.wDay, t.wHour);
  } else {
    std::snprintf(text, sizeof(text), "\"%04d-%02d-%02d\"", t.wYear, t.wMonth, t.wDay);
  }
  return text;
}

SYSTEMTIME Date(int year, int month, int day) {
  // Fields not set below stay zero, so the result is midnight of that day; hours added to it count
  // from there.
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  return t;
}

std::vector<std::string> Numbers(int count, double first, double step) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char text[32];
    // Each value is worked out from its index and rounded to one decimal, so tests can compute
    // what to expect: first 10.0 and step 0.5 give 11.5 at index 3.
    std::snprintf(text, sizeof(text), "%.1f", first + step * i);
    out.push_back(text);
  }
  return out;
}

// A forecast answer as the service documents it for timezone=auto: days from the place's
// today and hours from its midnight, in its own time, with the offset in force now.
struct ForecastAnswer {
  SYSTEMTIME firstDay = Date(2026, 12, 14);
  // With the 48 hours below, this makes the 58 records the tests count: the 10 days first, then
  // the hours from index 10.
  int days = 10;
  int hours = 48;
  // Offset and zone are written into the answer's head and move none of the times. A test about a
  // change of the clocks has to rewrite the hours itself.
  int offsetSeconds = 0;
  std::string zone = "GMT";
  std::string windUnit = "km/h";
  bool indented = false;

  std::string Text() const {
    std::vector<std::string> dates, times;
    for (int i = 0; i < days; ++i) dates.push_back(DateText(firstDay, i, 0, false));
    for (int i = 0; i < hours; ++i) times.push_back(DateText(firstDay, 0, i, true));
    // All columns of a group are built with the same count, days here and hours below, so an
    // answer is whole unless a test damages its text. The rising columns tie a value to its index,
    // which shows up a record filled from the wrong element.
    std::vector<Column> daily = {
        {"time", dates},
        {"weather_code", std::vector<std::string>(days, "3")},
        {"temperature_2m_max", Numbers(days, 10.0, 0.5)},
        {"temperature_2m_min", Numbers(days, 2.0, 0.5)},
        {"precipitation_sum", Numbers(days, 0.0, 0.1)},
        {"precipitation_probability_max", std::vector<std::string>(days, "40")},
        {"wind_speed_10m_max", Numbers(days, 20.0, 0.0)},
        {"wind_gusts_10m_max", Numbers(days, 30.0, 0.0)},
        {"wind_direction_10m_dominant", std::vector<std::string>(days, "180")},
        {"uv_index_max", std::vector<std::string>(days, "null")},
        {"relative_humidity_2m_mean", Numbers(days, 70.0, 1.0)},
    };
    std::vector<Column> hourly = {
        {"time", times},
        {"temperature_2m", Numbers(hours, -1.0, 0.1)},
        {"relative_humidity_2m", std::vector<std::string>(hours, "80")},
        {"precipitation_probability", std::vector<std::string>(hours, "10")},
        {"precipitation", Numbers(hours, 0.0, 0.0)},
        {"weather_code", std::vector<std::string>(hours, "61")},
        {"pressure_msl", Numbers(hours, 1000.0, 0.1)},
        {"wind_speed_10m", Numbers(hours, 10.0, 0.0)},
        {"wind_gusts_10m", Numbers(hours, 20.0, 0.0)},
        {"wind_direction_10m", std::vector<std::string>(hours, "90")},
    };
    const std::string nl = indented ? "\n  " : "", colon = indented ? ": " : ":";
    // The two groups name different units on purpose of the checks: daily temperatures are in °C
    // and hourly ones in °F, daily rain in mm and hourly in inches. A reader that used one group's
    // units for the other would store wrong values. The compact text ends exactly with its last
    // brace, which the test of cut answers relies on.
    return "{" + nl + "\"latitude\"" + colon + "40.75," + nl + "\"longitude\"" + colon + "-74.0," +
           nl + "\"generationtime_ms\"" + colon + "0.5," + nl + "\"utc_offset_seconds\"" + colon +
           std::to_string(offsetSeconds) + "," + nl + "\"timezone\"" + colon + Quoted(zone) + "," +
           nl + "\"daily_units\"" + colon +
           Units({{"time", "iso8601"}, {"temperature_2m_max", "\u00b0C"},
                  {"precipitation_sum", "mm"}, {"wind_speed_10m_max", windUnit}},
                 indented) +
           "," + nl + "\"daily\"" + colon + Arrays(daily, indented) + "," + nl +
           "\"hourly_units\"" + colon +
           Units({{"time", "iso8601"}, {"temperature_2m", "\u00b0F"}, {"precipitation", "inch"},
                  {"wind_speed_10m", windUnit}, {"pressure_msl", "hPa"}},
                 indented) +
           "," + nl + "\"hourly\"" + colon + Arrays(hourly, indented) + (indented ? "\n}\n" : "}");
  }
};

class OpenMeteoAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is made before the server starts on it, and the server before the templates are
    // installed, because InstallShipped writes the port into them.
    root = peers::TempDir() + "/answers";
    std::filesystem::create_directories(root + "/v1");
    ASSERT_TRUE(peers::StartHttpServer(&server, &port, root));
    DataPaths().Load();
    // CreateDirectoryW makes one level at a time, so each parent comes before its child. The
    // results are ignored because a folder that is already there makes the call fail.
    for (LPCWSTR folder : {u"\\program files", u"\\program files\\quelmor",
                           u"\\program files\\quelmor\\nimbova",
                           u"\\program files\\quelmor\\nimbova\\templates"})
      CreateDirectoryW(folder, nullptr);
    // An ASSERT inside a helper leaves just that helper; the wrapper makes SetUp stop too when a
    // template could not be installed.
    for (LPCWSTR name : {kForecast, kCurrent, kHistory}) ASSERT_NO_FATAL_FAILURE(InstallShipped(name));
    // The device's clock is set in UTC, to noon of the first day a default ForecastAnswer begins
    // with. Tests with another first day set the clock again.
    SetDeviceDate(2026, 12, 14, 12, 0);
  }
  void TearDown() override {
    // The server is stopped before its folder is removed. The error code keeps a failed removal
    // from throwing out of the teardown.
    server.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // The shipped file as it is, with the service's address pointed at the test server.
  void InstallShipped(LPCWSTR name) {
    const std::string file = nvtext::ToUtf8(name);
    std::ifstream in(std::string(NV_SOURCE_DIR) + "/data/templates/" + file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this also catches a missing template.
    ASSERT_FALSE(text.empty()) << file;
    const std::string local = "http://127.0.0.1:" + std::to_string(port);
    // Every occurrence is replaced. The search may go on from the same position because the local
    // address does not contain the service's, so the loop always moves on and ends.
    for (size_t at = text.find(kServiceHost); at != std::string::npos; at = text.find(kServiceHost, at))
      text.replace(at, sizeof(kServiceHost) - 1, local);
    // The file goes to the path Prepare later puts into the location's settings, so both have to
    // ask GetDefaultTemplatePath with the same name.
    ASSERT_TRUE(WriteDeviceFile(GetDefaultTemplatePath(name).GetText(), text));
  }

  // The answer to a forecast (word "hourly"), current (word "current") or history ("past_days")
  // request for the latitude given.
  void Serve(const std::string& latitude, const std::string& word, const std::string& body) {
    // The file name carries the words that choose the answer, such as
    // forecast@latitude=1.0000@hourly. The temporary stream is closed at the end of the statement,
    // so the answer is complete on disk before any request, and serving the same latitude and word
    // again replaces the earlier one.
    std::ofstream(root + "/v1/forecast@latitude=" + latitude + "@" + word, std::ios::binary) << body;
  }

  void Prepare(CTestLocation& location, const std::string& latitude) {
    std::u16string code;
    // The latitude must be spelled exactly as in the call of Serve, since it selects the answer by
    // its text: "1.0" would not match "1.0000". Widening character by character is enough because
    // the code is plain ASCII.
    for (char c : "latitude=" + latitude + "&longitude=0.0000") code.push_back(static_cast<char16_t>(c));
    // All three kinds of download get the same code; the template of each makes the difference
    // between their requests.
    location.settings[TEMPLATE_SETTING_CURRENT_FILE] = GetDefaultTemplatePath(kCurrent).GetText();
    location.settings[TEMPLATE_SETTING_CURRENT_CODE] = code;
    location.settings[TEMPLATE_SETTING_FORECAST_FILE] = GetDefaultTemplatePath(kForecast).GetText();
    location.settings[TEMPLATE_SETTING_FORECAST_CODE] = code;
    location.settings[TEMPLATE_SETTING_HISTORICAL_FILE] = GetDefaultTemplatePath(kHistory).GetText();
    location.settings[TEMPLATE_SETTING_HISTORICAL_CODE] = code;
  }

  static constexpr LPCWSTR kForecast = u"OpenMeteoForecast.cwf";
  static constexpr LPCWSTR kCurrent = u"OpenMeteoCurrent.cwf";
  static constexpr LPCWSTR kHistory = u"OpenMeteoHistory.cwf";

  std::string root;
  peers::Peer server;
  int port = 0;
  CWinInetPageFetcher fetcher{10000};
};

}  // namespace

TEST_F(OpenMeteoAnswers, AnIndentedAnswerReadsAsTheCompactOne) {
  // Both forms are served under the same latitude, one after the other, and each round takes a new
  // location so that no records of the first are counted in the second.
  for (bool indented : {false, true}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    ForecastAnswer answer;
    answer.indented = indented;
    answer.windUnit = "kn";
    Serve("1.0000", "hourly", answer.Text());
    CTestLocation location;
    Prepare(location, "1.0000");
    int status = 0;
    ASSERT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
    ASSERT_EQ(location.records.size(), 58u);
    // Index 3 is the fourth day, 17 December: its high is 10.0 + 3 * 0.5 = 11.5 and its humidity
    // 70 + 3 = 73.
    const CWeatherRecord& day = *location.records[3];
    EXPECT_EQ(TimeText(day), "2026/12/17 00:00");
    EXPECT_NEAR(day.TempHigh.Get(TEMPERATURE_CELSIUS), 11.5, 1e-9);
    EXPECT_NEAR(day.WindSpeed.Get(SPEED_KNOTS), 20.0, 1e-9);  // "kn" is knots
    EXPECT_EQ(day.Humidity, 73) << "a day keeps the day's mean relative humidity";
    EXPECT_EQ(location.records[9]->Humidity, 79);
    // The hours follow the 10 days, so this is the hour with index 5: -1.0 + 5 * 0.1 = -0.5
    // degrees and 1000.0 + 5 * 0.1 = 1000.5 hPa.
    const CWeatherRecord& hour = *location.records[10 + 5];
    EXPECT_EQ(TimeText(hour), "2026/12/14 05:00");
    EXPECT_NEAR(hour.Temperature.Get(TEMPERATURE_FAHRENHEIT), -0.5, 1e-9);  // "°F"
    EXPECT_NEAR(hour.Pressure.Convert(PRESSURE_HPA), 1000.5, 1e-9);
    EXPECT_EQ(location.downloadFailures[TEMPLATE_KIND_FORECAST], u"");
  }
}

TEST_F(OpenMeteoAnswers, ALongAnswerIsWalkedOnceAndEndsQuickly) {
  // 1,025 hours: more than the language's longest text, which a counter of the old kind hit.
  ForecastAnswer answer;
  answer.hours = 1025;
  Serve("2.0000", "hourly", answer.Text());
  CTestLocation location;
  Prepare(location, "2.0000");
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  const auto took = std::chrono::steady_clock::now() - start;
  // The run's own deadline is far longer, so it is this check that fails when walking the answer
  // becomes slow.
  EXPECT_LT(took, std::chrono::seconds(20));
  ASSERT_EQ(location.records.size(), 10u + 1025u);
  EXPECT_EQ(TimeText(*location.records[10]), "2026/12/14 00:00");
  // The last hour has index 1024, which gives -1.0 + 1024 * 0.1 = 101.4. Together with the count
  // it shows that the walk reached the end without dropping or repeating an hour.
  EXPECT_NEAR(location.records.back()->Temperature.Get(TEMPERATURE_FAHRENHEIT), -1.0 + 102.4, 1e-9);
}

TEST_F(OpenMeteoAnswers, AnAnswerThatLostItsEndStoresNothing) {
  ForecastAnswer whole;
  const std::string text = whole.Text();
  ForecastAnswer shortHours;
  shortHours.hours = 48;
  std::string fewer = shortHours.Text();
  // One array of the hours a value short of the times: the answer is not whole either.
  const std::string last = ",20.0]";
  // The closing quote in the search text keeps the daily wind_gusts_10m_max from matching.
  // Starting from here matters because the daily wind speeds also end in 20.0, and a search from
  // the top would shorten that array instead.
  const size_t gusts = fewer.find("\"wind_gusts_10m\"");
  ASSERT_NE(gusts, std::string::npos);
  const size_t end = fewer.find(last, gusts);
  ASSERT_NE(end, std::string::npos);
  // The last element goes and the bracket stays, so the text is still valid JSON, with 47 gusts
  // against 48 times. This case therefore tests the comparison of the lengths, not the check for a
  // missing end.
  fewer.replace(end, last.size(), "]");
  struct Case {
    const char* what;
    std::string body;
    const char* why;
  } cases[] = {
      {"cut to a quarter", text.substr(0, text.size() / 4), "the answer ends before its end"},
      {"cut before its last brace", text.substr(0, text.size() - 1), "the answer ends before its end"},
      {"an array short", fewer, "the hourly gusts do not match the hours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serve("3.0000", "hourly", c.body);
    CTestLocation location;
    Prepare(location, "3.0000");
    int status = 0;
    EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
    // The run reports 400 although the server delivered the page: what failed is the reading of
    // the answer.
    EXPECT_EQ(status, 400);
    // Neither a forecast nor its time stamp may be saved, even where whole days stood in the text
    // before the damage.
    EXPECT_EQ(location.forecastSaves + location.forecastTimeStampSaves, 0);
    EXPECT_EQ(location.downloadFailures[TEMPLATE_KIND_FORECAST], nvtext::FromUtf8(c.why));
  }
}

TEST_F(OpenMeteoAnswers, TheServicesRefusalIsToldWithItsStatusAndReason) {
  const std::string refusal =
      "status: 429\n{\"error\":true,\"reason\":\"Minutely API request limit exceeded. Please try "
      "again in one minute.\"}";
  // Each kind of download asks with its own word, so the refusal is stored three times. Its first
  // line sets the status the test server answers with, and the rest is the body.
  for (const char* word : {"hourly", "current", "past_days"}) Serve("4.0000", word, refusal);
  CTestLocation location;
  Prepare(location, "4.0000");
  int status = 0;
  EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, false, Deadline::In(120000)));
  EXPECT_FALSE(DownloadHistoricalUsingTemplate(&location, &fetcher, &status, Deadline::In(120000)));
  const std::u16string why =
      u"HTTP 429: Minutely API request limit exceeded. Please try again in one minute.";
  for (int kind : {TEMPLATE_KIND_FORECAST, TEMPLATE_KIND_CURRENT, TEMPLATE_KIND_HISTORICAL}) {
    EXPECT_EQ(location.downloadFailures[kind], why) << kind;
  }
  EXPECT_TRUE(location.records.empty());
  // A refused download must leave the time stamps alone as well as the records.
  EXPECT_EQ(location.currentTimeStampSaves + location.forecastTimeStampSaves +
                location.historicalTimeStampSaves,
            0);

  // The same refusal answered with 200 is still no forecast, and says so.
  Serve("5.0000", "hourly", refusal.substr(refusal.find('\n') + 1));
  CTestLocation other;
  Prepare(other, "5.0000");
  EXPECT_FALSE(DownloadForecastUsingTemplate(&other, &fetcher, &status, false, false, Deadline::In(120000)));
  EXPECT_EQ(other.downloadFailures[TEMPLATE_KIND_FORECAST],
            u"the service refused: Minutely API request limit exceeded. Please try again in one minute.");
}

TEST_F(OpenMeteoAnswers, HoursAcrossTheSpringChangeOfNewYork) {
  // Downloaded at 00:30 EST on 14 March 2027: the clocks go on at 02:00 that night, and the
  // service's hours run on in the new time while the answer's offset is the old one.
  SetDeviceDate(2027, 3, 14, 5, 30);
  ForecastAnswer answer;
  answer.firstDay = Date(2027, 3, 14);
  // This is -5 hours, the offset of EST, although the hours from 03:00 on are written in EDT.
  answer.offsetSeconds = -18000;
  answer.zone = "America/New_York";
  // The service's hours of that day: 00:00, 01:00, 03:00, 04:00 ... (02:00 does not exist).
  std::string text = answer.Text();
  ASSERT_NE(text.find("\"2027-03-14T02:00\""), std::string::npos);
  // Each hour from 02:00 on is renamed to the next one, in rising order. The # marks a renamed
  // hour: without it, 02:00 turned into 03:00 would be the first match when 03:00 is looked for,
  // and that entry would be moved again while the original stayed.
  for (int h = 2; h < 48; ++h) {
    char from[32], to[32];
    SYSTEMTIME t = answer.firstDay;
    AddToSystemTime(&t, 0, 0, 0, h, 0, 0);
    std::snprintf(from, sizeof(from), "\"%04d-%02d-%02dT%02d:00\"", t.wYear, t.wMonth, t.wDay, t.wHour);
    AddToSystemTime(&t, 0, 0, 0, 1, 0, 0);
    std::snprintf(to, sizeof(to), "\"%04d-%02d-%02dT%02d:0#\"", t.wYear, t.wMonth, t.wDay, t.wHour);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(from).size(), to);
  }
  // With all hours renamed, the marks become ordinary zeros. The text keeps its length throughout,
  // and the daily dates are untouched since they have no time part.
  for (size_t at = text.find(":0#"); at != std::string::npos; at = text.find(":0#", at)) text[at + 2] = '0';
  Serve("6.0000", "hourly", text);

  CTestLocation location;
  Prepare(location, "6.0000");
  location.timezone = -5.0f;
  // The platform takes its zone from this value, so it is set just long enough to read New York's
  // rules into the location. It is deleted before the result is asserted, so a failed assertion
  // cannot leave it behind for later tests.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", u"America/New_York"));
  location.hasZone = GetTimeZoneInformation(&location.zone) != TIME_ZONE_ID_INVALID;
  (void)RegDeleteValueByName(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone");
  ASSERT_TRUE(location.hasZone);
  int status = 0;
  ASSERT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  ASSERT_EQ(location.records.size(), 58u);
  EXPECT_EQ(TimeText(*location.records[0]), "2027/03/14 00:00");  // the place's today
  // 01:00 EST is 06:00 UTC; 03:00 EDT is 07:00 UTC; every later hour one UTC hour on.
  for (int h = 1; h < 48; ++h) {
    SCOPED_TRACE(h);
    SYSTEMTIME expected = Date(2027, 3, 14);
    // Hours are stored in UTC and the list has no gap: index 1 (01:00 EST) is 06:00, index 2
    // (03:00 EDT) is 07:00, and index 47 is 04:00 on 16 March. Applying the answer's old offset to
    // the new time would put index 2 at 08:00.
    AddToSystemTime(&expected, 0, 0, 0, 5 + h, 0, 0);
    char when[32];
    std::snprintf(when, sizeof(when), "%04d/%02d/%02d %02d:00", expected.wYear, expected.wMonth,
                  expected.wDay, expected.wHour);
    EXPECT_EQ(TimeText(*location.records[10 + h]), when);
    // The renaming changed the times and not the values, so each hour must still carry the
    // temperature of its index.
    EXPECT_NEAR(location.records[10 + h]->Temperature.Get(TEMPERATURE_FAHRENHEIT), -1.0 + 0.1 * h, 1e-9);
  }
}

TEST_F(OpenMeteoAnswers, HoursAcrossTheAutumnChangeOfNewYork) {
  // Downloaded at 00:30 EDT on 1 November 2026: the clocks go back at 02:00 that night, so the
  // service's hours of that day run 00:00, 01:00 (EDT), 01:00 (EST), 02:00 ... in that order.
  SetDeviceDate(2026, 11, 1, 4, 30);
  ForecastAnswer answer;
  answer.firstDay = Date(2026, 11, 1);
  answer.offsetSeconds = -14400;
  answer.zone = "America/New_York";
  std::string text = answer.Text();
  // From index 2 on each hour is named one hour earlier: 02:00 becomes the second 01:00 and 03:00
  // becomes 02:00. The first two entries stay as they are.
  for (int h = 2; h < 48; ++h) {
    char from[32], to[32];
    SYSTEMTIME t = answer.firstDay;
    AddToSystemTime(&t, 0, 0, 0, h, 0, 0);
    std::snprintf(from, sizeof(from), "\"%04d-%02d-%02dT%02d:00\"", t.wYear, t.wMonth, t.wDay, t.wHour);
    AddToSystemTime(&t, 0, 0, 0, -1, 0, 0);
    std::snprintf(to, sizeof(to), "\"%04d-%02d-%02dT%02d:0#\"", t.wYear, t.wMonth, t.wDay, t.wHour);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(from).size(), to);
  }
  for (size_t at = text.find(":0#"); at != std::string::npos; at = text.find(":0#", at)) text[at + 2] = '0';
  // The two equal times must stand side by side; their order is all that tells the EDT hour from
  // the EST one.
  ASSERT_NE(text.find("\"2026-11-01T01:00\",\"2026-11-01T01:00\""), std::string::npos);
  Serve("6.0000", "hourly", text);

  CTestLocation location;
  Prepare(location, "6.0000");
  location.timezone = -4.0f;
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", u"America/New_York"));
  location.hasZone = GetTimeZoneInformation(&location.zone) != TIME_ZONE_ID_INVALID;
  (void)RegDeleteValueByName(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone");
  ASSERT_TRUE(location.hasZone);
  int status = 0;
  ASSERT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  ASSERT_EQ(location.records.size(), 58u);
  // 00:00 EDT is 04:00 UTC, the first 01:00 (EDT) 05:00 UTC, the second (EST) 06:00 UTC, and
  // every later hour one UTC hour on: no hour is lost.
  for (int h = 0; h < 48; ++h) {
    SCOPED_TRACE(h);
    SYSTEMTIME expected = Date(2026, 11, 1);
    // Index 1 gives 05:00 and index 2 gives 06:00, though both read 01:00 in the answer. Their
    // temperatures, -0.9 and -0.8, show that neither record took the other's place.
    AddToSystemTime(&expected, 0, 0, 0, 4 + h, 0, 0);
    char when[32];
    std::snprintf(when, sizeof(when), "%04d/%02d/%02d %02d:00", expected.wYear, expected.wMonth,
                  expected.wDay, expected.wHour);
    EXPECT_EQ(TimeText(*location.records[10 + h]), when);
    EXPECT_NEAR(location.records[10 + h]->Temperature.Get(TEMPERATURE_FAHRENHEIT), -1.0 + 0.1 * h, 1e-9);
  }
}

TEST_F(OpenMeteoAnswers, ARunStoppedByItsTimeLimitStoresNothing) {
  ForecastAnswer answer;
  Serve("7.0000", "hourly", answer.Text());
  CTestLocation location;
  Prepare(location, "7.0000");
  // Twelve records are the 10 days and 2 of the 48 hours. The answer itself is whole, so the stop
  // is the one cause of failure, and the records already read must not be saved as a shorter
  // forecast.
  location.stopAfterRecords = 12;  // the time limit runs out among the hours
  int status = 0;
  EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  EXPECT_EQ(status, 400);
  EXPECT_EQ(location.forecastSaves + location.forecastTimeStampSaves, 0);
  EXPECT_EQ(location.downloadFailures[TEMPLATE_KIND_FORECAST], u"stopped before its end (time limit)");
}
