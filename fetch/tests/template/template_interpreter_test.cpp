// The template interpreter: scripts run against fixture pages served over HTTP on loopback, with
// their trace lines, add_day records and what ReportAddDay makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "fetch/template/AnswerChecks.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/template/TemplateTextHelpers.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

class TemplateHttp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()) << "python3 http.server did not start"; }
  HttpFixtureServer server;
};

TEST_F(TemplateHttp, TraceLinesOfASmallRun) {
  std::u16string path = WriteScript(
      "main {\n"
      "  string a = \"x\";\n"
      "  open_url(\"http://\" + CityCode + \"/small.html\", \"t\");\n"
      "  skip_to_text(\"<b>\", true);\n"
      "  begin_var;\n"
      "  skip_to_chars(\"<\");\n"
      "  {\n"
      "    string tmpr = end_var;\n"
      "    add_day;\n"
      "  }\n"
      "}\n");
  RunCapture capture;
  EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture));
  std::u16string page = nvtext::FromUtf8(ReadFixture("small.html"));
  std::u16string url = u"http://" + server.Host() + u"/small.html";
  size_t afterB = page.find(u"<b>") + 3;
  size_t atLt = page.find(u"</b>");
  std::vector<std::u16string> expected = {
      u"Parsing file",
      u"Executing file",
      u"a = \"x\"",
      u"open_url(" + url + u", t)",
      CursorLine(u"", page).substr(0, 41) + page.substr(0, 500),
      CursorLine(u"skip_to_text(\"<b>\")", page.substr(afterB)),
      CursorLine(u"begin_var", page.substr(afterB)),
      CursorLine(u"skip_to_chars(\"<\")", page.substr(atLt)),
      u"tmpr = \"21\"",
      u"add_day",
      u"Complete - No errors",
  };
  EXPECT_EQ(capture.traces, expected);
  EXPECT_TRUE(capture.errors.empty());
  ASSERT_EQ(capture.days.size(), 1u);
  EXPECT_EQ(capture.days[0].tmpr, u"set");
}

TEST_F(TemplateHttp, ForecastDaysByWeekday) {
  // Wednesday 10 June 2026: Monday is two days back, then the reference date follows the
  // script day by day.
  SetDeviceDate(2026, 6, 10);
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_FORECAST;
  SYSTEMTIME reference = {};
  GetSystemTime(&reference);
  location.referenceDate = reference;
  location.forceDailyFromHourly = true;
  RunCapture capture;
  EXPECT_TRUE(
      RunTemplateFile(InstallFixture("forecast.cwf"), server.Host(), 0, capture, &location));
  EXPECT_TRUE(capture.errors.empty());
  ASSERT_EQ(location.records.size(), 3u);
  const char* dates[] = {"2026/06/08 00:00", "2026/06/09 00:00", "2026/06/10 00:00"};
  double highs[] = {18, 20, 22}, lows[] = {9, 11, 12};
  int icons[] = {30, 12, 32}, texts[] = {4, 18, 11};
  for (int i = 0; i < 3; ++i) {
    const CWeatherRecord& r = *location.records[i];
    EXPECT_EQ(TimeText(r), dates[i]);
    EXPECT_TRUE(r.FromList);
    EXPECT_FALSE(r.HasTimeOfDay);
    EXPECT_DOUBLE_EQ(r.TempHigh.Get(0), highs[i]);
    EXPECT_DOUBLE_EQ(r.TempLow.Get(0), lows[i]);
    EXPECT_FALSE(r.Temperature.IsValid());
    EXPECT_EQ(r.Icon, icons[i]);
    EXPECT_EQ(r.ConditionTextId, texts[i]);
    EXPECT_EQ(r.Humidity, -1);
    EXPECT_EQ(r.PrecipitationChance, -1);
  }
  // Days without an hour switch the hourly-to-daily generation off.
  EXPECT_FALSE(location.forceDailyFromHourly);
  // The globals were initialised once; the day's locals on every pass.
  EXPECT_EQ(LastValue(capture, u"tmprUnits"), u"C");
  EXPECT_EQ(capture.traces.back(), u"Complete - No errors");
}

TEST_F(TemplateHttp, CurrentConditionsWithAlertUserTextAndImage) {
  SetDeviceDate(2026, 3, 5, 14, 25);
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_CURRENT;
  RunCapture capture;
  EXPECT_TRUE(RunTemplateFile(InstallFixture("alerts.cwf"), server.Host(), 1, capture, &location));
  ASSERT_EQ(location.records.size(), 1u);
  const CWeatherRecord& r = *location.records[0];
  // No date in the script: today's UTC date, hour and minute.
  EXPECT_EQ(TimeText(r), "2026/03/05 14:25");
  EXPECT_FALSE(r.FromList);
  EXPECT_DOUBLE_EQ(r.Temperature.Get(0), 21.0);
  // The alert is cleaned of tags and entities; a new alert raises a notification.
  EXPECT_EQ(location.alerts[0], u"Storm warning for Testville");
  ASSERT_EQ(location.notifications.size(), 1u);
  const CTemplateNotification& n = location.notifications[0];
  EXPECT_EQ(std::u16string(n.title.GetText()), u"Testville");
  EXPECT_EQ(std::u16string(n.text.GetText()), u"Storm warning for Testville");
  EXPECT_EQ(n.kind, 7);
  EXPECT_EQ(n.lParam, 2);
  EXPECT_EQ(n.key, 3);
  EXPECT_EQ(n.number4, -1);
  EXPECT_EQ(n.expiryTime.wHour * 60 + n.expiryTime.wMinute, 14 * 60 + 25 + 90);
  // The user message arrives as widened UTF-8 and is folded.
  EXPECT_EQ(location.userMessages[3], u"Caf\u00E9 Z\u00FCrich");
  // The offered image address became an automatically added map, and the location now says
  // that its images have been added.
  ASSERT_EQ(location.addedMaps.size(), 1u);
  EXPECT_EQ(std::u16string(location.addedMaps[0].url.GetText()),
            u"http://127.0.0.1/radar/loop01.gif");
  EXPECT_EQ(location.addedMaps[0].animateTotalImages, 8);
  EXPECT_EQ(location.addedMaps[0].croppedZoom, 10);
  EXPECT_EQ(location.mapSaves, 1);
  EXPECT_TRUE(location.options & TEMPLATE_LOCATION_IMAGES_ADDED);
  EXPECT_EQ(location.optionSaves, 1);

  // The same alert again: stored, but no second notification.
  RunCapture again;
  EXPECT_TRUE(RunTemplateFile(InstallFixture("alerts.cwf"), server.Host(), 1, again, &location));
  EXPECT_EQ(location.notifications.size(), 1u);
  // Images are added only once.
  EXPECT_EQ(location.addedMaps.size(), 1u);
}

