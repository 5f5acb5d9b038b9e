// The home-screen item in the home-screen host running as a program of the device: a skin chosen
// in its popup menu (a hold, then the keys through Display and Skins) is stored as the item's
// skin and told to every program once ("Nimbova Options Changed", counted by a window of this
// test); the item shows the choice and loads it once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "today/tests/item/item_test_support.h"

namespace {

constexpr DWORD kGuardMs = 60000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int Tool(const std::string& args, std::string* out) {
  return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1", out);
}

std::string Log() {
  std::string out;
  (void)Tool("log", &out);
  return out;
}

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

std::u16string StoredSkin() {
  std::u16string value;
  (void)RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &value);
  return value;
}

bool MenuShown() {
  HWND menu = FindWindowW(u"NvMenuPopup", nullptr);
  return menu && IsWindowVisible(menu);
}

class ItemSkinChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    itemtest::UseScreen(itemtest::kScreens[0]);
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    RegisterWindowMessages();
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  PROCESS_INFORMATION host_{};
};

}  // namespace

TEST_F(ItemSkinChoice, ASkinChosenInTheMenuIsStoredToldOnceAndLoadedOnce) {
  ASSERT_TRUE(StoredSkin().empty());
  sigtest::Receiver receiver;
  std::u16string line = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &host_));
  // A hold opens the popup menu once the item has built its first panel.
  std::string out;
  for (int attempt = 0; attempt < 30 && !MenuShown(); ++attempt) {
    (void)Tool("tap --hold 1500 nvtoday 120 60", &out);
    ASSERT_NE(WaitForSingleObject(host_.hProcess, 0), WAIT_OBJECT_0) << "the home screen ended";
  }
  ASSERT_TRUE(MenuShown()) << out;
  // Display, its first row Skins, whose first row is the default skin (shown now) and whose
  // second the folder of the shipped skins: its first skin.
  for (const char* key : {"DOWN", "RIGHT", "RIGHT", "DOWN", "RIGHT", "RETURN"}) {
    ASSERT_EQ(Tool(std::string("key nvtoday ") + key, &out), 0) << key << ": " << out;
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      (void)Tool("screenshot nvtoday " + Quote(std::string(keep) + "/ItemSkinChoice-" + key + ".png"), &out);
    }
  }
  std::u16string chosen;
  for (int i = 0; i < 3000 && (chosen = StoredSkin()).empty(); ++i) Sleep(10);
  ASSERT_FALSE(chosen.empty()) << "the choice was not stored";

  ASSERT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged, kGuardMs)) << "the choice was told to no one";
  // The item shows the choice: loaded once, on its own reload on the notice.
  const std::string loading = "Loading " + nvtext::ToUtf8(chosen);
  std::string log;
  for (int i = 0; i < 3000 && Count(log = Log(), loading) == 0; ++i) Sleep(10);
  EXPECT_EQ(Count(log, loading), 1u) << log;
  // Whatever else the store sent has arrived by now; a second notice would be counted here.
  (void)sigtest::PumpUntil([] { return false; }, 500);
  EXPECT_EQ(receiver.Of(m_NV_Msg_OptionsChanged).size(), 1u);
  EXPECT_EQ(Count(Log(), loading), 1u) << "the skin was loaded again";
  EXPECT_EQ(StoredSkin(), chosen);
}
