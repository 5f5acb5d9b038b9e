// nvdevice log and status: the debug logs shown as UTF-8 text, followed as programs add to them,
// and a word per location about what the last download stored or why it stored nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/testing/testing.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Nv;

namespace {

const char kProduct[] = "'HKCU\\SOFTWARE\\Quelmor\\Nimbova'";

// The bytes the suite writes: UTF-16LE, after a byte-order mark when the file is new.
std::string Utf16(const std::u16string& text, bool mark) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void Append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The device's clock at 2026/12/14 12:30:00 UTC, so that the ages status tells are known.
void SetDeviceClockToTheTestsNoon() {
  const long long wanted = 1797251400LL * 1000;  // 2026-12-14T12:30:00Z in ms since 1970
  const long long host = static_cast<long long>(std::time(nullptr)) * 1000;
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' ClockOffsetMs sz " + std::to_string(wanted - host)), 0);
}

// Each line is in the output, whole.
void ExpectLines(const std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
  }
}

std::string ReadLine(FILE* in) {
  char buf[512];
  return std::fgets(buf, sizeof buf, in) ? std::string(buf) : std::string();
}

}  // namespace

TEST(NvDeviceLog, PrintsTheLogsAsUtf8WithControlCharactersShown) {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  EXPECT_EQ(Nv("log", &out), 1);
  EXPECT_NE(out.find("Debug (a DWORD) is 1"), std::string::npos) << out;

  const std::string fs = nvtest::DeviceRoot() + "/fs";
  Append(fs + "/NV_upd.txt", Utf16(u"0x1:0x2 2026/12/14 10:00:00: Grüße 𝄞\r\nesc \x1b[31m\n", true));
  ASSERT_EQ(Nv("log NV_upd", &out), 0) << out;
  EXPECT_EQ(out, "0x1:0x2 2026/12/14 10:00:00: Grüße 𝄞\nesc \\x1b[31m\n");

  // The logs follow the product key's DebugFolder; each is named when more than one is shown.
  ASSERT_EQ(Nv(std::string("reg set ") + kProduct + " DebugFolder sz '\\logs'"), 0);
  ASSERT_TRUE(nvdev::MakeDirs(fs + "/logs"));
  Append(fs + "/logs/NV_upd.txt", Utf16(u"updater\n", true));
  Append(fs + "/logs/NV_SL.txt", Utf16(u"console\n", true));
  ASSERT_EQ(Nv("log", &out), 0) << out;
  EXPECT_EQ(out, "==> NV_upd.txt <==\nupdater\n==> NV_SL.txt <==\nconsole\n");
}

TEST(NvDeviceLog, FollowPrintsWhatIsAddedAndALogBegunAnew) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string log = nvtest::DeviceRoot() + "/fs/NV_upd.txt";
  Append(log, Utf16(u"first\n", true));
  FILE* in = popen(("NIMBOVA_DEVICE='" + nvtest::DeviceRoot() + "' exec " + nvdevtest::Tool() +
                    " log --follow NV_upd.txt & echo $!; wait").c_str(),
                   "r");
  ASSERT_NE(in, nullptr);
  pid_t pid = std::atoi(ReadLine(in).c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ReadLine(in), "first\n");
  // A character whose two halves arrive in two writes.
  const std::string clef = Utf16(u"𝄞\n", false);
  Append(log, Utf16(u"second ", false) + clef.substr(0, 2));
  Append(log, clef.substr(2));
  EXPECT_EQ(ReadLine(in), "second 𝄞\n");
  // The suite moves a full log aside and begins a new one.
  std::filesystem::rename(log, log + ".bak");
  Append(log, Utf16(u"after the move\n", true));
  EXPECT_EQ(ReadLine(in), "after the move\n");
  kill(pid, SIGTERM);
  pclose(in);
}

