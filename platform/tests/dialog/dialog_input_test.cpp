// A modal dialog a person uses: the focus moved by Tab and Shift+Tab, a tap on a control that
// ends the dialog, Escape as Cancel, WM_QUIT, and the dialog drawn over its disabled owner.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <future>
#include <thread>

#include "platform/testing/testing.h"
#include "platform/draw/gdi.h"
#include "platform/device/device.h"
#include "platform/tests/dialog/dialog_test_support.h"
#include "platform/kernel/kernel.h"
#include "platform/window/input.h"

namespace {

using dlgtest::TemplateWriter;

constexpr UINT kAskFocus = WM_USER + 9;

// Kept for a person to look at when NV_SHOTS names a folder: the program's screen, written by
// its window as nvdevice screenshot would have it.
void KeepShot(HWND window, const char* name) {
  const char* dir = getenv("NV_SHOTS");
  if (!dir) return;
  static const UINT request = RegisterWindowMessageW(u"NvDevice Screenshot");
  static WPARAM number = 1000;
  ++number;
  SendMessageW(window, request, number, 0);
  std::error_code ec;
  std::filesystem::copy_file(nvdev::RunDir() + "/screenshot-" + std::to_string(number) + ".png",
                             std::string(dir) + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
}


INT_PTR UserProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case kAskFocus:
      SetWindowLongW(dlg, DWL_MSGRESULT, (LONG_PTR)GetFocus());
      return TRUE;
    case WM_COMMAND:
      EndDialog(dlg, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

// The dialog on a thread of its own, over an owner window of that thread.
class DialogThread {
 public:
  explicit DialogThread(TemplateWriter* w) {
    std::promise<void> ready;
    auto started = ready.get_future();
    const DLGTEMPLATE* t = w->Get();
    thread_ = std::thread([this, t, &ready] {
      dlgtest::RegisterTestControl();
      WNDCLASSW wc{};
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"NvDialogOwner";
      RegisterClassW(&wc);
      owner_ = CreateWindowExW(0, u"NvDialogOwner", u"Owner", WS_VISIBLE, 0, 0, 240, 294, nullptr, nullptr, nullptr,
                               nullptr);
      tid_ = GetCurrentThreadId();
      ready.set_value();
      result_ = DialogBoxIndirectParamW(nullptr, t, owner_, &UserProc, 0);
      MSG msg{};
      sawQuit_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
      DestroyWindow(owner_);
    });
    started.wait();
    Idle();
    dialog_ = FindWindowW(u"Dialog", nullptr);
  }
  ~DialogThread() {
    if (thread_.joinable()) thread_.join();
  }
  INT_PTR Result() {
    thread_.join();
    return result_;
  }
  // A thread that never becomes idle is ended, so that a failing test does not hang.
  void Idle() {
    if (nvwin::WaitThreadIdle(tid_, 10000)) return;
    ADD_FAILURE() << "the thread did not become idle";
    PostThreadMessageW(tid_, WM_QUIT, 0, 0);
  }
  void Press(UINT key) {
    nvwin::InjectKey(key, true);
    nvwin::InjectKey(key, false);
    Idle();
  }
  HWND Focus() { return (HWND)SendMessageW(dialog_, kAskFocus, 0, 0); }
  HWND Item(int id) { return GetDlgItem(dialog_, id); }

  HWND owner_ = nullptr;
  HWND dialog_ = nullptr;
  DWORD tid_ = 0;
  std::atomic<INT_PTR> result_{-2};
  bool sawQuit_ = false;

 private:
  std::thread thread_;
};

void MakeTemplate(TemplateWriter* w) {
  const auto* c = dlgtest::kControlClass;
  const DWORD v = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  w->Item(v | 0x5, 8, 8, 80, 12, 21, c, u"Name")
      .Item(v | dlgtest::kPush, 8, 24, 80, 12, 41, c, u"Remove")
      .Item(v | dlgtest::kDefPush, 8, 40, 80, 12, 1037, c, u"Complete installation");
}

class DialogInput : public ::testing::Test {
 protected:
  void SetUp() override { nvtest::SetDeviceDword(u"UserAtScreen", 1); }
};

TEST_F(DialogInput, KeysMoveTheFocusAndATapEndsTheDialog) {
  TemplateWriter w(WS_POPUP | WS_CAPTION | DS_SETFONT | DS_CENTER, 0, 0, 100, 64, u"Setup", 8, u"Tahoma");
  MakeTemplate(&w);
  DialogThread t(&w);
  ASSERT_NE(t.dialog_, nullptr);
  EXPECT_FALSE(IsWindowEnabled(t.owner_));
  EXPECT_TRUE(IsWindowVisible(t.dialog_));  // shown although the template lacks WS_VISIBLE
  EXPECT_EQ(t.Focus(), t.Item(21));
  t.Press(VK_TAB);
  EXPECT_EQ(t.Focus(), t.Item(41));
  t.Press(VK_TAB);
  EXPECT_EQ(t.Focus(), t.Item(1037));
  nvwin::InjectKey(VK_SHIFT, true);
  t.Press(VK_TAB);
  nvwin::InjectKey(VK_SHIFT, false);
  EXPECT_EQ(t.Focus(), t.Item(41));

  // The dialog's client area is drawn in the window colour.
  KeepShot(t.dialog_, "dialog-qvga.png");
  RECT client{};
  GetClientRect(t.dialog_, &client);
  MapWindowPoints(t.dialog_, nullptr, reinterpret_cast<POINT*>(&client), 2);
  HDC screen = GetDC(nullptr);
  int white = 0, all = 0;
  for (int y = client.top; y < client.bottom; y += 2) {
    for (int x = client.left; x < client.right; x += 2, ++all) white += GetPixel(screen, x, y) == RGB(255, 255, 255);
  }
  ReleaseDC(nullptr, screen);
  EXPECT_GT(white, all / 2);

  RECT button{};
  GetWindowRect(t.Item(1037), &button);
  POINT middle{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  nvwin::InjectStylus(nvwin::StylusAction::Down, middle);
  nvwin::InjectStylus(nvwin::StylusAction::Up, middle);
  EXPECT_EQ(t.Result(), 1037);
  EXPECT_FALSE(t.sawQuit_);
  // The person's answer is recorded as a scripted one would be.
  std::ifstream in(nvdev::RunDir() + "/msgbox.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("dialog caption=\"Setup\" end=1037 by=person"), std::string::npos) << log.str();
}

TEST_F(DialogInput, ReturnEscapeAndQuit) {
  struct Case {
    UINT key;  // 0: WM_QUIT
    INT_PTR result;
    bool quit;
  } cases[] = {{VK_RETURN, 1037, false}, {VK_ESCAPE, IDCANCEL, false}, {0, 0, true}};
  for (const Case& c : cases) {
    TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 100, 64, u"Setup");
    MakeTemplate(&w);
    DialogThread t(&w);
    if (c.key) {
      t.Press(c.key);
    } else {
      ASSERT_TRUE(PostThreadMessageW(t.tid_, WM_QUIT, 0, 0));
    }
    EXPECT_EQ(t.Result(), c.result) << c.key;
    EXPECT_EQ(t.sawQuit_, c.quit) << c.key;
  }
}

}  // namespace
