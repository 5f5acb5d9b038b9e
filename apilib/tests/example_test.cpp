// The weather library as another program uses it: the example program loads the installed
// QuelmorNVUtils.dll by its path and prints what the functions hand out, on devices with fresh,
// stale and missing weather. The updater is a recorder, so a test sees what the library started.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apilib/tests/api_testutil.h"
#include "core/registry/Registry.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/toolhelp/toolhelp.h"

namespace {

using namespace apitest;

const char16_t kLibrary[] = u"\\program files\\quelmor\\nimbova\\QuelmorNVUtils.dll";
const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

std::string Tool() { return "'" + nvtest::BuildDir() + "/bin/nvdevice'"; }

// What the example printed, by name, and how it ended.
struct Output {
  int exitCode = -1;
  std::map<std::string, std::string> values;
  const std::string& operator[](const std::string& name) { return values[name]; }
};

Output RunExample(const std::string& arguments) {
  Output out;
  std::string text;
  out.exitCode = nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvweather_example' '" +
                                        nvfs::MapPath(kLibrary) + "' " + arguments,
                                    &text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) out.values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return out;
}

bool IsUpdaterRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE || !snapshot) return false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  bool running = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !running;
       more = Process32Next(snapshot, &entry))
    running = _wcsicmp(entry.szExeFile, u"nvupdater.exe") == 0;
  CloseToolhelp32Snapshot(snapshot);
  return running;
}

// Every start of the updater that the library made: a start is on the device from the moment the
// library made it, so once the example has ended and no updater runs, each one has been recorded.
std::vector<std::u16string> UpdaterStarts() {
  for (int i = 0; i < 3000 && IsUpdaterRunning(); ++i) Sleep(10);
  std::vector<std::u16string> lines;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\NimbovaTest\\Starts\\nvupdater.exe", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return lines;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD nameLength = 64;
    BYTE data[2048];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
      break;
    lines.emplace_back(reinterpret_cast<const WCHAR*>(data));
  }
  RegCloseKey(key);
  return lines;
}

class WeatherLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // A device with the built suite, and nothing an earlier test of this process stored.
    ASSERT_EQ(nvtest::RunCommand(Tool() + " init"), 0);
    (void)nvtest::RunCommand(Tool() + " reg del 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' 2>/dev/null");
    (void)nvtest::RunCommand(Tool() + " reg del 'HKCU\\SOFTWARE\\NimbovaTest' 2>/dev/null");
    std::string out;
    ASSERT_EQ(nvtest::RunCommand(Tool() + " install --files-only '" + nvtest::BuildDir() + "' 2>&1", &out), 0)
        << out;
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_start_recorder", kUpdater));
    // Noon lies inside the default update window.
    SYSTEMTIME local;
    GetLocalTime(&local);
    local.wHour = 12;
    local.wMinute = 0;
    ASSERT_TRUE(SetLocalTime(&local));
  }
};

TEST_F(WeatherLibrary, FreshWeatherIsReportedWithoutStartingTheUpdater) {
  WriteLocation(1, u"HOME", 1);
  // Stored to the minute.
  SYSTEMTIME observed = UtcPlusMinutes(-10);
  observed.wSecond = 0;
  WriteStation(u"HOME", observed, 21.4);
  WriteForecast(u"HOME", 5);
  WriteStamps(u"HOME", 0);
  Output out = RunExample("current 32 32");
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["Temperature"], "21");
  EXPECT_EQ(out["TemperatureUnitText"], "C");
  EXPECT_EQ(out["WindDirection"], "4");
  EXPECT_FALSE(out["WindDirectionText"].empty());
  EXPECT_EQ(out["WindSpeed"], "12");  // 20 km/h in miles an hour, the default display unit
  EXPECT_EQ(out["ObservationTime"], nvtext::ToUtf8(Stamp(observed)));
  EXPECT_EQ(out["HasTimeOfDay"], "1") << "the station's observation gives its time of day";
  EXPECT_NE(out["icon"], "none");
  EXPECT_NE(out["icon"], "");
  EXPECT_TRUE(UpdaterStarts().empty());
}