TEST_F(TemplateHttp, FailedDownloadsEndTheScript) {
  struct Case {
    std::u16string url;
    bool addDayFirst;
  } cases[] = {
      {u"http://" + server.Host() + u"/forbidden", false},  // 403
      {u"http://" + server.Host() + u"/empty", false},      // no content
      {u"http://" + server.Host() + u"/empty", true},
      // A script may not read the device's files, whatever the address looks like.
      {u"file:///etc/hostname", false},
      {u"FILE://localhost/etc/hostname", true},
      {u"gopher://" + server.Host() + u"/small.html", false},
  };
  for (const Case& c : cases) {
    std::string script = "main {\n";
    if (c.addDayFirst) script += "  add_day;\n";
    script += "  open_url(\"" + nvtext::ToUtf8(c.url) + "\", \"why\");\n  add_day;\n}\n";
    RunCapture capture;
    bool result = RunTemplateFile(WriteScript(script), server.Host(), 1, capture);
    EXPECT_EQ(result, c.addDayFirst) << nvtext::ToUtf8(c.url);
    ASSERT_FALSE(capture.traces.empty());
    EXPECT_EQ(capture.traces.back(), u"open_url(" + c.url + u", why) Failed");
    EXPECT_EQ(capture.days.size(), c.addDayFirst ? 1u : 0u);
    if (!c.addDayFirst) {
      ASSERT_EQ(capture.errors.size(), 1u);
      EXPECT_EQ(capture.errors[0], std::make_pair(16, 0));
    }
  }
}

TEST_F(TemplateHttp, AbortStopsAtTheNextStatement) {
  std::u16string path = WriteScript(
      "main {\n"
      "  add_day;\n"
      "  open_url(\"http://\" + CityCode + \"/small.html\", \"t\");\n"
      "  add_day;\n"
      "  while (\".\") go_start;\n"
      "}\n");
  // Aborted while the page is fetched: the download fails, which ends the script; the run
  // reports the day added before.
  {
    CStopFlag abort;
    RunCapture capture;
    capture.abortFlag = &abort;
    capture.abortOn = u"open_url(";
    EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture, nullptr, &abort));
    EXPECT_EQ(capture.days.size(), 1u);
    EXPECT_EQ(capture.traces.back(),
              u"open_url(http://" + server.Host() + u"/small.html, t) Failed");
  }
  // Aborted once the page is there: the next statement does not run and the run ends as if the
  // script had finished (the endless loop included).
  {
    CStopFlag abort;
    RunCapture capture;
    capture.abortFlag = &abort;
    capture.abortOn = std::u16string(40, u' ') + u"\"";
    EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture, nullptr, &abort));
    EXPECT_EQ(capture.days.size(), 1u);
    EXPECT_EQ(capture.traces.back(), u"Complete - No errors");
  }
}

TEST_F(TemplateHttp, CursorStatements) {
  std::u16string path = WriteScript(
      "main {\n"
      "  pointer first { go_start; skip_to_text(\"<div>\", true); };\n"
      "  pointer last { skip_to_text(\"</div>\", true); };\n"
      "  string v;\n"
      "  open_url(\"http://\" + CityCode + \"/cursor.html\", \"\");\n"
      // Over "<p>" and the blanks to "<b>", over that to "Hello".
      "  skip_tags; begin_var; skip_to_tags; v = end_var;\n"
      "  skip_tags; begin_var; skip_to_tags; v = end_var;\n"
      // The area is the div's inside; a text beyond it moves the cursor to the area's end.
      "  select_area(first, last);\n"
      "  skip_to_text(\"ol\", true);\n"
      // The cursor before the mark: end_var is empty.
      "  begin_var; go_start; v = end_var;\n"
      // Case counts with true: not found, the cursor stays and the line is written. Without
      // regard to case the run is found; the cursor moves to the tag that follows it.
      "  skip_to_text_between_tags(\"target\", true);\n"
      "  skip_to_text_between_tags(\"target\", false);\n"
      "  begin_var; skip_to_text(\">\", true); v = end_var;\n"
      // An empty text leaves the cursor; found without regard to case writes no line.
      "  skip_to_text(\"\", true);\n"
      "  begin_var; skip_to_text(\"AFTER\", false); v = end_var;\n"
      "  go_start; skip_chars(\"^a-z\"); begin_var; skip_chars(\"a-z\"); v = end_var;\n"
      // Only tags up to the area's end: the cursor stays where it was.
      "  skip_to_text(\"after\", true); skip_tags; begin_var; skip_to_text(\">\", true);\n"
      "  v = end_var;\n"
      "  add_day;\n"
      "  go_start; skip_tags;\n"  // at a blank: moves; then at text: fails
      "  skip_tags;\n"
      "  add_day;\n"
      "}\n");
  RunCapture capture;
  bool result = RunTemplateFile(path, server.Host(), 1, capture);
  std::vector<std::u16string> values;
  for (const std::u16string& t : capture.traces) {
    if (t.rfind(u"v = \"", 0) == 0) values.push_back(t.substr(5, t.size() - 6));
  }
  std::vector<std::u16string> expected = {u"",      u"Hello",    u"World", u"",
                                          u"</em>", u"<u>after", u"i",     u"</u>"};
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(result);
  EXPECT_EQ(capture.days.size(), 1u);
  std::u16string page = nvtext::FromUtf8(ReadFixture("cursor.html"));
  std::u16string lines[] = {
      CursorLine(u"skip_to_text_between_tags(\"target\")", page.substr(page.find(u"  <i>"))),
      CursorLine(u"skip_to_text", page.substr(page.find(u"<u>"))),
      CursorLine(u"skip_tags", page.substr(page.find(u"</u>"))),
      CursorLine(u"skip_tags", page.substr(page.find(u"text</i>"))),
  };
  for (const std::u16string& line : lines) {
    EXPECT_NE(std::find(capture.traces.begin(), capture.traces.end(), line), capture.traces.end())
        << nvtext::ToUtf8(line);
  }
  EXPECT_EQ(capture.traces.back(), lines[3]);
}

