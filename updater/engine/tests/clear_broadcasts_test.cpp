// What the clear and reset commands tell the running programs, with the real nvupdater in the
// test's device and a window of the test receiving the suite's broadcasts: every form reloads
// the locations, and what a reader keeps apart from a location's weather is told as the commands
// that change it elsewhere tell it (deleted images as after a map download, cleared quakes as
// after an earthquake download, a location's reset settings as after the settings program).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

class ClearBroadcasts : public ::testing::Test {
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
    RegisterWindowMessages();
  }

  // Runs the updater with the command line to its end.
  static void Run(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 0);
    sigtest::CloseProcess(pi);
  }
};

TEST_F(ClearBroadcasts, EachCommandTellsWhatItChanged) {
  struct Case {
    const char16_t* command;
    std::vector<int> reloads;  // the values of "Nimbova Reload", in order; the last one ends it
    bool optionsChanged;       // "Nimbova Options Changed" before them
  } cases[] = {
      {u"/clearweather 0", {-1}, false},
      {u"/clearmap 0 99", {NV_RELOAD_IMAGES, -1}, false},
      {u"/clearearthquakes", {NV_RELOAD_EARTHQUAKES, -1}, false},
      {u"/clear", {NV_RELOAD_EARTHQUAKES, -1}, false},
      {u"/clear 1", {-1}, false},
      {u"/resetlocation 1", {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.command));
    sigtest::Receiver receiver;
    ASSERT_NO_FATAL_FAILURE(Run(c.command));
    std::vector<int> reloads;
    auto collect = [&] {
      reloads.clear();
      for (const sigtest::Received& r : receiver.Of(m_NV_Msg_Reload))
        reloads.push_back((int)r.wParam);
      return !reloads.empty() && reloads.back() == c.reloads.back();
    };
    EXPECT_TRUE(sigtest::PumpUntil(collect));
    EXPECT_EQ(reloads, c.reloads);
    EXPECT_EQ(receiver.Of(m_NV_Msg_OptionsChanged).size(), c.optionsChanged ? 1u : 0u);
  }
}

}  // namespace