// The condition text reads as its icon shows: by day the day wording, after dark at the home
// location the night wording of the same sky, with the night icon.
TEST_F(WeatherLibrary, TheConditionTextFollowsTheIconsDayOrNight) {
  struct Case {
    int hour, minute;
    int condition;
    const char* text;
  } const cases[] = {{12, 0, 22, "Mostly sunny"}, {22, 5, 22, "Mostly clear"},
                     {22, 5, 24, "Clear"},         {12, 0, 11, "Sunny"}};
  std::map<std::string, std::string> icons;  // the icon's centre, by day or night
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + " " + c.text);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    utc.wHour = (WORD)c.hour;
    utc.wMinute = (WORD)c.minute;
    ASSERT_TRUE(SetSystemTime(&utc));
    // London, in its winter time.
    WriteLocation(1, u"HOME", 1, u"51.5", u"0.1", u"0");
    WriteStation(u"HOME", UtcPlusMinutes(-10), 8.0, 32, c.condition);
    WriteForecast(u"HOME", 5);
    WriteStamps(u"HOME", 0);
    Output out = RunExample("current 32 32");
    ASSERT_EQ(out["result"], "1");
    EXPECT_EQ(out["ConditionText"], c.text);
    const std::string when = c.hour == 12 ? "day" : "night";
    if (!icons.count(when)) icons[when] = out["icon_centre"];
    EXPECT_EQ(out["icon_centre"], icons[when]) << "the same icon at the same time of day";
  }
  EXPECT_NE(icons["day"], icons["night"]) << "the night icon after dark";
}

// Whole degrees below zero round away from zero, as every program shows them: a frost of -2.7 is
// -3, not -2, and -0.4 is 0, never "-0".
TEST_F(WeatherLibrary, FrostIsHandedOutRoundedAwayFromZero) {
  WriteLocation(1, u"HOME", 1);
  WriteForecast(u"HOME", 5);
  WriteStamps(u"HOME", 0);
  const struct {
    double celsius;
    const char* whole;
  } cases[] = {{-2.7, "-3"}, {-2.5, "-3"}, {-2.4, "-2"}, {-0.4, "0"}, {2.7, "3"}};
  for (const auto& c : cases) {
    WriteStation(u"HOME", UtcPlusMinutes(-10), c.celsius);
    Output out = RunExample("current 32 32");
    EXPECT_EQ(out["result"], "1") << c.celsius;
    EXPECT_EQ(out["Temperature"], c.whole) << c.celsius;
  }
}

// A report without a condition (icon code -1) is reported without an icon, never the tornado's.
TEST_F(WeatherLibrary, AReportWithoutAConditionComesWithoutAnIcon) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-10), 21.4, -1);
  WriteForecast(u"HOME", 5);
  WriteStamps(u"HOME", 0);
  Output out = RunExample("current 32 32");
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["Temperature"], "21");
  EXPECT_EQ(out["icon"], "none");
}

TEST_F(WeatherLibrary, StaleWeatherStartsOneAutomaticDownloadFromTheLibrarysOwnFolder) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-600), 21.4);
  WriteForecast(u"HOME", 5);
  WriteStamps(u"HOME", 600);
  // The registry's installation folder is not where the library is.
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"InstallPath", u"\\elsewhere"));
  Output out = RunExample("current 32 32");
  // The station is too old: the next timed forecast record stands in.
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["Temperature"], "5");
  EXPECT_EQ(out["HasTimeOfDay"], "1");
  EXPECT_EQ(UpdaterStarts(), std::vector<std::u16string>{u"/automaticdownload"});
}