TEST(NvDeviceStatus, TellsWhatEachLocationStoredOrWhyNothing) {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  EXPECT_EQ(Nv("status", &out), 1);
  EXPECT_NE(out.find("no locations"), std::string::npos) << out;

  const std::string product = "'HKCU\\SOFTWARE\\Quelmor\\Nimbova";
  const char* commands[] = {
      "CityCode1 sz XXAA0001", "CityCode2 sz XXBB0002", "CityCode3 sz XXCC0003",
      "CityCode4 sz XXDD0004", "Debug dword 1",
  };
  for (const char* c : commands) ASSERT_EQ(Nv("reg set " + product + "' " + c), 0) << c;
  const char* location[] = {
      "\\XXAA0001' CityName sz Alpha",
      "\\XXAA0001' DownloadResult dword 200",
      "\\XXAA0001' ForecastDownloadTimeStamp sz '2026/12/14 10:00:00'",
      "\\XXBB0002' ForecastSource dword 3",
      "\\XXBB0002' CWFFFilename sz Own.cwf",
      "\\XXCC0003' ForecastSource dword 3",
      "\\XXCC0003' CWFFFilename sz Mine.cwf",
      // Delta's last download stored its forecast; its stations gave no report.
      "\\XXDD0004' DownloadResult dword 200",
      "\\XXDD0004' ForecastDownloadTimeStamp sz '2026/12/14 12:25:00'",
      "\\XXDD0004' CurrentConditionsDownloadTimeStamp sz '2026/12/14 09:30:00'",
      "\\XXDD0004' CurrentConditionsDownloadFailure sz "
      "'2026/12/14 12:25:00 no station report (EGLL: no answer)'",
  };
  for (const char* c : location) ASSERT_EQ(Nv("reg set " + product + c), 0) << c;
  const std::string templates = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates";
  ASSERT_TRUE(nvdev::MakeDirs(templates));
  std::ofstream(templates + "/Mine.cwf") << "template";
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' Network sz disconnected"), 0);
  ASSERT_NO_FATAL_FAILURE(SetDeviceClockToTheTestsNoon());
  // The last forecast download of Alpha was refused: the one shown is the earlier one.
  ASSERT_EQ(Nv("reg set " + product + "\\XXAA0001' ForecastDownloadFailure sz "
               "'2026/12/14 12:20:00 HTTP 429: Minutely API request limit exceeded.'"),
            0);

  ASSERT_EQ(Nv("status", &out), 0) << out;
  ExpectLines(
      out,
      {
          "location 1 XXAA0001 Alpha: the last download stored nothing; what is shown is from an "
          "earlier one\n",
          "  forecast download failed at 2026/12/14 12:20:00 UTC: HTTP 429: Minutely API request "
          "limit exceeded.; the one shown is from 2026/12/14 10:00:00 UTC (2 h 30 min old)\n",
          "location 2 XXBB0002: nothing stored: never downloaded; no template (Own.cwf is not in",
          "location 3 XXCC0003: nothing stored: never downloaded; the device has no connection (",
          // The updater's mark of stored records is not told beside a failure.
          "location 4 XXDD0004: stored forecast at 2026/12/14 12:25:00 UTC (5 min old)\n"
          "  current conditions download failed at 2026/12/14 12:25:00 UTC: no station report "
          "(EGLL: no answer); the one shown is from 2026/12/14 09:30:00 UTC (3 h 0 min old)\n",
          "log: " + nvtest::DeviceRoot() + "/fs/NV_upd.txt",
      });

  // With nothing stored anywhere, no location could be updated.
  ASSERT_EQ(Nv("reg del " + product + "\\XXAA0001'"), 0);
  ASSERT_EQ(Nv("reg del " + product + "\\XXDD0004'"), 0);
  EXPECT_EQ(Nv("status", &out), 1);
  EXPECT_NE(out.find("no location could be updated"), std::string::npos) << out;
}

