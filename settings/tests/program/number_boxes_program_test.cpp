// Numbers typed into Skytune's number boxes, as a person types them with the keys: each box
// stores a number within its range, and one outside it (however many digits, beyond an int
// too, which a plain "%d" wrapped into a number that looked typed) is brought into the range with
// the page's word about it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;

// One number box: the category's key, the tab it lies on and the DOWN keys from the tab's first
// control that can take the focus to it, and the DWORD it stores as a multiple of the number.
struct Box {
  const char* category;
  const char* title;
  int tab;
  int downs;
  const char16_t* stored;
  DWORD factor;
};

constexpr Box kTimeout = {"8", "Connection", 3, 0, u"DownloadTimeout_ms", 1000};
constexpr Box kThreads = {"8", "Connection", 3, 2, u"MultiThreadedMaximumThreads", 1};
constexpr Box kStartupDelay = {"3", "Today", 0, 1, u"TodayStartupDelay", 1000};

struct Typed {
  const Box* box;
  const char* text;
  DWORD stored;     // the number stored, before the factor
  const char* told;  // what the page says of its range, empty for nothing
};

class NumberBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    ASSERT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"MultiThreadedDownloads", 1));
    ASSERT_NO_FATAL_FAILURE(StartIdle(u"", &program_));
  }
  void TearDown() override { nvtest::EndStartedProgram(program_, kGuardMs); }

  // Opens the box's page, types the text over the box's number and closes the page.
  void TypeInto(const Box& box, const std::string& text) {
    Keys({box.category});
    ASSERT_EQ(TitleBecomes(box.title), box.title);
    // The focus starts on the page's first control; above it lies the tab strip.
    if (box.tab > 0) {
      Keys({"UP"});
      for (int i = 0; i < box.tab; ++i) Keys({"RIGHT"});
      Keys({"DOWN"});
    }
    for (int i = 0; i < box.downs; ++i) Keys({"DOWN"});
    std::vector<std::string> keys = {"END"};
    for (int i = 0; i < 12; ++i) keys.emplace_back("BACK");
    for (char c : text) keys.emplace_back(1, c);
    KeySequence(keys);
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  }

  void Check(const Typed* cases, size_t count) {
    const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
    for (size_t i = 0; i < count; ++i) {
      const Typed& c = cases[i];
      SCOPED_TRACE(std::string(c.box->title) + " " + nvtext::ToUtf8(c.box->stored) + " " + c.text);
      std::filesystem::remove(boxes);
      ASSERT_NO_FATAL_FAILURE(TypeInto(*c.box, c.text));
      DWORD stored = 0xDEADBEEF;
      EXPECT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, c.box->stored, &stored));
      EXPECT_EQ(stored, c.stored * c.box->factor);
      const std::string told = MessageLog();
      if (c.told[0]) {
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
      } else {
        EXPECT_EQ(told, "");
      }
    }
  }

  PROCESS_INFORMATION program_ = {};
};

}  // namespace

TEST_F(NumberBoxes, TheDownloadTimeOutAndThreads) {
  const Typed cases[] = {
      {&kTimeout, "90", 90, ""},
      {&kTimeout, "4294967356", 86400, "60 to 86400 seconds"},
      {&kTimeout, "150", 150, ""},
      {&kTimeout, "18446744073709551676", 86400, "60 to 86400 seconds"},
      {&kThreads, "3", 3, ""},
      {&kThreads, "4294967297", 8, "1 to 8 threads"},
      {&kThreads, "99999999999999999999", 8, "1 to 8 threads"},
  };
  Check(cases, std::size(cases));
}

TEST_F(NumberBoxes, TheHomeScreenItemsStartUpDelay) {
  const Typed cases[] = {
      {&kStartupDelay, "30", 30, ""},
      {&kStartupDelay, "4294967306", 120, "5 to 120 seconds"},
      {&kStartupDelay, "4294967297", 120, "5 to 120 seconds"},
  };
  Check(cases, std::size(cases));
}