TEST_F(TemplateHttp, EndVarKeepsTheFirst1024Characters) {
  std::u16string path = WriteScript(
      "main {\n"
      "  string v;\n"
      "  open_url(\"http://\" + CityCode + \"/repeat/500/%20ab%20\", \"\");\n"
      "  begin_var; skip_to_text(\"zz\", true); v = end_var;\n"
      "  add_day;\n"
      "}\n");
  RunCapture capture;
  EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture));
  std::u16string v = LastValue(capture, u"v");
  // 2000 characters from the mark, the first 1024 of them kept, blanks trimmed at both ends.
  std::u16string kept;
  for (int i = 0; i < 256; ++i) kept += u" ab ";
  size_t b = kept.find_first_not_of(u' ');
  size_t e = kept.find_last_not_of(u' ');
  EXPECT_EQ(v, kept.substr(b, e - b + 1));
}

TEST_F(TemplateHttp, SkipTagsFailsOnText) {
  std::u16string path = WriteScript(
      "main {\n"
      "  open_url(\"http://\" + CityCode + \"/small.html\", \"\");\n"
      "  skip_to_text(\"Now\", true);\n"
      "  add_day;\n"
      "  skip_tags;\n"  // at " <b>": blank first, so it moves
      "  skip_tags;\n"  // at "21": fails
      "  add_day;\n"
      "}\n");
  RunCapture capture;
  EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture));
  EXPECT_EQ(capture.days.size(), 1u);
  std::u16string page = nvtext::FromUtf8(ReadFixture("small.html"));
  EXPECT_EQ(capture.traces.back(), CursorLine(u"skip_tags", page.substr(page.find(u"21"))));
}

// ---- Runs without a page --------------------------------------------------------------------

std::vector<std::u16string> Values(const RunCapture& capture, const std::u16string& name) {
  std::vector<std::u16string> out;
  std::u16string prefix = name + u" = \"";
  for (const std::u16string& t : capture.traces) {
    if (t.rfind(prefix, 0) == 0)
      out.push_back(t.substr(prefix.size(), t.size() - prefix.size() - 1));
  }
  return out;
}

RunCapture RunText(const std::string& script, ITemplateLocation* location = nullptr,
                   bool* result = nullptr) {
  RunCapture capture;
  bool r = RunTemplateFile(WriteScript(script), u"  CODE9  ", 1, capture, location);
  if (result) *result = r;
  return capture;
}

TEST(TemplateValues, OperatorsLiteralsAndMaps) {
  RunCapture c = RunText(
      "main {\n"
      "  map m { key_value(\"Key\", \"upper\"); key_value(\"key\", \"lower\"); };\n"
      "  string r;\n"
      "  r = \"a\" + \"b\";\n"          // ab
      "  r = \"a\" + \"b\" ~ \"b\";\n"  // a + (b ~ b) = a.
      "  r = \"x\" $ \"y\";\n"          // .
      "  r = \"x\" ~ \"X\";\n"          // empty: exact comparison
      "  r = ! \"a\" ~ \"b\";\n"        // ! (a ~ b) = .
      "  r = \"q\\\"uo\\\\te\\n\";\n"   // backslashes resolved
      "  r = m[\"key\"];\n"             // lower
      "  r = m[\"KEY\"];\n"             // empty
      "  r = CityCode + \"!\";\n"       // trimmed code
      "  add_day;\n"
      "}\n");
  // The first value is the declaration's.
  std::vector<std::u16string> expected = {u"",  u"ab",         u"a.",    u".", u"",
                                          u".", u"q\"uo\\ten", u"lower", u"",  u"CODE9!"};
  EXPECT_EQ(Values(c, u"r"), expected);
}

TEST(TemplateValues, ConcatenationIsCutAt1024) {
  std::string a(800, 'a'), b(800, 'b');
  RunCapture c = RunText("main {\n string x = \"" + a + "\";\n string y = \"" + b +
                         "\";\n { string z = x + y; add_day; } }");
  std::vector<std::u16string> z = Values(c, u"z");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0], nvtext::FromUtf8(a + std::string(224, 'b')));
}

TEST(TemplateValues, GlobalsOnceLocalsEveryPass) {
  RunCapture c = RunText(
      "main {\n"
      "  string n = \"\";\n"
      "  string seen = \"start\";\n"
      "  while (n $ \"xxx\") {\n"
      "    string local = \"fresh\";\n"
      "    local = local + n;\n"
      "    n = n + \"x\";\n"
      "  }\n"
      "  add_day;\n"
      "}\n");
  // The global is initialised once before main runs; the local again on each pass.
  EXPECT_EQ(Values(c, u"seen"), std::vector<std::u16string>{u"start"});
  std::vector<std::u16string> locals = {u"fresh",  u"fresh", u"fresh",
                                        u"freshx", u"fresh", u"freshxx"};
  std::vector<std::u16string> got = Values(c, u"local");
  EXPECT_EQ(got, locals);
  int whiles = 0;
  for (const auto& t : c.traces) whiles += t.rfind(u"while(", 0) == 0;
  EXPECT_EQ(whiles, 4);
}

