// A question of Skytune holds the whole program while it is up, with a person at the screen:
// the soft keys (by key and by a tap on the menu bar) and the page under it take nothing, so no
// menu opens over the question and no command of the program runs inside it; once it is
// answered the program takes its keys again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;
// The locations page's Delete, as its menu sends it.
constexpr WPARAM kDeleteCommand = 31309;

bool Becomes(const std::function<bool()>& done) {
  for (int i = 0; i < kAttempts; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

HWND Question() { return FindWindowW(u"NvMessageBox", nullptr); }
bool MenuOpen() { return FindWindowW(u"NvMenuPopup", nullptr) != nullptr; }

class BoxHoldsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    RegisterWindowMessages();
    RunTool("reg set 'HKLM\\Platform' UserAtScreen dword 1");
  }
  void TearDown() override { nvtest::EndStartedProgram(program_, kGuardMs); }

  PROCESS_INFORMATION program_{};
};

}  // namespace

TEST_F(BoxHoldsProgram, NoSoftKeyTapOrPageTakesInputWhileTheDeleteQuestionIsUp) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheLocationsPage(&program_));
  PostMessageW(MainWindow(), WM_COMMAND, kDeleteCommand, 0);
  ASSERT_TRUE(Becomes([] { return Question() != nullptr; })) << MessageLog();
  // The right soft key ("Menu") by its key and by a tap on it (the bar's right half, QVGA), the
  // left one ("Close") by its key.
  for (const char* input : {"key Skytune F2", "tap Skytune 200 310", "key Skytune F1"}) {
    SCOPED_TRACE(input);
    RunTool(input);
    EXPECT_FALSE(MenuOpen()) << "the menu opened over the question";
    EXPECT_TRUE(Question()) << "the question went";
    EXPECT_EQ(Title(), "Locations") << "the page under the question closed";
    if (MenuOpen()) RunTool("key Skytune ESCAPE");
  }
  // Cancel: nothing is deleted, and the question was the person's.
  RunTool("key Skytune ESCAPE");
  ASSERT_TRUE(Becomes([] { return Question() == nullptr; }));
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_NE(MessageLog().find("answer=IDCANCEL by=user"), std::string::npos) << MessageLog();

  // The program's keys are its own again: the soft key opens the menu.
  RunTool("key Skytune F2");
  EXPECT_TRUE(MenuOpen());
  RunTool("key Skytune ESCAPE");
  EXPECT_FALSE(MenuOpen());
  ShutDownAndEnd(&program_, kGuardMs);
}