// The library carries its own copy of the platform layer, whose threads (the watch on the updater
// it starts, the named events' watcher) run its code: an unload that left one running ended the
// program that had loaded it, now and then, with a crash in code no longer there.
TEST_F(WeatherLibrary, NoThreadOfTheLibraryOutlivesItsUnloading) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-600), 21.4);
  WriteForecast(u"HOME", 5);
  WriteStamps(u"HOME", 600);
  std::string text;
  const int code = nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nv_unload_probe' '" +
                                          nvfs::MapPath(kLibrary) + "' 5 2>&1",
                                      &text);
  ASSERT_EQ(code, 0) << text;
  const size_t before = text.find("threads_before="), after = text.find("threads_after=");
  ASSERT_NE(before, std::string::npos) << text;
  ASSERT_NE(after, std::string::npos) << text;
  EXPECT_EQ(text.substr(after + 14, text.find('\n', after) - after - 14),
            text.substr(before + 15, text.find('\n', before) - before - 15))
      << text;
  // The library did start the updater each time, so its watch on it had been running.
  EXPECT_FALSE(UpdaterStarts().empty());
}

TEST_F(WeatherLibrary, StaleWeatherStartsNothingWhileADownloadRunsOrOutsideTheWindow) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-600), 21.4);
  WriteStamps(u"HOME", 600);
  HANDLE download = CreateEventW(nullptr, TRUE, TRUE, u"NVUpdater");
  ASSERT_TRUE(download);
  (void)RunExample("current 32 32");
  CloseHandle(download);
  SYSTEMTIME local;
  GetLocalTime(&local);
  local.wHour = 3;
  ASSERT_TRUE(SetLocalTime(&local));
  (void)RunExample("current 32 32");
  EXPECT_TRUE(UpdaterStarts().empty());
}

TEST_F(WeatherLibrary, WithoutWeatherThereIsNothingToReportButTheMoon) {
  Output out = RunExample("current 32 32");
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_EQ(out["result"], "0");
  EXPECT_EQ(out["icon"], "none");
  out = RunExample("icon 2026-06-01 32 32");
  EXPECT_EQ(out["result"], "0");
  EXPECT_EQ(out["low"], "-12345");
  EXPECT_EQ(out["high"], "-12345");
  out = RunExample("moon 2026-06-01 32 32");
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out["result"], "1");
  EXPECT_NE(out["icon"], "none");
  EXPECT_TRUE(UpdaterStarts().empty());
}

// The example takes only numbers that fit their types: "4294967328" is no width of 32 and
// "2026-4294967302-01" no June, as atoi and "%d" made them.
TEST_F(WeatherLibrary, TheExampleRefusesNumbersBeyondTheirTypes) {
  for (const char* arguments : {"moon 2026-06-01 4294967328 32", "moon 2026-06-01 32 32x",
                                "moon 2026-4294967302-01 32 32", "current 32 32 4294967297"}) {
    SCOPED_TRACE(arguments);
    const Output out = RunExample(arguments);
    EXPECT_EQ(out.exitCode, 2);
    EXPECT_TRUE(out.values.empty());
  }
}

TEST_F(WeatherLibrary, ADayOfTheForecastGivesItsIconAndTemperatures) {
  WriteLocation(1, u"HOME", 1);
  WriteForecast(u"HOME", 3);
  WriteStamps(u"HOME", 0);
  auto day = [](int days) {
    SYSTEMTIME t = UtcPlusMinutes(0);
    AddToSystemTime(&t, 0, 0, days, 0, 0, 0);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return std::string(text);
  };
  Output out = RunExample("icon " + day(1) + " 32 32");
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["low"], "11");
  EXPECT_EQ(out["high"], "21");
  EXPECT_NE(out["icon"], "none");
  // The last day counts whole; the day after it is outside the forecast.
  out = RunExample("icon " + day(2) + "T18:00 32 32");
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["high"], "22");
  out = RunExample("icon " + day(3) + " 32 32");
  EXPECT_EQ(out["result"], "0");
  EXPECT_EQ(out["low"], "-12345");
}