TEST(TemplateValues, CursorStatementsNeedAPage) {
  bool result = true;
  RunCapture c = RunText("main { skip_tags; add_day; }", nullptr, &result);
  EXPECT_FALSE(result);
  EXPECT_TRUE(c.days.empty());
  EXPECT_EQ(c.errors, (std::vector<std::pair<int, int>>{{16, 0}}));
  EXPECT_EQ(c.traces.back(), u"Executing file");

  RunCapture d = RunText("main { add_day; go_start; add_day; }", nullptr, &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(d.days.size(), 1u);
}

TEST(TemplateValues, ParseErrorsGoToTheCallback) {
  bool result = true;
  RunCapture c = RunText("main {\n string my_var;\n}", nullptr, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(c.errors, (std::vector<std::pair<int, int>>{{11, 2}}));
  EXPECT_TRUE(c.traces.empty());
}

TEST(TemplateValues, AddDayRecordFields) {
  RunCapture c = RunText(
      "main {\n"
      "  string dayOfWeek = \"3\";\n"
      "  string hour = \"abc\";\n"  // not a number: not present
      "  string dayOfMonth = \" 17 \";\n"
      "  string tmpr = \"\";\n"
      "  string tmprUnits = \"F\";\n"
      "  string alertText0 = \"Caf\xC3\xA9\";\n"
      "  string imageURL0 = \"\";\n"  // empty: not counted
      "  string forecastUserText = \"\xC3\xBC\";\n"
      "  add_day;\n"
      "}\n");
  ASSERT_EQ(c.days.size(), 1u);
  EXPECT_EQ(c.days[0].dayOfWeek, 3);
  EXPECT_EQ(c.days[0].dayOfMonth, 17);
  EXPECT_EQ(c.days[0].hour, -1);
  EXPECT_EQ(c.days[0].tmpr, u"");
  EXPECT_EQ(c.days[0].tmprUnits, u"F");
  // 8-bit text is Windows-1252: C3 A9 arrive as two characters and fold to one.
  EXPECT_EQ(c.days[0].alertText0, u"Caf\u00E9");
  EXPECT_EQ(c.days[0].imageURL0, u"");
  EXPECT_EQ(c.days[0].forecastUserText, u"\u00FC");
  // The declaration's trace shows the folded value.
  EXPECT_EQ(Values(c, u"alertText0"), std::vector<std::u16string>{u"Caf\u00E9"});
}

TEST(TemplateBuiltIns, DatesFromTheDeviceClock) {
  // 31 December of a common year, a Thursday.
  SetDeviceDate(2026, 12, 31);
  RunCapture c = RunText(
      "main { string r;\n"
      "  r = get_day(\"abc\");\n"  // 365 + 3
      "  r = is_today(\"31st\");\n"
      "  r = is_today(\"thursday\");\n"
      "  r = is_today(\"Friday\");\n"
      "  r = get_dayofmonth(\"Saturday\", \"\");\n"  // two days ahead: 2 January
      "  r = get_dayofmonth(\"Sunday\", \"\");\n"    // four days back: 27
      "  r = get_dayofmonth(\"Sunday\", \"x\");\n"   // next: 3 January
      "  r = get_dayofmonth(\"4\", \"\");\n"         // today
      "  r = get_dayofmonth(\"Someday\", \"x\");\n"  // empty, no trace
      "  r = get_dayofmonth(\"9\", \"x\");\n"        // empty
      "  r = get_dayofmonth(\"4294967300\", \"\");\n"  // empty, not Thursday wrapped
      "  add_day; }");
  std::vector<std::u16string> expected = {u"",   u"368", u".",  u".", u"", u"2",
                                          u"27", u"3",   u"31", u"",  u"", u""};
  EXPECT_EQ(Values(c, u"r"), expected);
  std::vector<std::u16string> traces;
  for (const auto& t : c.traces) {
    if (t.rfind(u"get_", 0) == 0 || t.rfind(u"is_today", 0) == 0) traces.push_back(t);
  }
  std::vector<std::u16string> expectedTraces = {
      u"get_day - 368",
      u"is_today - true",
      u"is_today - true",
      u"is_today - false",
      u"get_dayofmonth for Saturday - 2",
      u"get_dayofmonth for Sunday - 27",
      u"get_dayofmonth for Sunday - 3",
      u"get_dayofmonth for Thursday - 31",
  };
  EXPECT_EQ(traces, expectedTraces);

  // Sunday the 30th of a 31-day month: Tuesday is the 1st; Sunday the 3rd: Thursday is the
  // last day of the month before.
  SetDeviceDate(2026, 8, 30);
  EXPECT_EQ(
      Values(RunText("main { string r = get_dayofmonth(\"Tuesday\", \"\"); add_day; }"), u"r"),
      std::vector<std::u16string>{u"1"});
  SetDeviceDate(2026, 5, 3);
  EXPECT_EQ(
      Values(RunText("main { string r = get_dayofmonth(\"Thursday\", \"\"); add_day; }"), u"r"),
      std::vector<std::u16string>{u"30"});
}

TEST(TemplateBuiltIns, FileNameOfAnAddress) {
  RunCapture c = RunText(
      "main { string r;\n"
      "  r = get_file_name(\"http://example.com/a/b.html?x=1\");\n"
      "  r = get_file_name(\"https://user:pw@example.com\");\n"
      "  add_day;\n"
      "  r = get_file_name(\"short.html\");\n"  // ends the script
      "  add_day; }");
  EXPECT_EQ(Values(c, u"r"), (std::vector<std::u16string>{u"", u"/a/b.html?x=1", u"/"}));
  EXPECT_EQ(c.traces.back(), u"get_file_name - short.html");
  EXPECT_EQ(c.days.size(), 1u);
}

TEST(TemplateBuiltIns, ImageAndAlertOffers) {
  CTestLocation location;
  CTestLocation::Map a;
  a.info.autoAdded = true;
  a.info.enabled = false;
  a.info.url.Set(u"http://example.com/first.gif");
  CTestLocation::Map manual;
  manual.info.autoAdded = false;
  manual.info.url.Set(u"http://example.com/manual.gif");
  CTestLocation::Map b;
  b.info.autoAdded = true;
  b.info.enabled = true;
  b.info.url.Set(u"http://example.com/second.gif");
  location.maps = {a, manual, b};
  std::string script =
      "main { string r;\n"
      "  r = IsImageURLEnabled(\"0\");\n"  // first automatic map, disabled
      "  r = IsImageURLEnabled(\"1\");\n"  // second automatic map, enabled
      "  r = IsImageURLEnabled(\"5\");\n"  // no such map: enabled
      "  r = IsImageURLEnabled(\"x\");\n"
      "  r = IsImageURLEnabled(\"4294967296\");\n"  // no map, not the first wrapped
      "  r = OnlyDoThisIfImageURLNotAlreadyConfigured(\"1\");\n"  // configured already
      "  r = OnlyDoThisIfImageURLNotAlreadyConfigured(\"7\");\n"
      "  r = IsAlertsEnabled(\"\");\n"
      "  add_day; }";
  RunCapture c = RunText(script, &location);
  EXPECT_EQ(Values(c, u"r"),
            (std::vector<std::u16string>{u"", u"", u".", u".", u"", u".", u"", u".", u"."}));
  // An image address was offered, so the location is marked.
  EXPECT_TRUE(location.options & TEMPLATE_LOCATION_IMAGES_ADDED);
  // Marked: no more offers.
  RunCapture again = RunText("main { string r = IsImageURLEnabled(\"5\"); add_day; }", &location);
  EXPECT_EQ(Values(again, u"r"), std::vector<std::u16string>{u""});

  // Alerts for the home location only, asked for another location.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications",
                                     u"Options", 0x10000));
  location.home = false;
  EXPECT_EQ(Values(RunText("main { string r = IsAlertsEnabled(\"\"); add_day; }", &location), u"r"),
            std::vector<std::u16string>{u""});
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", 0));
  location.home = true;
  EXPECT_EQ(Values(RunText("main { string r = IsAlertsEnabled(\"\"); add_day; }", &location), u"r"),
            std::vector<std::u16string>{u""});
  // Automatic images switched off for all locations.
  BaseOptions().m_Options = 1;
  CTestLocation fresh;
  EXPECT_EQ(Values(RunText("main { string r = IsImageURLEnabled(\"0\"); add_day; }", &fresh), u"r"),
            std::vector<std::u16string>{u""});
  BaseOptions().m_Options = 0;
}

