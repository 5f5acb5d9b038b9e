// Tap-and-hold: SHRecognizeGesture at a stylus-down, with the stylus held, lifted or moved.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

using nvtest::UiThread;

// Installs a stylus-down handler that asks for the gesture; the answers arrive through the
// promise, one per press.
struct GestureProbe {
  std::promise<DWORD> answer;
  DWORD flags;
};

}  // namespace

TEST(TapAndHold, HeldLiftedAndMovedStylus) {
  UiThread ui;
  struct Case {
    const char* what;
    DWORD flags;
    bool lift;      // the release follows the press at once
    int moveBy;     // a move of this many pixels before the release (0: none)
    DWORD result;
    // The move and release come as another program hands them over (the host window's
    // presenter, the device tool), as requests the program's queue holds until it reads them.
    bool handedOver = false;
  } cases[] = {
      {"held: the context-menu gesture", SHRG_RETURNCMD, false, 0, GN_CONTEXTMENU},
      {"lifted: a tap", SHRG_RETURNCMD, true, 0, 0},
      {"moved away: a drag", SHRG_RETURNCMD, true, 20, 0},
      {"a wobble of two pixels still holds", SHRG_RETURNCMD, false, 2, GN_CONTEXTMENU},
      {"without RETURNCMD the window is notified", 0, false, 0, GN_CONTEXTMENU},
      {"a release handed over: a tap", SHRG_RETURNCMD, true, 0, 0, true},
      {"a wobble and release handed over: a tap", SHRG_RETURNCMD, true, 2, 0, true},
  };
  for (const Case& c : cases) {
    GestureProbe probe{std::promise<DWORD>(), c.flags};
    auto answered = probe.answer.get_future();
    ui.SetHook([&probe](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
      if (msg != WM_LBUTTONDOWN) return false;
      SHRGINFO info{};
      info.cbSize = sizeof info;
      info.hwndClient = hwnd;
      info.ptDown = POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      info.dwFlags = probe.flags;
      probe.answer.set_value(SHRecognizeGesture(&info));
      return true;
    });
    ui.ClearLog();
    nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{100, 100});
    if (c.handedOver) {
      // The press is under way before the rest comes, as with a person's stylus.
      ASSERT_TRUE(ui.Idle());
      const DWORD self = GetCurrentProcessId();
      if (c.moveBy) nvwin::SendStylusToProgram(self, nvwin::StylusAction::Move, POINT{100 + c.moveBy, 100});
      nvwin::SendStylusToProgram(self, nvwin::StylusAction::Up, POINT{100 + c.moveBy, 100});
    } else {
      if (c.moveBy) nvwin::InjectStylus(nvwin::StylusAction::Move, POINT{100 + c.moveBy, 100});
      if (c.lift) nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{100 + c.moveBy, 100});
    }
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what;
    EXPECT_EQ(answered.get(), c.result) << c.what;
    if (!c.lift) nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{100 + c.moveBy, 100});
    ASSERT_TRUE(ui.Idle());
    ui.SetHook(nullptr);
    // The release always reaches the window: the gesture leaves it in the queue.
    EXPECT_EQ(ui.Logged(WM_LBUTTONUP).size(), 1u) << c.what;
    auto notes = ui.Logged(WM_NOTIFY);
    if (c.flags & SHRG_RETURNCMD) {
      EXPECT_TRUE(notes.empty()) << c.what;
    } else {
      ASSERT_EQ(notes.size(), 1u) << c.what;
    }
  }
  // With the stylus up (a key that stands for a tap asks too) there is nothing to hold.
  DWORD lifted = 99;
  ui.Run([&] {
    SHRGINFO info{sizeof(SHRGINFO), ui.Main(), POINT{10, 10}, SHRG_RETURNCMD};
    lifted = SHRecognizeGesture(&info);
  });
  EXPECT_EQ(lifted, 0u);
  SHRGINFO bad{};
  bad.cbSize = 4;
  EXPECT_EQ(SHRecognizeGesture(&bad), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}
