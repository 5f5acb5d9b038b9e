// The console's command line read by the console started as a program, with the two fixture
// locations: each number is a whole word, a location beyond the list is told and the start fails
// (a first start and one handing over to a console that runs alike), and a line it has no form
// for is told and fails the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/tests/support/console_screen_testutil.h"
#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

using namespace consoletest;

// Every message box the device showed, with how it was answered.
std::string MessageLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The console's debug log as written so far.
std::string ConsoleLog() {
  std::string out;
  nvtest::RunCommand(Tool() + " log NV_SL.txt 2>/dev/null", &out);
  return out;
}

class ConsoleCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg import " +
            Quote(std::string(NV_TEST_DATA_DIR) + "/../fixtures/console_locations.reg"));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&first_, &second_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  static void Start(PROCESS_INFORMATION* pi, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kConsole, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, pi));
  }

  // A start with the command line, run to its end; its exit code (-1 when it still runs past
  // the guard: it opened its window). The boxes it showed are the only ones in the message log.
  long RunToItsEnd(const std::u16string& commandLine) {
    nvtest::EndStartedProgram(second_, kGuardMs);
    second_ = {};
    std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
    Start(&second_, commandLine);
    if (WaitForSingleObject(second_.hProcess, kGuardMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(second_.hProcess, &code);
    return (long)code;
  }

  // Starts the console and waits until its window exists.
  void StartConsole(const std::u16string& commandLine) {
    Start(&first_, commandLine);
    for (int i = 0; i < kAttempts && !FindWindowW(u"Skyloom", u"Skyloom"); ++i) {
      ASSERT_NE(WaitForSingleObject(first_.hProcess, 50), WAIT_OBJECT_0) << "the console ended";
    }
    ASSERT_TRUE(FindWindowW(u"Skyloom", u"Skyloom"));
  }

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
};

const struct {
  const char16_t* line;
  const char* told;
} kRefused[] = {
    // Beyond the list: the console opened on another location in its place.
    {u"2", "There is no location 2: the list holds 2 locations"},
    {u"7 2 1", "There is no location 7: the list holds 2 locations"},
    {u"4294967297", "There is no location 2147483647: the list holds 2 locations"},
    // A view or a state followed by a word: "%d" took the start of "1x" for the state.
    {u"0 2 1x", "The console cannot do \\\"0 2 1x\\\""},
    {u"0 2 1 3", "The console cannot do \\\"0 2 1 3\\\""},
};

TEST_F(ConsoleCommandLine, AFirstStartForNoListedLocationOrNoKnownFormIsToldAndFails) {
  for (const auto& c : kRefused) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    EXPECT_EQ(RunToItsEnd(c.line), 1);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
    EXPECT_FALSE(FindWindowW(u"Skyloom", u"Skyloom"));
  }
}

// A second start is refused before it hands its request over; the running console stays.
TEST_F(ConsoleCommandLine, ASecondStartForNoListedLocationIsToldAndTheRunningConsoleStays) {
  ASSERT_NO_FATAL_FAILURE(StartConsole(u"0"));
  for (const auto& c : kRefused) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    EXPECT_EQ(RunToItsEnd(c.line), 1);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
  }
  EXPECT_EQ(RunToItsEnd(u"1 2"), 0);
  EXPECT_EQ(WaitForSingleObject(first_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the first still runs";
}

// A word after the location that only begins with a number is the skin the documented form
// names, never a view: "%d" took "2abc" for the Forecast view.
TEST_F(ConsoleCommandLine, AWordThatOnlyBeginsWithANumberIsNoView) {
  ASSERT_NO_FATAL_FAILURE(StartConsole(u"0 2abc"));
  const std::string wanted = "Skyloom - started with skin 2abc";
  std::string log;
  for (int i = 0; i < kAttempts && log.find(wanted) == std::string::npos; ++i) {
    Sleep(50);
    log = ConsoleLog();
  }
  EXPECT_NE(log.find(wanted), std::string::npos) << log;
}

}  // namespace
