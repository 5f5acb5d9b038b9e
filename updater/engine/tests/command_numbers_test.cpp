// The numbers after a switch, with the real nvupdater in the test's device and a list of two
// locations: each is a word that is a number as a whole, a location of the list (or 99 for all)
// and a map of that location. Anything else is refused before the command runs: its log says
// why, and the updater exits with 1, where a reader of a word's start took "1abc" for location 1
// and a number beyond the list ran the command for nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/signalling_testutil.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

class CommandNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    const char16_t* codes[] = {u"XXON", u"XXTW"};
    for (int i = 0; i < 2; ++i) {
      const std::u16string value = u"CityCode" + std::u16string(1, (char16_t)(u'1' + i));
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value.c_str(), codes[i]));
      const std::u16string key = std::u16string(NV_REGISTRY_KEY) + u"\\" + codes[i];
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", codes[i]));
    }
    // The second location has one map.
    const std::u16string second = std::u16string(NV_REGISTRY_KEY) + u"\\XXTW";
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, second.c_str(), u"NumberOfMaps", u"1"));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, (second + u"\\Map0").c_str(),
                                        u"RadarImageURL", u"http://127.0.0.1:9/map.png"));
  }

  // Runs the updater with the command line to its end; its exit code.
  static long Run(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    const long code = sigtest::WaitExit(pi.hProcess, 60000);
    sigtest::CloseProcess(pi);
    return code;
  }
};

TEST_F(CommandNumbers, AWordThatIsNoWholeNumberOrNamesNothingListedIsRefused) {
  const struct {
    const char16_t* command;
    const char* logged;
  } cases[] = {
      {u"/clearweather 1abc", "command refused - \"1abc\" is no number"},
      {u"/manualdownloadweather 0x1", "command refused - \"0x1\" is no number"},
      {u"/manualdownloadmap 1 0abc", "command refused - \"0abc\" is no number"},
      {u"/resetlocation 1.0", "command refused - \"1.0\" is no number"},
      {u"/manualdownloadmap 2 99", "command refused - there is no location 2 in a list of 2"},
      {u"/clearweather 4294967297", "command refused - there is no location 2147483647 in a list of 2"},
      {u"/manualdownload -1", "command refused - there is no location -1 in a list of 2"},
      {u"/clearmap 1 1", "command refused - there is no map 1 of location 1, which has 1"},
      {u"/manualdownloadmap 0 0", "command refused - there is no map 0 of location 0, which has 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.command));
    EXPECT_EQ(Run(c.command), 1);
    EXPECT_NE(dltest::ReadLog().find(c.logged), std::string::npos) << dltest::ReadLog();
  }
}

// The forms the other programs start it with run as before.
TEST_F(CommandNumbers, TheNumbersOfTheListAndTheirWordsForAllAreTaken) {
  for (const char16_t* command : {u"/clearweather 1", u"/clearweather 99", u"/clearmap 1 0",
                                  u"/clearmap -1 0", u"/clearmap 99 99", u"/clearmap 0 99",
                                  u"/resetlocation 0", u"/clear"}) {
    SCOPED_TRACE(nvtext::ToUtf8(command));
    EXPECT_EQ(Run(command), 0);
  }
  EXPECT_EQ(dltest::ReadLog().find("command refused"), std::string::npos) << dltest::ReadLog();
}

}  // namespace