TEST_F(WeatherLibrary, TheRecordSizeDecidesWhichFieldsAreWritten) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-10), 21.4);
  WriteStamps(u"HOME", 0);
  // Too small for any field: only the icon is made.
  Output out = RunExample("current 32 32 0");
  EXPECT_EQ(out["result"], "1");
  EXPECT_EQ(out["Temperature_raw"], "0xabababab");
  EXPECT_EQ(out["HasTimeOfDay"], "171");
  EXPECT_NE(out["icon"], "none");
  // Without room for its last field: everything else is written, that byte is left alone.
  out = RunExample("current 32 32 112");
  EXPECT_EQ(out["Temperature"], "21");
  EXPECT_EQ(out["HasTimeOfDay"], "171");
}

TEST(WeatherLibraryExports, EachFunctionHasItsPlainAndItsDecoratedNameAtOneEntry) {
  std::string symbols;
  ASSERT_EQ(
      nvtest::RunCommand("nm -D --defined-only '" + nvtest::BuildDir() + "/lib/QuelmorNVUtils.dll'",
                         &symbols),
      0);
  std::map<std::string, std::string> address;
  std::istringstream lines(symbols);
  std::string value, type, name;
  while (lines >> value >> type >> name) address[name] = value;
  const struct {
    const char* plain;
    const char* decorated;
    const char* signature;
  } exports[] = {
      {"GetCurrentWeather",
       "_Z17GetCurrentWeatherPPhS0_S0_S0_P7tagSIZEP33_QuelmorNVUtils_CurrentConditions",
       "GetCurrentWeather(unsigned char**, unsigned char**, unsigned char**, unsigned char**, "
       "tagSIZE*, "
       "_QuelmorNVUtils_CurrentConditions*)"},
      {"GetWeatherIconForDate", "_Z21GetWeatherIconForDateP11_SYSTEMTIMEPPhS2_S2_S2_P7tagSIZEPiS5_",
       "GetWeatherIconForDate(_SYSTEMTIME*, unsigned char**, unsigned char**, unsigned char**, "
       "unsigned char**, "
       "tagSIZE*, int*, int*)"},
      {"GetMoonIconForDate", "_Z18GetMoonIconForDateP11_SYSTEMTIMEPPhS2_S2_S2_P7tagSIZE",
       "GetMoonIconForDate(_SYSTEMTIME*, unsigned char**, unsigned char**, unsigned char**, "
       "unsigned char**, "
       "tagSIZE*)"},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.plain);
    ASSERT_TRUE(address.count(e.plain));
    ASSERT_TRUE(address.count(e.decorated));
    EXPECT_EQ(address[e.plain], address[e.decorated]);
    int status = -1;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(e.decorated, nullptr, nullptr, &status), std::free);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(demangled.get(), e.signature);
  }
  EXPECT_TRUE(address.count("QuelmorNVUtils_Free"));
  // Nothing else of the suite leaves the library.
  EXPECT_EQ(address.size(), 7u);
}

}  // namespace

namespace {

using namespace apitest;

TEST_F(WeatherLibrary, TheIconSetIsChosenForTheRequestedWidth) {
  WriteLocation(1, u"HOME", 1);
  WriteStation(u"HOME", UtcPlusMinutes(-10), 21.4);
  WriteStamps(u"HOME", 0);
  const struct {
    const char* request;
    const char* planes;
  } cases[] = {
      {"32 32", "32x32"},
      {"40 40", "40x40"},  // the 32-pixel set, centred in the request
      {"64 64", "64x64"},
      {"8 8", "16x16"},  // no set that small: the built-in "Tiny", at its own size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Output out = RunExample(std::string("current ") + c.request);
    EXPECT_EQ(out["icon"], c.planes);
  }
  Output out = RunExample("current 40 40");
  EXPECT_EQ(out["icon_corner_alpha"], "0");
}

}  // namespace