TEST(TemplateText, Utf8Folding) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"Caf\u00C3\u00A9", u"Caf\u00E9"},
      {u"end \u00C3", u"end \u00C3"},                  // incomplete at the end
      {u"\u00C3x", u"\u00C3x"},                        // bad continuation
      {u"\u00E2\u0082\u00AC", u"\u20AC"},              // three units
      {u"\u00F0\u009F\u0098\u0080!", u"\U0001F600!"},  // four units: a surrogate pair
      {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    int n = DecodeUTF8InPlace(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(text.substr(0, static_cast<size_t>(n)), c.out);
  }
}

TEST(TemplateText, CharacterSets) {
  CTemplateCharacterSet notLower(u"^a-z");
  EXPECT_TRUE(notLower.Matches(u'5'));
  EXPECT_TRUE(notLower.Matches(u'Q'));
  EXPECT_FALSE(notLower.Matches(u'q'));
  CTemplateCharacterSet caret(u"\\^");
  EXPECT_TRUE(caret.Matches(u'^'));
  EXPECT_FALSE(caret.Matches(u'a'));
  CTemplateCharacterSet minus(u"0-9\\-.");
  EXPECT_TRUE(minus.Matches(u'-'));
  EXPECT_TRUE(minus.Matches(u'7'));
  EXPECT_TRUE(minus.Matches(u'.'));
  EXPECT_FALSE(minus.Matches(u'/'));
  CTemplateCharacterSet all(u"\x01-\xFFFF");
  EXPECT_TRUE(all.Matches(0xFFFF));
}

TEST(TemplateText, PermittedAddresses) {
  EXPECT_TRUE(IsPermittedTemplateURL(u"http://example.com/a"));
  EXPECT_TRUE(IsPermittedTemplateURL(u"HTTPS://example.com/a"));
  EXPECT_TRUE(IsPermittedTemplateURL(u"ftp://example.com/a"));
  EXPECT_TRUE(IsPermittedTemplateURL(u"www.example.com/a"));
  EXPECT_FALSE(IsPermittedTemplateURL(u"file:///etc/passwd"));
  EXPECT_FALSE(IsPermittedTemplateURL(u" http://example.com"));
  EXPECT_FALSE(IsPermittedTemplateURL(u"dict://example.com"));
}

}  // namespace

