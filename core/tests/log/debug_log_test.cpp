// The debug log, checked byte for byte in the device's file system. Each test runs in a process
// of its own, so the program's log and its writer thread start fresh.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;

const char kBom[] = "\xFF\xFE";

std::string HostPath(const std::string& relative) {
  return nvtest::DeviceRoot() + "/fs/" + relative;
}

bool Exists(const std::string& relative) { return fs::exists(HostPath(relative)); }

std::string ReadBytes(const std::string& relative) {
  std::ifstream in(HostPath(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& relative, const std::string& bytes) {
  fs::create_directories(fs::path(HostPath(relative)).parent_path());
  std::ofstream out(HostPath(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

// The lines of a log file after its byte-order mark, each without its line feed.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  if (bytes.size() < 2) return lines;
  std::string text = nvtext::ToUtf8(FromUtf16Bytes(bytes.substr(2)));
  size_t start = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return lines;
}

// The message part of a log line (after the stamp).
std::string MessageOf(const std::string& line) { return line.size() > 43 ? line.substr(43) : ""; }

// The writer works on its own thread and tells nobody when a pass is done, so the tests watch
// the file for what they expect (bounded, generous for slow machines).
template <class Predicate>
bool WaitFor(Predicate done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitForLines(const std::string& relative, size_t count) {
  return WaitFor([&] { return Lines(ReadBytes(relative)).size() >= count; });
}

int ThreadCount() {
  int n = 0;
  for (auto& entry : fs::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

void EnableLogging(LPCWSTR folder = nullptr, DWORD maxSize = 0) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  if (folder) {
    ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"DebugFolder", folder));
  }
  if (maxSize) {
    ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"DebugMaxSize", maxSize));
  }
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);
  ASSERT_TRUE(BaseOptions().m_Debug);
}

std::string LocalStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[64];
  snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return buf;
}

// A program that ends right after its last line, as every program of the suite ends: it
// stops the log's writer and returns. The writer is idle (its first line already written)
// when the last line comes, so only a last pass at the stop writes that line.
NV_TEST_CHILD(ends_after_logging) {
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);
  WriteLogText(u"first");
  if (!WaitForLines("NV_test.txt", 1)) return 2;
  WriteLogText(u"last before the end");
  DebugLog().StopWriter();
  return 0;
}

}  // namespace

TEST(DebugLog, OffMeansNoFormattingNoFileNoThread) {
  fs::create_directories(HostPath(""));
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);  // Debug missing: off
  ASSERT_FALSE(BaseOptions().m_Debug);
  int threads = ThreadCount();
  // Formatting this would read through a bad pointer.
  LogMessage(u"%s", reinterpret_cast<LPCWSTR>(1));
  WriteLogText(u"text");
  LogMemoryStatus(u"tag");
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_FALSE(Exists("NV_test.txt"));

  // With Debug on, a program that never named a log file keeps no log either.
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  SetProgramLogFileName(nullptr);
  BaseOptions().Load(nullptr);
  ASSERT_TRUE(BaseOptions().m_Debug);
  LogMessage(u"%s", reinterpret_cast<LPCWSTR>(1));
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_TRUE(fs::is_empty(HostPath("")));
}

TEST(DebugLog, NewFileStartsWithTheMarkAndLinesCarryTheStamp) {
  EnableLogging();
  std::string before = LocalStamp();
  LogMessage(u"CTest::Run - value %d of %s", 42, u"seven");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 1));
  std::string after = LocalStamp();

  std::string bytes = ReadBytes("NV_test.txt");
  ASSERT_EQ(bytes.substr(0, 2), std::string(kBom, 2));
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::string text = nvtext::ToUtf8(FromUtf16Bytes(bytes.substr(2)));
  std::smatch m;
  std::regex line(
      "^0x([0-9A-F]{8}):0x([0-9A-F]{8}) (\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d): "
      "CTest::Run - value 42 of seven\n$");
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  const auto hex = [](const std::string& digits) {
    DWORD value = 0;
    (void)std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return value;
  };
  EXPECT_EQ(hex(m[1].str()), GetCurrentProcessId());
  EXPECT_EQ(hex(m[2].str()), GetCurrentThreadId());
  EXPECT_GE(m[3].str(), before);
  EXPECT_LE(m[3].str(), after);
  // The line feed stands alone: no carriage return anywhere.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_FALSE(Exists("NV_test.txt.bak"));
}

