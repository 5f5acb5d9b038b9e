// The updater's text helpers: HTML to text, trimming, the device-and-location time text, the
// home location and the start reports.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "core/text/ShortString.h"
#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterTextHelpers.h"

namespace {

std::u16string Html(const std::u16string& in, LPCWSTR blanks = nullptr, LPCWSTR breaks = nullptr,
                    LPCWSTR marker = nullptr) {
  std::u16string text = in;
  HtmlToText(text.data(), (int)text.size(), blanks, breaks, marker);
  return std::u16string(text.c_str());
}

TEST(HtmlToTextTest, TagsEntitiesAndTextsWithoutTags) {
  EXPECT_EQ(Html(u"<b>word</b>&nbsp;42"), u"word 42");
  EXPECT_EQ(Html(u"no tags here &nbsp;"), u"no tags here &nbsp;");
  EXPECT_EQ(Html(u"only < one bracket"), u"only < one bracket");
  // Nested tags and a stray closing bracket.
  EXPECT_EQ(Html(u"<a <b>>x</a>> y"), u"x y");
  EXPECT_EQ(Html(u"<p>a</p><p>b</p>"), u"ab");

  // Only the given length is converted; the rest of the buffer is not read.
  std::u16string text = u"<i>ab</i>cd<x>";
  HtmlToText(text.data(), 9, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::u16string(text.c_str()), u"ab");
  HtmlToText(nullptr, 5, nullptr, nullptr, nullptr);
}

TEST(HtmlToTextTest, BlankAndLineBreakSetsAndTheStartMarker) {
  // METAR pages: the report starts at the marker; "=" ends a report like a line break.
  EXPECT_EQ(Html(u"<html>junk METAR<br>KSFO 121756Z 28012KT=<br>KOAK 121753Z=</html>", nullptr,
                 u"\n\r=", u"KSFO"),
            u"KSFO 121756Z 28012KT \n KOAK 121753Z \n ");
  EXPECT_EQ(Html(u"<p>a\nb</p>", nullptr, u"\n"), u"a \n b");
  EXPECT_EQ(Html(u"<p>a \n b</p>", nullptr, u"\n"), u"a \n b");
  EXPECT_EQ(Html(u"<p>\na</p>", nullptr, u"\n"), u"\n a");
  EXPECT_EQ(Html(u"<p>a\tb</p>", u"\t", nullptr), u"a b");
  // A marker that never appears leaves nothing.
  EXPECT_EQ(Html(u"<p>text</p>", nullptr, nullptr, u"missing"), u"");
  // A marker inside a tag does not count.
  EXPECT_EQ(Html(u"<a href=KSFO>x</a> KSFO y", nullptr, nullptr, u"KSFO"), u"KSFO y");
}

TEST(HtmlToTextTest, LineBreakBlanksNeverOvertakeTheReading) {
  // Breaks right after one another: every added blank must still fit behind the text read.
  EXPECT_EQ(Html(u"<>\n\n\n", nullptr, u"\n"), u"\n \n \n");
  EXPECT_EQ(Html(u"<>x\n\ny", nullptr, u"\n"), u"x \n \ny");
  EXPECT_EQ(Html(u"x\n<>", nullptr, u"\n"), u"x\n");
}

TEST(FormatLocationAndDeviceTimeTest, DeviceTextAloneForTheDevicesOwnTimeZone) {
  SYSTEMTIME utc = {};
  GetSystemTime(&utc);
  SYSTEMTIME localNow = {};
  GetLocalTime(&localNow);
  // The device's offset as it is now (daylight saving included), in quarter hours.
  FILETIME a, b;
  SystemTimeToFileTime(&utc, &a);
  SystemTimeToFileTime(&localNow, &b);
  auto ticks = [](const FILETIME& f) {
    return (long long)(((unsigned long long)f.dwHighDateTime << 32) | f.dwLowDateTime);
  };
  double offsetHours = (double)(ticks(b) - ticks(a)) / 36000000000.0;
  offsetHours = (double)(long long)(offsetHours * 4 + (offsetHours >= 0 ? 0.5 : -0.5)) / 4.0;

  CWeatherForecast here;
  here.m_Timezone = (float)offsetHours;
  WCHAR buffer[200];
  WCHAR device[200];
  FormatRelativeDateUtc(&utc, device, 200, 7);
  ASSERT_NE(device[0], 0);
  EXPECT_EQ(FormatLocationAndDeviceTime(&utc, &here, buffer, 200, 7), buffer);
  EXPECT_EQ(std::u16string(buffer), std::u16string(device));

  // Nine hours away: the location's time follows in brackets; too small a buffer gets the
  // device text alone.
  CWeatherForecast away;
  away.m_Timezone = (float)(offsetHours + 9 > 14 ? offsetHours - 9 : offsetHours + 9);
  ASSERT_EQ(FormatLocationAndDeviceTime(&utc, &away, buffer, 200, 7), buffer);
  std::u16string both = buffer;
  EXPECT_EQ(both.rfind(device, 0), 0u);
  EXPECT_NE(both.find(u" ("), std::u16string::npos);
  EXPECT_EQ(both.back(), u')');
  WCHAR small[200];
  size_t deviceLength = std::u16string(device).size();
  ASSERT_EQ(FormatLocationAndDeviceTime(&utc, &away, small, (int)deviceLength + 4, 7), small);
  EXPECT_EQ(std::u16string(small), std::u16string(device));

  EXPECT_EQ(FormatLocationAndDeviceTime(&utc, nullptr, buffer, 200, 7), nullptr);
  EXPECT_EQ(FormatLocationAndDeviceTime(&utc, &here, nullptr, 200, 7), nullptr);
}

// The home location is set by the chosen location's code in the list as stored now: an index
// read earlier names whatever location the stored list holds there by then.
TEST(SetHomeCityTest, MakesTheChosenLocationHomeByItsCode) {
  for (int n = 1; n <= 3; ++n) {
    const std::u16string code = n == 1 ? u"AAAA0001" : n == 2 ? u"BBBB0002" : u"CCCC0003";
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        CityCodeValueName(n).c_str(), code.c_str()));
  }
  LoadCityIDs(nullptr, false);
  SetHomeCity(2);
  DWORD value = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", &value));
  EXPECT_EQ(value, 2u);
  // Another program swaps the first and the last; the first location read is now the third.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"CCCC0003"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode3", u"AAAA0001"));
  SetHomeCity(0);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", &value));
  EXPECT_EQ(value, 2u);
  ClearLocationData();
}