// The updater dates each kind of data on its own: what one kind stored is told even when another
// kind of the same download failed, and maps and history are told like the rest.
TEST(NvDeviceStatus, TellsEachKindStoredWithItsTime) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_NO_FATAL_FAILURE(SetDeviceClockToTheTestsNoon());
  const std::string product = "'HKCU\\SOFTWARE\\Quelmor\\Nimbova";
  // Alpha's forecast page failed; its current conditions were stored, and no result was written.
  for (const char* c : {
           "' CityCode1 sz XXAA0001",
           "\\XXAA0001' CityName sz Alpha",
           "\\XXAA0001' CurrentConditionsDownloadTimeStamp sz '2026/12/14 12:25:00'",
           "\\XXAA0001' ForecastDownloadFailure sz '2026/12/14 12:25:00 HTTP 500: down'",
       })
    ASSERT_EQ(Nv("reg set " + product + c), 0) << c;
  std::string out;
  EXPECT_EQ(Nv("status", &out), 0) << out;
  ExpectLines(out,
              {
                  "location 1 XXAA0001 Alpha: stored current conditions at 2026/12/14 12:25:00 "
                  "UTC (5 min old)\n"
                  "  forecast download failed at 2026/12/14 12:25:00 UTC: HTTP 500: down; none "
                  "is stored\n",
              });
  EXPECT_EQ(out.find("nothing stored"), std::string::npos) << out;

  for (const char* c : {
           "' CityCode2 sz XXBB0002",
           "\\XXBB0002' DownloadResult dword 200",
           "\\XXBB0002' ForecastDownloadTimeStamp sz '2026/12/14 11:30:00'",
           "\\XXBB0002' HistoricalTimeStamp sz '2026/12/13 12:30:00'",
           "\\XXBB0002' ImageDownloadTimeStamp sz '2026/12/14 12:00:00'",
           // Charlie holds only maps, of an earlier download; its last one got none.
           "' CityCode3 sz XXCC0003",
           "\\XXCC0003' ImageDownloadTimeStamp sz '2026/12/14 08:30:00'",
           "\\XXCC0003' ImageDownloadFailure sz "
           "'2026/12/14 12:28:00 no map image could be downloaded'",
           // Delta's last download stored two of its five maps.
           "' CityCode4 sz XXDD0004",
           "\\XXDD0004' DownloadResult dword 200",
           "\\XXDD0004' ForecastDownloadTimeStamp sz '2026/12/14 12:28:00'",
           "\\XXDD0004' ImageDownloadTimeStamp sz '2026/12/14 12:28:00'",
           "\\XXDD0004' ImageDownloadPartlyFailed sz "
           "'2026/12/14 12:28:00 3 of 5 maps failed: no map image could be downloaded'",
       })
    ASSERT_EQ(Nv("reg set " + product + c), 0) << c;
  EXPECT_EQ(Nv("status", &out), 0) << out;
  ExpectLines(out, {
                       "location 2 XXBB0002: stored forecast at 2026/12/14 11:30:00 UTC (1 h 0 min "
                       "old), history at 2026/12/13 12:30:00 UTC (24 h 0 min old), maps at "
                       "2026/12/14 12:00:00 UTC (30 min old) (result 200)\n",
                       "location 3 XXCC0003: the last download stored nothing; what is shown is "
                       "from an earlier one\n"
                       "  maps download failed at 2026/12/14 12:28:00 UTC: no map image could be "
                       "downloaded; the ones shown are from 2026/12/14 08:30:00 UTC (4 h 0 min "
                       "old)\n",
                       "location 4 XXDD0004: stored forecast at 2026/12/14 12:28:00 UTC (2 min "
                       "old), maps at 2026/12/14 12:28:00 UTC (2 min old)\n"
                       "  maps download failed at 2026/12/14 12:28:00 UTC: 3 of 5 maps failed: no "
                       "map image could be downloaded; the others are stored\n",
                   });
}