namespace {

struct DeepRun {
  std::u16string path;
  bool result = true;
  size_t traces = 0;
  size_t days = 0;
};

DWORD RunDeep(LPVOID parameter) {
  DeepRun* run = static_cast<DeepRun*>(parameter);
  RunCapture capture;
  run->result = RunTemplateFile(run->path, u"CODE", 1, capture);
  run->traces = capture.traces.size();
  run->days = capture.days.size();
  return 0;
}

// On a thread with the stack of the updater's download threads, or one of the size given.
void RunOnDownloadThreadStack(DeepRun& run, DWORD stackSize = 983040) {
  HANDLE thread =
      CreateThread(nullptr, stackSize, RunDeep, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(thread);
}

TEST(TemplateValues, DeepPointerAndMapChainsEndCleanly) {
  // Each pointer runs the one before it through select_area, each map looks its key up in the
  // map before it: far deeper than a run may nest, so the innermost evaluation fails and the
  // script ends instead of exhausting the download thread's stack.
  std::string script =
      "main {\n pointer p0 { go_start; };\n map m0 { key_value(\"a\", \"b\"); };\n";
  for (int i = 1; i <= 1500; ++i) {
    script += " pointer p" + std::to_string(i) + " { select_area(p" + std::to_string(i - 1) +
              ", p" + std::to_string(i - 1) + "); };\n";
    script += " map m" + std::to_string(i) + " { key_value(m" + std::to_string(i - 1) +
              "[\"a\"], \"b\"); };\n";
  }
  DeepRun pointers;
  pointers.path =
      WriteScript(script + " add_day;\n select_area(p1500, p1500);\n add_day;\n}\n", u"p.cwf");
  RunOnDownloadThreadStack(pointers);
  EXPECT_TRUE(pointers.result);  // the first add_day ran; the chain failed without a crash
  EXPECT_EQ(pointers.days, 1u);

  DeepRun maps;
  maps.path =
      WriteScript(script + " add_day;\n { string x = m1500[\"b\"]; add_day; }\n}\n", u"m.cwf");
  RunOnDownloadThreadStack(maps);
  EXPECT_TRUE(maps.result);
  EXPECT_EQ(maps.days, 1u);

  // A chain within the bound runs through.
  DeepRun shallow;
  shallow.path = WriteScript(script + " { string x = m100[\"zz\"]; add_day; }\n}\n", u"s.cwf");
  RunOnDownloadThreadStack(shallow);
  EXPECT_TRUE(shallow.result);
  EXPECT_EQ(shallow.days, 1u);
}

TEST(TemplateValues, DeepChainsAreRefusedCleanlyOnASmallStack) {
  // The stack is sized for this build's frames; AddressSanitizer's are several times larger, so
  // there the whole script is refused (as it should be) before the chains are reached.
  if (nvtest::kAddressSanitizer)
    GTEST_SKIP() << "measures stack depth, which AddressSanitizer's frames change";
  // The depth bound alone would let these chains nest past the end of a stack this small; the
  // stack left decides first, so the deepest level is refused and the script ends.
  const DWORD smallStack = TEMPLATE_STACK_RESERVE + 32 * 1024;
  std::string script =
      "main {\n pointer p0 { go_start; };\n map m0 { key_value(\"a\", \"b\"); };\n";
  for (int i = 1; i <= 1500; ++i) {
    script += " pointer p" + std::to_string(i) + " { select_area(p" + std::to_string(i - 1) +
              ", p" + std::to_string(i - 1) + "); };\n";
    script += " map m" + std::to_string(i) + " { key_value(m" + std::to_string(i - 1) +
              "[\"a\"], \"b\"); };\n";
  }
  DeepRun pointers;
  pointers.path =
      WriteScript(script + " add_day;\n select_area(p1500, p1500);\n add_day;\n}\n", u"p.cwf");
  RunOnDownloadThreadStack(pointers, smallStack);
  EXPECT_TRUE(pointers.result);
  EXPECT_EQ(pointers.days, 1u);

  DeepRun maps;
  maps.path =
      WriteScript(script + " add_day;\n { string x = m1500[\"b\"]; add_day; }\n}\n", u"m.cwf");
  RunOnDownloadThreadStack(maps, smallStack);
  EXPECT_TRUE(maps.result);
  EXPECT_EQ(maps.days, 1u);
}

TEST(TemplateValues, KeywordsIgnoreCaseWhenRun) {
  bool result = false;
  RunCapture c = RunText("MAIN { ADD_DAY; }", nullptr, &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(c.days.size(), 1u);
}

TEST(TemplateValues, RunNeedsAContextAndAFetcher) {
  std::u16string path = WriteScript("main { add_day; }");
  CWinInetPageFetcher fetcher;
  RunCapture capture;
  CTemplateEngine a(Deadline::In(600000));
  EXPECT_FALSE(a.Run(path.c_str(), u"X", 1, nullptr, nullptr, CaptureAddDay, CaptureError,
                     CaptureTrace, nullptr, &fetcher));
  CTemplateEngine b(Deadline::In(600000));
  EXPECT_FALSE(b.Run(path.c_str(), u"X", 1, nullptr, &capture, CaptureAddDay, CaptureError,
                     CaptureTrace, nullptr, nullptr));
  EXPECT_TRUE(capture.traces.empty());
  EXPECT_TRUE(capture.errors.empty());
  EXPECT_TRUE(capture.days.empty());
}

}  // namespace

// go_to returns the cursor to where a pointer was last run, so that a script walks two lists
// side by side, each once; a pointer of another page, or one never run, is no place to go.
TEST_F(TemplateHttp, GoToReturnsToWhereAPointerWasRun) {
  std::u16string path = WriteScript(
      "main {\n"
      "  pointer first { };\n"
      "  pointer second { };\n"
      "  pointer never { };\n"
      "  string at = \"\";\n"
      "  string after = \"\";\n"
      "  string tmpr = \"\";\n"
      "  string gap = \"\";\n"
      "  open_url(\"http://\" + CityCode + \"/small.html\", \"t\");\n"
      "  skip_to_text(\"<b>\", true); at = first;\n"
      "  skip_to_text(\"</b>\", true); at = second;\n"
      "  go_to(first); begin_var; skip_to_chars(\"<\"); tmpr = end_var;\n"
      "  go_to(second); begin_var; skip_chars(\" C\"); gap = end_var;\n"
      "  add_day;\n"
      "  go_to(never);\n"
      "  after = \"reached\";\n"
      "}\n");
  RunCapture capture;
  EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture));
  ASSERT_EQ(capture.days.size(), 1u);
  EXPECT_EQ(LastValue(capture, u"tmpr"), u"21");
  EXPECT_EQ(LastValue(capture, u"gap"), u"C");
  // A pointer never run stops the script there, as any cursor statement without a place does.
  EXPECT_EQ(LastValue(capture, u"after"), u"");