TEST(DebugLog, AppendsToAnExistingFileWithoutASecondMark) {
  std::string old =
      std::string(kBom, 2) + Utf16Bytes(u"0x00000001:0x00000002 2009/10/14 02:12:44: old\n");
  WriteBytes("NV_test.txt", old);
  EnableLogging();
  WriteLogText(u"new");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 2));
  std::string bytes = ReadBytes("NV_test.txt");
  ASSERT_EQ(bytes.substr(0, old.size()), old);
  std::string added = bytes.substr(old.size());
  EXPECT_NE(added.substr(0, 2), std::string(kBom, 2));
  EXPECT_EQ(FromUtf16Bytes(added).find(u'\xFEFF'), std::u16string::npos);
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[1]), "new");
}

TEST(DebugLog, EmptyExistingFileGetsTheMarkAndAnUnmarkedFileGetsNone) {
  WriteBytes("NV_test.txt", "");
  EnableLogging();
  WriteLogText(u"first");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 1));
  std::string bytes = ReadBytes("NV_test.txt");
  EXPECT_EQ(bytes.substr(0, 2), std::string(kBom, 2));
  EXPECT_EQ(bytes.find(std::string(kBom, 2), 2), std::string::npos);

  // A file another program left without a mark is appended to as it is.
  std::string foreign = Utf16Bytes(u"foreign\n");
  WriteBytes("NV_test.txt", foreign);
  WriteLogText(u"second");
  ASSERT_TRUE(WaitFor([&] { return ReadBytes("NV_test.txt").size() > foreign.size(); }));
  bytes = ReadBytes("NV_test.txt");
  EXPECT_EQ(bytes.substr(0, foreign.size()), foreign);
  std::u16string added = FromUtf16Bytes(bytes.substr(foreign.size()));
  EXPECT_EQ(added.find(u'\xFEFF'), std::u16string::npos);
  EXPECT_EQ(added.substr(added.size() - 9), u": second\n");
}

TEST(DebugLog, FileBeyondTheMaximumIsMovedToBak) {
  std::string big = std::string(kBom, 2) + std::string(204799, 'A');  // 204801 bytes
  WriteBytes("NV_test.txt", big);
  WriteBytes("NV_test.txt.bak", "older backup");
  EnableLogging();
  WriteLogText(u"after roll-over");
  ASSERT_TRUE(WaitFor([] {
    return ReadBytes("NV_test.txt").size() < 1000 && Lines(ReadBytes("NV_test.txt")).size() == 1;
  }));
  EXPECT_EQ(ReadBytes("NV_test.txt.bak"), big);
  std::string bytes = ReadBytes("NV_test.txt");
  EXPECT_EQ(bytes.substr(0, 2), std::string(kBom, 2));
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "after roll-over");
}

