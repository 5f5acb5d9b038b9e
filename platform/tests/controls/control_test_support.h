// A window thread with controls made as children of its main window, the screen points of a
// control for the tap driver, and the BN_/STN_ notifications the main window heard: what every
// control test needs to drive a control with real input and see what it told its parent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace ctltest {

inline void UseVga() {
  nvtest::SetDeviceDword(u"ScreenWidth", 480);
  nvtest::SetDeviceDword(u"ScreenHeight", 640);
  nvtest::SetDeviceDword(u"DpiX", 192);
  nvtest::SetDeviceDword(u"DpiY", 192);
}

class ControlHost {
 public:
  // The main window clips its children, so that its own painting never covers them.
  ControlHost() : ui_(std::make_unique<nvtest::UiThread>(0x00FFFFFF)) {
    ui_->Run([this] {
      HWND main = ui_->Main();
      SetWindowLongW(main, GWL_STYLE, GetWindowLongW(main, GWL_STYLE) | WS_CLIPCHILDREN);
    });
  }

  nvtest::UiThread& Ui() { return *ui_; }

  // A child of the main window at client point x, y; null when it cannot be made.
  HWND Make(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int cx, int cy, int id) {
    HWND made = nullptr;
    ui_->Run([&] {
      made = CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, ui_->Main(),
                             (HMENU)(uintptr_t)id, nullptr, nullptr);
    });
    EXPECT_TRUE(ui_->Idle());
    return made;
  }

  // The screen point at fractions of the control's window (0.5, 0.5 its middle).
  POINT At(HWND control, double fx, double fy) {
    RECT r{};
    GetWindowRect(control, &r);
    return POINT{r.left + (LONG)((r.right - r.left) * fx), r.top + (LONG)((r.bottom - r.top) * fy)};
  }

  void Stylus(nvwin::StylusAction action, POINT p) {
    nvwin::InjectStylus(action, p);
    EXPECT_TRUE(ui_->Idle());
  }
  void Tap(HWND control) {
    POINT p = At(control, 0.5, 0.5);
    Stylus(nvwin::StylusAction::Down, p);
    Stylus(nvwin::StylusAction::Up, p);
  }
  void Key(UINT vk, bool down) {
    nvwin::InjectKey(vk, down);
    EXPECT_TRUE(ui_->Idle());
  }

  LRESULT Send(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    ui_->Run([&] { result = SendMessageW(control, msg, wParam, lParam); });
    EXPECT_TRUE(ui_->Idle());
    return result;
  }

  // The WM_COMMAND notifications the main window got, as (id, code) pairs, each from its
  // control's handle.
  std::vector<std::pair<int, int>> Commands() {
    std::vector<std::pair<int, int>> out;
    for (const nvtest::LoggedMessage& m : ui_->Logged(WM_COMMAND)) out.emplace_back(LOWORD(m.wParam), HIWORD(m.wParam));
    return out;
  }

 private:
  std::unique_ptr<nvtest::UiThread> ui_;
};

}  // namespace ctltest