std::string ReadLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_upd.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  return nvtext::ToUtf8(text);
}

TEST(StartReports, WrittenOnlyWhileTheLogIsOn) {
  SetProgramLogFileName(u"NV_upd.txt");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 0));
  BaseOptions().Load(nullptr);
  LogProcessMemoryReport();
  LogPowerSource();
  EXPECT_EQ(ReadLog().find("Proc: "), std::string::npos);

  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
  BaseOptions().Load(nullptr);
  LogProcessMemoryReport();
  LogPowerSource();
  LogMessage(u"report done");
  // The writer thread writes the queued lines in order; the last one tells that all are there.
  for (int i = 0; i < 500 && ReadLog().find("report done") == std::string::npos; ++i) Sleep(10);
  std::string log = ReadLog();
  // This test program is a running program of the device, with its heap and threads.
  char own[64];
  snprintf(own, sizeof own, "Proc: 0x%08X (", (unsigned)GetCurrentProcessId());
  size_t at = log.find(own);
  ASSERT_NE(at, std::string::npos) << log;
  std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find(" Heap: "), std::string::npos) << line;
  EXPECT_NE(line.find(" RAM: "), std::string::npos) << line;
  EXPECT_NE(line.find(" bytes VM: "), std::string::npos) << line;
  EXPECT_NE(line.find(" bytes  threads: "), std::string::npos) << line;
  EXPECT_NE(log.find("Power: "), std::string::npos) << log;
}

}  // namespace