TEST(DebugLog, FileOfExactlyTheMaximumIsNotMoved) {
  std::string full = std::string(kBom, 2) + Utf16Bytes(std::u16string(102398, u'B') + u"\n");
  ASSERT_EQ(full.size(), 204800u);
  WriteBytes("NV_test.txt", full);
  EnableLogging();
  WriteLogText(u"appended");
  ASSERT_TRUE(WaitFor([&] { return ReadBytes("NV_test.txt").size() > full.size(); }));
  std::string bytes = ReadBytes("NV_test.txt");
  EXPECT_EQ(bytes.substr(0, full.size()), full);
  EXPECT_EQ(MessageOf(Lines(bytes).back()), "appended");
  EXPECT_FALSE(Exists("NV_test.txt.bak"));

  // The file is now above the maximum: the next pass rolls it over.
  std::string grown = bytes;
  WriteLogText(u"next");
  ASSERT_TRUE(WaitFor([] { return Exists("NV_test.txt.bak"); }));
  ASSERT_TRUE(WaitForLines("NV_test.txt", 1));
  EXPECT_EQ(ReadBytes("NV_test.txt.bak"), grown);
  std::vector<std::string> lines = Lines(ReadBytes("NV_test.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "next");
}

TEST(DebugLog, DebugMaxSizeSetsTheRollOverPoint) {
  std::string small = std::string(kBom, 2) + std::string(99, 'C');  // 101 bytes
  WriteBytes("logs/NV_test.txt", small);
  EnableLogging(u"\\logs", 100);
  WriteLogText(u"rolled");
  ASSERT_TRUE(WaitFor([] { return Exists("logs/NV_test.txt.bak"); }));
  ASSERT_TRUE(WaitForLines("logs/NV_test.txt", 1));
  EXPECT_EQ(ReadBytes("logs/NV_test.txt.bak"), small);
  EXPECT_EQ(MessageOf(Lines(ReadBytes("logs/NV_test.txt"))[0]), "rolled");
}

TEST(DebugLog, BurstOfLinesArrivesInOrderAcrossTheRingsWrap) {
  EnableLogging();
  for (int i = 1; i <= 99; ++i) LogMessage(u"line %d", i);
  ASSERT_TRUE(WaitForLines("NV_test.txt", 99));
  // The write index is now 99; the next two lines use slots 99 and 0.
  LogMessage(u"line %d", 100);
  LogMessage(u"line %d", 101);
  ASSERT_TRUE(WaitForLines("NV_test.txt", 101));
  std::vector<std::string> lines = Lines(ReadBytes("NV_test.txt"));
  ASSERT_EQ(lines.size(), 101u);
  for (int i = 1; i <= 101; ++i) EXPECT_EQ(MessageOf(lines[i - 1]), "line " + std::to_string(i));
}

TEST(DebugLog, LinesFromSeveralThreadsAllArriveWithTheirThreadIds) {
  EnableLogging();
  const int kThreads = 4, kEach = 20;
  std::vector<std::thread> threads;
  std::vector<DWORD> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ids] {
      ids[t] = GetCurrentThreadId();
      for (int i = 0; i < kEach; ++i) LogMessage(u"thread %d line %d", t, i);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(WaitForLines("NV_test.txt", kThreads * kEach));
  std::vector<std::string> lines = Lines(ReadBytes("NV_test.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(ScanWholeNumbers(MessageOf(line).c_str(), "thread % line %", INT_MIN, INT_MAX, {&t, &i}), 2)
        << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    char id[16];
    snprintf(id, sizeof id, "%08X", ids[t]);
    EXPECT_EQ(line.substr(13, 8), id);
  }
}

TEST(DebugLog, LongMessagesAreCutToOneLine) {
  EnableLogging();
  std::u16string longText(3000, u'x');
  LogMessage(u"%s", longText.c_str());
  WriteLogText(u"short");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 2));
  std::string bytes = ReadBytes("NV_test.txt");
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 2046u);  // 2047 characters with the line feed
  EXPECT_EQ(MessageOf(lines[0]), std::string(2046 - 43, 'x'));
  EXPECT_EQ(MessageOf(lines[1]), "short");
}

TEST(DebugLog, MemoryStatusLines) {
  EnableLogging();
  LogMemoryStatus(nullptr);
  LogMemoryStatus(u"Start");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 4));
  std::vector<std::string> lines = Lines(ReadBytes("NV_test.txt"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(MessageOf(lines[0]), std::regex("AvailPhys:    \\d+"))) << lines[0];
  EXPECT_TRUE(std::regex_match(MessageOf(lines[1]), std::regex("AvailVirtual: \\d+"))) << lines[1];
  EXPECT_TRUE(std::regex_match(MessageOf(lines[2]), std::regex("Start: AvailPhys:    \\d+")));
  EXPECT_TRUE(std::regex_match(MessageOf(lines[3]), std::regex("Start: AvailVirtual: \\d+")));
}

TEST(DebugLog, FileNameRules) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
      {nullptr, u"NV_upd.txt", u"\\NV_upd.txt"},
      {u"", u"NV_upd.txt", u"\\NV_upd.txt"},
      {u"\\", u"NV_upd.txt", u"\\NV_upd.txt"},
      {u"\\Storage Card\\logs", u"NV_SL.txt", u"\\Storage Card\\logs\\NV_SL.txt"},
      {u"\\Storage Card\\logs\\", u"NV_SL.txt", u"\\Storage Card\\logs\\NV_SL.txt"},
      {u"\\logs", u"", u""},
      {u"\\logs", nullptr, u""},
  };
  CDebugLog log;
  for (const Case& c : cases) {
    log.SetFileName(c.folder, c.name);
    EXPECT_EQ(std::u16string(log.GetFileName().GetText()), std::u16string(c.expected));
  }
}