  // Only a declared pointer is a place: anything else does not parse.
  EXPECT_EQ(ParseText("main { string s = \"\"; go_to(s); }").code, TEMPLATE_ERR_EXPRESSION);
  EXPECT_EQ(ParseText("main { pointer p { }; go_to p; }").code, TEMPLATE_ERR_OPEN_PAREN);
}

// fail_run ends a run as failed whatever it delivered before; a loop that makes more passes
// than its page allows ends the same way instead of running until its time-out.
TEST_F(TemplateHttp, FailRunAndEndlessLoopsFailTheRun) {
  struct Case {
    const char* what;
    const char* body;
    const char* reason;
  } cases[] = {
      {"fail_run", "add_day; fail_run(\"the days \" + \"do not match\");", "the days do not match"},
      {"a counter that stops growing",
       "string n = \"\"; while (n $ \"never\") { n = n + \"x\"; } add_day;",
       "a loop made more passes than its page allows"},
      {"a loop that never moves", "add_day; while (\".\") skip_chars(\"#\");",
       "a loop made more passes than its page allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = WriteScript(std::string("main {\n  open_url(\"http://\" + CityCode + "
                                                  "\"/small.html\", \"t\");\n  ") +
                                      c.body + "\n}\n");
    CTemplateEngine engine(Deadline::In(600000));
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    EXPECT_FALSE(engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, &capture,
                            CaptureAddDay, CaptureError, nullptr, nullptr, &fetcher));
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].first, TEMPLATE_ERR_RUN_FAILED);
    EXPECT_TRUE(engine.GetFailure().runFailed);
    EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text), c.reason);
  }
}

// The loops of a run share one budget of passes, the longest page's length and a slack: loops
// inside loops, each well within the budget alone, can no longer multiply it into minutes. A
// run that goes on to a shorter page keeps what the longer one gave.
TEST_F(TemplateHttp, TheLoopsOfARunShareOneBudgetOfPasses) {
  // A counter to n: n + 1 passes of its loop.
  auto countTo = [](const char* name, int n) {
    return std::string("while (! ") + name + " ~ \"" + std::string(n, 'x') + "\") { " + name +
           " = " + name + " + \"x\"; ";
  };
  struct Case {
    const char* what;
    std::string body;
    bool ends;
  } cases[] = {
      {"200 passes of 101 inner ones each",
       countTo("a", 200) + "b = \"\"; " + countTo("b", 100) + "} }", false},
      {"40 passes of 101 inner ones each",
       countTo("a", 40) + "b = \"\"; " + countTo("b", 100) + "} }", true},
      {"a 30,000-character page, then a short one, then 35,000 passes",
       "open_url(\"http://\" + CityCode + \"/repeat/30000/x\", \"t\"); "
       "open_url(\"http://\" + CityCode + \"/small.html\", \"t\"); "
       "string c = \"\"; string d = \"\"; " +
           countTo("c", 350) + "d = \"\"; " + countTo("d", 99) + "} }",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = WriteScript(
        "main {\n  string a = \"\"; string b = \"\";\n"
        "  open_url(\"http://\" + CityCode + \"/small.html\", \"t\");\n  " +
        c.body + "\n  add_day;\n}\n");
    CTemplateEngine engine(Deadline::In(600000));
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    EXPECT_EQ(engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, &capture, CaptureAddDay,
                         CaptureError, nullptr, nullptr, &fetcher),
              c.ends);
    EXPECT_EQ(engine.GetFailure().runFailed, !c.ends);
    if (!c.ends) {
      EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text),
                "a loop made more passes than its page allows");
    }
  }
}

namespace {

// Scripts that fan out without a loop: n maps whose entries each look up the map before twice,
// or n pointers that each run the pointer before twice, take 2^n steps. Their declarations, and
// the statement that sets them off (an assignment: a string declared in main is set before
// main's first statement, before the page is there).
struct FanOut {
  std::string declarations;
  std::string statement;
};

FanOut FanningMaps(int n, const std::string& firstKey = "\"z\"") {
  FanOut f;
  f.declarations = "  map m0 { key_value(" + firstKey + ", \"z\"); key_value(\"y\", \"y\"); };\n";
  for (int i = 1; i <= n; ++i) {
    const std::string before = "m" + std::to_string(i - 1);
    f.declarations += "  map m" + std::to_string(i) + " { key_value(" + before + "[\"z\"], " +
                      before + "[\"z\"]); key_value(" + before + "[\"y\"], " + before +
                      "[\"y\"]); };\n";
  }
  f.declarations += "  string s = \"\";\n";
  f.statement = "s = m" + std::to_string(n) + "[\"q\"];";
  return f;
}

FanOut FanningPointers(int n) {
  FanOut f;
  f.declarations = "  pointer p0 { string a = \"\"; skip_chars(\"#\"); };\n";
  for (int i = 1; i <= n; ++i) {
    const std::string before = "p" + std::to_string(i - 1);
    f.declarations +=
        "  pointer p" + std::to_string(i) + " { string a = " + before + " + " + before + "; };\n";
  }
  f.declarations += "  string s = \"\";\n";
  f.statement = "s = p" + std::to_string(n) + ";";
  return f;
}

// The script: the declarations, the small page, one add_day, then the statement.
std::u16string WriteFanOut(const FanOut& f) {
  return WriteScript(
      "main {\n" + f.declarations +
      "  open_url(\"http://\" + CityCode + \"/small.html\", \"t\");\n  add_day;\n  " + f.statement +
      "\n}\n");
}

}  // namespace

