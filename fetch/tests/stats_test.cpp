// The download statistics and their CRC key: the checksum against known values and zlib's own
// results, the slots shared by URLs with a common start, the full table, the counts and the
// server report in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "core/maps/Crc32.h"
#include "fetch/download/DownloadStatistics.h"

namespace {

DWORD Crc(const std::string& text) {
  std::u16string wide = nvtext::FromUtf8(text);
  return ComputeTextCRC(wide.c_str(), (int)wide.size());
}

std::u16string Url(int n) {
  return nvtext::FromUtf8("http://server" + std::to_string(n) + ".example/path");
}

// The log file's text (UTF-16 after a byte-order mark), converted to UTF-8.
std::string ReadLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_test.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  return nvtext::ToUtf8(text);
}

// The log's writer thread tells nobody when it has written a line, so the file is watched.
bool WaitForLogText(const std::string& what) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadLog().find(what) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A URL of exactly NV_STATISTICS_PREFIX characters whose key is 0: 28 characters chosen freely
// and 4 more that force the checksum (the table's top bytes are all different, so the table
// entries of the last four steps can be found backwards from the wanted register, and the
// characters then forwards). Empty when a forced character would be 0.
std::u16string UrlWithZeroKey(const std::u16string& start) {
  DWORD table[256];
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // The register after the start, and the one that gives a final checksum of 0.
  DWORD reg = ComputeTextCRC(start.c_str(), (int)start.size()) ^ 0xFFFFFFFFu;
  DWORD wanted = 0xFFFFFFFFu;
  int index[4];
  for (int i = 3; i >= 0; --i) {
    int k = 0;
    while ((table[k] >> 24) != (wanted >> 24)) ++k;
    index[i] = k;
    wanted = (wanted ^ table[k]) << 8;
  }
  std::u16string url = start;
  for (int i = 0; i < 4; ++i) {
    char16_t c = (char16_t)((reg ^ (DWORD)index[i]) & 0xFF);
    if (c == 0) return u"";
    url.push_back(c);
    reg = table[index[i]] ^ (reg >> 8);
  }
  return url;
}

}  // namespace

TEST(TextCrc, KnownValues) {
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc("abc"), 0x352441C2u);
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(ComputeTextCRC(nullptr, 10), 0u);
  // Only the first n characters count, and the text's end stops the count early.
  EXPECT_EQ(ComputeTextCRC(u"123456789xyz", 9), 0xCBF43926u);
  EXPECT_EQ(ComputeTextCRC(u"abc", 40), 0x352441C2u);
  // A character stands for its low 8 bits.
  EXPECT_EQ(ComputeTextCRC(u"\u0161bc", 3), 0x352441C2u);
}

TEST(TextCrc, MatchesZlib) {
  const std::vector<std::string> texts = {"a",
                                          "message digest",
                                          "http://www.example.com/weather/forecast?id=12345",
                                          "The quick brown fox jumps over the lazy dog",
                                          std::string(300, 'z'),
                                          "\x7f~!@#$%^&*()_+"};
  std::string script =
      "import zlib,sys\nfor t in sys.argv[1:]: print('%08X' % zlib.crc32(t.encode('latin-1')))";
  std::string command = "python3 -c \"" + script + "\"";
  for (const std::string& t : texts) command += " '" + t + "'";
  std::string output;
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0);
  std::istringstream lines(output);
  for (const std::string& t : texts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    char ours[16];
    snprintf(ours, sizeof ours, "%08X", (unsigned)Crc(t));
    EXPECT_EQ(line, ours) << t;
  }
}

TEST(DownloadStatistics, UrlsSharingTheirFirst32CharactersShareASlot) {
  CDownloadStatistics stats;
  std::u16string first = u"http://weather.example.com/abcde/0123456";  // 40 characters
  std::u16string second = first.substr(0, 32) + u"XXXXXXXX";
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(stats.FindSlot(first.c_str()), 0);
  EXPECT_EQ(stats.FindSlot(second.c_str()), 0);
  std::u16string third = first.substr(0, 31) + u"Y";
  EXPECT_EQ(stats.FindSlot(third.c_str()), 1);

  stats.CountStarted(second.c_str());
  stats.CountSucceeded(first.c_str());
  CDownloadStatistics::Slot slot = stats.GetSlot(0);
  EXPECT_EQ(std::u16string((LPCWSTR)slot.url), first);
  EXPECT_EQ(slot.key, ComputeTextCRC(first.c_str(), 32));
  EXPECT_EQ(slot.started, 1);
  EXPECT_EQ(slot.succeeded, 1);

  // A short URL is keyed by all of it.
  EXPECT_EQ(stats.FindSlot(u"http://a"), 2);
  EXPECT_EQ(stats.GetSlot(2).key, ComputeTextCRC(u"http://a", 8));
  EXPECT_EQ(stats.FindSlot(nullptr), NV_STATISTICS_SLOTS);
  EXPECT_EQ(stats.FindSlot(u""), NV_STATISTICS_SLOTS);
}

