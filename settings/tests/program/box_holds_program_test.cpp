// A question of Skytune holds the whole program while it is up, with a person at the screen:
// the soft keys (by key and by a tap on the menu bar) and the page under it take nothing, so no
// menu opens over the question and no command of the program runs inside it; once it is
// answered the program takes its keys again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/text/TextHelpers.h"
#include "platform/testing/peers/peers.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;
// The locations page's Delete, as its menu sends it.
constexpr WPARAM kDeleteCommand = 31309;

// Polls until done holds; false once a guard sized for a busy machine has passed.
bool Becomes(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  for (int i = 0; i < kAttempts || GetTickCount() - start < kGuardMs; ++i) {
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

// The same in a host window on an X server, with a person's clicks and keys: a click on the menu
// bar's "Menu" under the question and the host's F2 open nothing; the host's Escape answers it.
TEST_F(BoxHoldsProgram, ClicksInTheHostWindowReachOnlyTheQuestion) {
  if (!peers::XvfbInstalled() || nvtest::RunCommand("command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed: the host window cannot be clicked here";
  peers::Peer xvfb;
  std::string display;
  ASSERT_TRUE(peers::StartXvfb(&xvfb, &display, 1024, 768));
  setenv("DISPLAY", display.c_str(), 1);
  setenv("NIMBOVA_DISPLAY", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  StartOnTheLocationsPage(&program_);
  for (const char* name : {"DISPLAY", "NIMBOVA_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"})
    unsetenv(name);
  const std::string x = "DISPLAY=" + display + " timeout 60 xdotool ";
  std::string window;
  int found = 1;
  // xdotool's walk of the windows fails when one goes away under it while the host starts.
  for (int attempt = 0; attempt < 5 && found != 0; ++attempt)
    found = nvtest::RunCommand(x + "search --sync --onlyvisible --name '^Nimbova: Skytune' 2>&1", &window);
  ASSERT_EQ(found, 0) << window;
  window = window.substr(0, window.find('\n'));
  std::string geometry;
  ASSERT_EQ(nvtest::RunCommand(x + "getwindowgeometry --shell " + window, &geometry), 0) << geometry;
  auto field = [&geometry](const std::string& name) {
    const size_t at = geometry.find(name + "=");
    int value = -1;
    size_t used = 0;
    if (at != std::string::npos)
      (void)ScanLeadingWholeNumber(geometry.c_str() + at + name.size() + 1, 0, 100000, &value, &used);
    return value;
  };
  const int left = field("X"), top = field("Y"), scale = field("WIDTH") / 240;
  ASSERT_GT(scale, 0) << geometry;
  auto click = [&](int px, int py) {
    const std::string at = std::to_string(left + px * scale + scale / 2) + " " +
                           std::to_string(top + py * scale + scale / 2);
    std::string out;
    // The move and the button go to the X server over one connection, which takes them in
    // order: the click lands where the pointer was moved. The move's own wait (--sync) polled
    // the pointer until it saw it move and, on a busy machine, ran past the guard.
    EXPECT_EQ(nvtest::RunCommand(x + "mousemove " + at + " mousedown 1 sleep 0.1 mouseup 1 2>&1", &out), 0)
        << out;
    RunTool("key Skytune 0x10");  // a round trip: the click is handled by then
  };

  PostMessageW(MainWindow(), WM_COMMAND, kDeleteCommand, 0);
  ASSERT_TRUE(Becomes([] { return Question() != nullptr; })) << MessageLog();
  click(200, 310);  // "Menu"
  EXPECT_FALSE(MenuOpen()) << "a click on the bar opened the menu over the question";
  EXPECT_TRUE(Question());
  // The host's F2 (the right soft key) opens nothing either; its Escape cancels the question.
  std::string out;
  EXPECT_EQ(nvtest::RunCommand(x + "key --window " + window + " F2 2>&1", &out), 0) << out;
  RunTool("key Skytune 0x10");
  EXPECT_FALSE(MenuOpen()) << "the host's F2 opened the menu over the question";
  EXPECT_EQ(nvtest::RunCommand(x + "key --window " + window + " Escape 2>&1", &out), 0) << out;
  ASSERT_TRUE(Becomes([] { return Question() == nullptr; })) << MessageLog();
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  // With the question answered, the same click opens the menu.
  click(200, 310);
  EXPECT_TRUE(MenuOpen()) << "the click is not on the Menu key";
  RunTool("key Skytune ESCAPE");
  ShutDownAndEnd(&program_, kGuardMs);
  xvfb.Stop();
}