TEST(DebugLog, FolderWithAndWithoutBackslashWriteTheSameFile) {
  EnableLogging(u"\\logs");
  fs::create_directories(HostPath("logs"));
  WriteLogText(u"one");
  ASSERT_TRUE(WaitForLines("logs/NV_test.txt", 1));
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"DebugFolder", u"\\logs\\"));
  BaseOptions().Load(nullptr);
  WriteLogText(u"two");
  ASSERT_TRUE(WaitForLines("logs/NV_test.txt", 2));
  std::vector<std::string> lines = Lines(ReadBytes("logs/NV_test.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[1]), "two");
}

TEST(DebugLog, LinesWaitWhileTheFileCannotBeOpened) {
  EnableLogging(u"\\later");  // the folder does not exist yet
  WriteLogText(u"queued");
  // Whether or not a pass failed meanwhile, the first line must not be lost.
  fs::create_directories(HostPath("later"));
  WriteLogText(u"then");
  ASSERT_TRUE(WaitForLines("later/NV_test.txt", 2));
  std::vector<std::string> lines = Lines(ReadBytes("later/NV_test.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "queued");
  EXPECT_EQ(MessageOf(lines[1]), "then");
}

TEST(DebugLog, StoppedWriterStartsAgainWithTheNextLine) {
  EnableLogging();
  WriteLogText(u"before");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 1));
  DebugLog().StopWriter();
  WriteLogText(u"after");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 2));
  EXPECT_EQ(MessageOf(Lines(ReadBytes("NV_test.txt"))[1]), "after");
}

TEST(DebugLog, AFileAnotherProgramHoldsForAMomentIsWaitedFor) {
  // Another program of the suite in its own pass holds the shared log without sharing it for
  // writing; this program's lines must still reach the file once it lets go, not stay queued
  // until the program exits.
  EnableLogging();
  WriteLogText(u"first");
  ASSERT_TRUE(WaitForLines("NV_test.txt", 1));
  // The writer may still be closing the file after its pass.
  HANDLE held = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(WaitFor([&] {
    held = CreateFileW(u"\\NV_test.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    return held != INVALID_HANDLE_VALUE;
  }));
  WriteLogText(u"while held");
  Sleep(300);
  CloseHandle(held);
  ASSERT_TRUE(WaitForLines("NV_test.txt", 2));
  EXPECT_EQ(MessageOf(Lines(ReadBytes("NV_test.txt"))[1]), "while held");
}

TEST(DebugLog, AProgramsLastLineIsWrittenThoughItEndsRightAfterIt) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  for (int run = 1; run <= 3; ++run) {
    PROCESS_INFORMATION pi = sigtest::StartChild("ends_after_logging", "");
    ASSERT_NE(pi.hProcess, nullptr);
    EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 0);
    sigtest::CloseProcess(pi);
    std::vector<std::string> lines = Lines(ReadBytes("NV_test.txt"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * run)) << "run " << run;
    EXPECT_EQ(MessageOf(lines[2 * run - 2]), "first");
    EXPECT_EQ(MessageOf(lines[2 * run - 1]), "last before the end");
  }
}

TEST(DebugLog, AWriterBehindLosesTheOldestLinesAndSaysHowMany) {
  EnableLogging();
  // Another program holds the log without sharing it: no pass can write while it does, however
  // often the writer tries, so the ring overflows whatever the machine's pace.
  HANDLE held = CreateFileW(u"\\NV_test.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const int kLogged = 2 * CDebugLog::kRingSize + 50;
  for (int i = 1; i <= kLogged; ++i) LogMessage(u"line %d", i);
  CloseHandle(held);
  // The program ends: the writer's last pass writes what the ring kept.
  DebugLog().StopWriter();

  std::string bytes = ReadBytes("NV_test.txt");
  ASSERT_EQ(bytes.substr(0, 2), std::string(kBom, 2));
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), static_cast<size_t>(CDebugLog::kRingSize + 1));
  const int lost = kLogged - CDebugLog::kRingSize;
  EXPECT_EQ(MessageOf(lines[0]), std::to_string(lost) + " lines were not written");
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("0x[0-9A-F]{8}:0x[0-9A-F]{8} \\d{4}/\\d\\d/"
                                                    "\\d\\d \\d\\d:\\d\\d:\\d\\d: .*")))
      << lines[0];
  for (int i = 1; i <= CDebugLog::kRingSize; ++i)
    EXPECT_EQ(MessageOf(lines[i]), "line " + std::to_string(lost + i));

  // The count starts again: a writer that keeps up writes no mark.
  WriteLogText(u"caught up");
  ASSERT_TRUE(WaitForLines("NV_test.txt", CDebugLog::kRingSize + 2));
  lines = Lines(ReadBytes("NV_test.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(CDebugLog::kRingSize + 2));
  EXPECT_EQ(MessageOf(lines.back()), "caught up");
}