// Every kind of step a run makes counts against the one budget its pages give, loops or not: a
// fan-out of maps or pointers once ran for hours, and neither a budget nor the abort flag
// reached it. The run fails naming what used the budget up; a fan-out within it runs to its end.
TEST_F(TemplateHttp, EveryKindOfStepCountsAgainstTheRunsBudget) {
  std::string calls = "get_day(\"\")";
  for (int i = 0; i < 69; ++i) calls += " + get_day(\"\")";
  struct Case {
    const char* what;
    FanOut script;
    const char* reason;  // null: the run ends well
  } cases[] = {
      {"24 maps, each looking up the one before twice", FanningMaps(24),
       "map lookups made more steps than its page allows"},
      {"31 pointers, each running the one before twice", FanningPointers(31),
       "pointer runs made more steps than its page allows"},
      {"70 function calls in each pass of a loop",
       {"  string t = \"\";\n", "while (\".\") t = " + calls + ";"},
       "function calls made more steps than its page allows"},
      {"a download in each pass of a loop",
       {"", "while (\".\") open_url(\"http://\" + CityCode + \"/small.html\", \"t\");"},
       "downloads made more steps than its page allows"},
      {"10 maps fanning out", FanningMaps(10), nullptr},
      {"10 pointers fanning out", FanningPointers(10), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = WriteFanOut(c.script);
    CTemplateEngine engine(Deadline::In(600000));
    RunCapture capture;
    CWinInetPageFetcher fetcher(10000);
    const bool ran = engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, &capture,
                                CaptureAddDay, CaptureError, nullptr, nullptr, &fetcher);
    if (!c.reason) {
      EXPECT_TRUE(ran);
      EXPECT_TRUE(capture.errors.empty());
      continue;
    }
    EXPECT_FALSE(ran);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].first, TEMPLATE_ERR_RUN_FAILED);
    EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text), c.reason);
  }
}

// A run that stays within its budget still ends at its time limit: a loop that may make a
// million passes over a page of a million characters, with a time limit of one millisecond.
TEST_F(TemplateHttp, ARunEndsAtItsTimeLimit) {
  std::u16string path = WriteScript(
      "main {\n  string t = \"\";\n"
      "  open_url(\"http://\" + CityCode + \"/repeat/1000000/x\", \"t\");\n"
      "  add_day;\n  while (\".\") t = \"x\";\n}\n");
  CTemplateEngine engine(Deadline::In(600000));
  engine.SetTimeLimit(1);
  RunCapture capture;
  CWinInetPageFetcher fetcher(10000);
  EXPECT_FALSE(engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, &capture, CaptureAddDay,
                          CaptureError, nullptr, nullptr, &fetcher));
  EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text),
            "the run took longer than its time limit (1 ms)");
}

// A template run is a step of its download run: it ends by what is left of that run, however
// long its own time limit and its page's time-out, here inside a page that stops sending.
TEST_F(TemplateHttp, ARunEndsByTheDeadlineOfTheDownloadRunItIsPartOf) {
  std::u16string path = WriteScript(
      "main {\n  open_url(\"http://\" + CityCode + \"/stall\", \"t\");\n  add_day;\n}\n");
  CTemplateEngine engine(Deadline::In(1000));
  engine.SetTimeLimit(600000);
  RunCapture capture;
  CWinInetPageFetcher fetcher(600000);
  EXPECT_FALSE(engine.Run(path.c_str(), server.Host().c_str(), 1, nullptr, &capture, CaptureAddDay,
                          CaptureError, nullptr, nullptr, &fetcher));
  EXPECT_EQ(nvtext::ToUtf8(engine.GetFailure().text),
            "the download run it is part of reached its deadline");
}

// The abort flag is heeded at every step, also deep inside a map lookup, and the run ends as a
// finished script with what it delivered before.
TEST_F(TemplateHttp, AnAbortEndsAFanOutAtItsNextStep) {
  std::u16string path = WriteFanOut(FanningMaps(24, "get_day(\"\")"));
  CStopFlag abort;
  RunCapture capture;
  capture.abortFlag = &abort;
  capture.abortOn = u"get_day - ";
  EXPECT_TRUE(RunTemplateFile(path, server.Host(), 1, capture, nullptr, &abort));
  EXPECT_TRUE(capture.errors.empty());
  EXPECT_EQ(std::count_if(capture.traces.begin(), capture.traces.end(),
                          [](const std::u16string& t) { return t.rfind(u"get_day", 0) == 0; }),
            1);
}

// Whether a JSON answer arrived whole, and the reason an error answer gives.
TEST(AnswerChecks, CutJsonAndTheServicesReason) {
  struct Case {
    const char16_t* text;
    bool cut;
  } cases[] = {
      {u"{\"a\":[1,2]}", false},
      {u"  \n{ \"a\" : [ 1 , 2 ] }\n", false},
      {u"{\"a\":\"]}\\\"\"}", false},  // brackets and an escaped quote inside a text
      {u"{\"a\":[1,2]", true},
      {u"{\"a\":[1,2}}", true},  // a closer that does not match its opener
      {u"{\"a\":\"open", true},
      {u"[", true},
      {u"<html>cut", false},  // not JSON: not judged
      {u"", false},
  };
  for (const Case& c : cases) {
    const std::u16string text = c.text;
    EXPECT_EQ(nvsources::IsCutJsonAnswer(text.c_str(), text.size()), c.cut) << nvtext::ToUtf8(text);
  }
  const std::u16string refusal = u"{\"error\": true, \"reason\": \"Too many \\\"requests\\\"\"}";
  EXPECT_EQ(nvsources::ServiceErrorText(refusal.c_str(), refusal.size()), u"Too many \"requests\"");
  const std::u16string page = u"<html><body><h1>Service\n\tUnavailable</h1></body></html>";
  EXPECT_EQ(nvsources::ServiceErrorText(page.c_str(), page.size()), u"Service Unavailable");
  const std::u16string longText(500, u'x');
  EXPECT_EQ(nvsources::ServiceErrorText(longText.c_str(), longText.size()).size(), 200u);
}