TEST(DownloadStatistics, APrefixWhoseKeyIsZeroKeepsItsSlot) {
  std::u16string zero;
  for (int n = 0; zero.empty() && n < 100; ++n) {
    std::u16string start = nvtext::FromUtf8("http://zero.example/" + std::to_string(10000000 + n));
    zero = UrlWithZeroKey(start.substr(0, 28));
  }
  ASSERT_EQ(zero.size(), 32u);
  ASSERT_EQ(ComputeTextCRC(zero.c_str(), 32), 0u);

  CDownloadStatistics stats;
  stats.CountStarted(zero.c_str());
  EXPECT_EQ(stats.GetSlot(0).key, 0u);
  // A later URL must not take the slot for a free one.
  stats.CountStarted(Url(1).c_str());
  EXPECT_EQ(stats.FindSlot(Url(1).c_str()), 1);
  stats.CountFailed(zero.c_str());
  CDownloadStatistics::Slot slot = stats.GetSlot(0);
  EXPECT_EQ(std::u16string((LPCWSTR)slot.url), zero);
  EXPECT_EQ(slot.started, 1);
  EXPECT_EQ(slot.failed, 1);
  EXPECT_EQ(stats.GetSlot(1).started, 1);
}

TEST(DownloadStatistics, AFullTableCountsNoNewPrefix) {
  CDownloadStatistics stats;
  for (int i = 0; i < NV_STATISTICS_SLOTS; ++i) stats.CountStarted(Url(i).c_str());
  EXPECT_EQ(stats.FindSlot(Url(NV_STATISTICS_SLOTS).c_str()), NV_STATISTICS_SLOTS);
  stats.CountStarted(Url(NV_STATISTICS_SLOTS).c_str());
  stats.CountFailed(Url(NV_STATISTICS_SLOTS).c_str());
  for (int i = 0; i < NV_STATISTICS_SLOTS; ++i) {
    CDownloadStatistics::Slot slot = stats.GetSlot(i);
    EXPECT_EQ(std::u16string((LPCWSTR)slot.url), Url(i));
    EXPECT_EQ(slot.started, 1);
    EXPECT_EQ(slot.failed, 0);
  }
  // Known prefixes still count.
  stats.CountFailed(Url(5).c_str());
  EXPECT_EQ(stats.GetSlot(5).failed, 1);

  stats.ResetStatistics();
  for (int i = 0; i < NV_STATISTICS_SLOTS; ++i) {
    CDownloadStatistics::Slot slot = stats.GetSlot(i);
    EXPECT_EQ((LPCWSTR)slot.url == nullptr || *(LPCWSTR)slot.url == 0, true);
    EXPECT_EQ(slot.key, 0u);
    EXPECT_EQ(slot.started + slot.succeeded + slot.failed + slot.cannotConnect, 0);
  }
  EXPECT_EQ(stats.FindSlot(Url(NV_STATISTICS_SLOTS).c_str()), 0);
}

TEST(DownloadStatistics, CountsFromManyThreads) {
  CDownloadStatistics stats;
  const int kThreads = 8, kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&stats, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::u16string url = Url((t + i) % 4);
        stats.CountStarted(url.c_str());
        if (i % 2) stats.CountCannotConnect(url.c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int started = 0, failed = 0, cannot = 0;
  for (int i = 0; i < NV_STATISTICS_SLOTS; ++i) {
    CDownloadStatistics::Slot slot = stats.GetSlot(i);
    started += slot.started;
    failed += slot.failed;
    cannot += slot.cannotConnect;
  }
  EXPECT_EQ(started, kThreads * kRounds);
  // A cannot-connect failure is a failure too.
  EXPECT_EQ(cannot, kThreads * kRounds / 2);
  EXPECT_EQ(failed, cannot);
  EXPECT_EQ(stats.FindSlot(Url(4).c_str()), 4);
}

TEST(DownloadStatistics, ServerReportLines) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);
  ASSERT_TRUE(BaseOptions().m_Debug);

  CDownloadStatistics stats;
  const LPCWSTR good = u"http://good.example/a";
  const LPCWSTR flaky = u"http://flaky.example/b";
  const LPCWSTR down = u"http://down.example/c";
  for (int i = 0; i < 3; ++i) stats.CountStarted(good);
  for (int i = 0; i < 3; ++i) stats.CountSucceeded(good);
  stats.CountStarted(flaky);
  stats.CountStarted(flaky);
  stats.CountSucceeded(flaky);
  stats.CountFailed(flaky);
  stats.CountStarted(down);
  stats.CountStarted(down);
  stats.CountFailed(down);
  stats.CountCannotConnect(down);
  stats.LogServerStatistics();
  EXPECT_TRUE(WaitForLogText("Server http://good.example/a: 3/3 successes\n"));
  EXPECT_TRUE(WaitForLogText("Server http://flaky.example/b: 1/2 successes - 1 failures\n"));
  EXPECT_TRUE(WaitForLogText(
      "Server http://down.example/c: 0/2 successes - 2 failures - 1 are 12029 failures\n"));
}
