// Message boxes a person answers: drawn over their disabled owner, centred on the work area at
// QVGA and VGA, answered by taps on their buttons and by keys, ended by WM_QUIT; and the
// script of answers shared with dialogs on a headless device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/dialog/message_box_window.h"
#include "platform/draw/gdi.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "platform/text/wtext.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/window/input.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {


std::vector<std::string> LogLines() {
  std::ifstream in(nvdev::RunDir() + "/msgbox.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

// A program's window and a message box over it, on a thread of their own, so that the test can
// act as the user.
class BoxThread {
 public:
  BoxThread(const char16_t* text, const char16_t* caption, UINT type) : caption_(caption) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, text, caption, type, &ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &OwnerProc;
      wc.lpszClassName = u"NvBoxOwner";
      RegisterClassW(&wc);
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      owner_ = CreateWindowExW(0, u"NvBoxOwner", u"Owner", WS_VISIBLE, work.left, work.top, work.right - work.left,
                               work.bottom - work.top, nullptr, nullptr, nullptr, nullptr);
      tid_ = GetCurrentThreadId();
      ready.set_value();
      answer_ = MessageBoxW(owner_, text, caption, type);
      MSG msg{};
      sawQuit_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.message == WM_QUIT;
      quitCode_ = (int)msg.wParam;
      ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
      DestroyWindow(owner_);
    });
    started.wait();
    Idle();
    box_ = FindWindowW(u"NvMessageBox", caption_);
  }
  ~BoxThread() {
    if (thread_.joinable()) thread_.join();
  }
  int Answer() {
    thread_.join();
    return answer_;
  }
  // A thread that never becomes idle is ended, so that a failing test does not hang.
  void Idle() {
    if (nvwin::WaitThreadIdle(tid_, 10000)) return;
    ADD_FAILURE() << "the thread did not become idle";
    PostThreadMessageW(tid_, WM_QUIT, 0, 0);
  }
  void Tap(const RECT& r) { Tap(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}); }
  void Tap(POINT p) {
    nvwin::InjectStylus(nvwin::StylusAction::Down, p);
    nvwin::InjectStylus(nvwin::StylusAction::Up, p);
    Idle();
  }
  void Press(UINT key) {
    nvwin::InjectKey(key, true);
    nvwin::InjectKey(key, false);
    Idle();
  }

  HWND owner_ = nullptr;
  HWND box_ = nullptr;
  DWORD tid_ = 0;
  std::atomic<int> answer_{-1};
  bool sawQuit_ = false;
  int quitCode_ = 0;
  bool ownerEnabledAfter_ = false;

 private:
  const char16_t* caption_;
  std::thread thread_;
};

class MessageBoxWindow : public ::testing::Test {
 protected:
  void SetUp() override { nvtest::SetDeviceDword(u"UserAtScreen", 1); }
  // A child left running by a failed check would hold the test's output open until its timeout.
  void TearDown() override { nvtest::EndStartedProgram(child_, 5000); }

  PROCESS_INFORMATION child_ = {};
};

TEST_F(MessageBoxWindow, TapsAndKeysAnswer) {
  struct Case {
    UINT type;
    const char* actions;  // t0/t1/t2 tap a button; R L T S E: Return, Left, Tab, Shift+Tab, Escape
    int answer;
  } cases[] = {
      {MB_YESNO, "t1", IDNO},
      {MB_OKCANCEL, "t0", IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, "R", IDNO},
      {MB_YESNOCANCEL, "TTR", IDCANCEL},
      {MB_YESNOCANCEL, "SR", IDCANCEL},  // back from the first wraps to the last
      {MB_RETRYCANCEL | MB_DEFBUTTON2, "LR", IDRETRY},
      {MB_YESNO, "E", IDNO},
      {MB_OK, "E", IDOK},
      {MB_ABORTRETRYIGNORE, "ELR", IDIGNORE},  // Escape does nothing without Cancel or No
  };
  for (const Case& c : cases) {
    BoxThread t(u"Delete this location?", u"Nimbova", c.type);
    ASSERT_NE(t.box_, nullptr);
    EXPECT_FALSE(IsWindowEnabled(t.owner_));
    std::vector<RECT> buttons = nvdlg::MessageBoxButtonRects(t.box_);
    for (const char* a = c.actions; *a; ++a) {
      switch (*a) {
        case 't': t.Tap(buttons.at((size_t)(*++a - '0'))); break;
        case 'R': t.Press(VK_RETURN); break;
        case 'L': t.Press(VK_LEFT); break;
        case 'T': t.Press(VK_TAB); break;
        case 'E': t.Press(VK_ESCAPE); break;
        case 'S':
          nvwin::InjectKey(VK_SHIFT, true);
          t.Press(VK_TAB);
          nvwin::InjectKey(VK_SHIFT, false);
          break;
      }
    }
    EXPECT_EQ(t.Answer(), c.answer) << c.actions;
    EXPECT_TRUE(t.ownerEnabledAfter_) << c.actions;
  }
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0]);
  EXPECT_EQ(lines[0], "caption=\"Nimbova\" text=\"Delete this location?\" type=0x00000004 answer=IDNO by=user");
}

TEST_F(MessageBoxWindow, AStrokeThatLeavesItsButtonAnswersNothing) {
  BoxThread t(u"Open the forum page?", u"Nimbova", MB_YESNO);
  std::vector<RECT> buttons = nvdlg::MessageBoxButtonRects(t.box_);
  ASSERT_EQ(buttons.size(), 2u);
  POINT yes{(buttons[0].left + buttons[0].right) / 2, (buttons[0].top + buttons[0].bottom) / 2};
  POINT no{(buttons[1].left + buttons[1].right) / 2, yes.y};
  nvwin::InjectStylus(nvwin::StylusAction::Down, yes);
  nvwin::InjectStylus(nvwin::StylusAction::Move, no);
  nvwin::InjectStylus(nvwin::StylusAction::Up, no);
  t.Idle();
  EXPECT_TRUE(IsWindow(t.box_));  // still waiting
  t.Tap(POINT{buttons[0].left - 20, buttons[0].top - 20});  // beside the buttons: nothing
  EXPECT_TRUE(IsWindow(t.box_));
  t.Tap(no);
  EXPECT_EQ(t.Answer(), IDNO);
}

TEST_F(MessageBoxWindow, WmQuitEndsTheBoxAndReachesTheProgramsLoop) {
  BoxThread t(u"Waiting", u"Nimbova", MB_OKCANCEL);
  ASSERT_TRUE(PostThreadMessageW(t.tid_, WM_QUIT, 3, 0));
  EXPECT_EQ(t.Answer(), 0);
  EXPECT_TRUE(t.sawQuit_);
  EXPECT_EQ(t.quitCode_, 3);
  EXPECT_TRUE(t.ownerEnabledAfter_);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("answer=0 by=quit"), std::string::npos);
}

// The share of the rectangle's pixels of the screen close to a colour.
double Share(HDC screen, const RECT& r, COLORREF colour) {
  int hits = 0, all = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      COLORREF p = GetPixel(screen, x, y);
      ++all;
      if (abs(GetRValue(p) - GetRValue(colour)) < 40 && abs(GetGValue(p) - GetGValue(colour)) < 40 &&
          abs(GetBValue(p) - GetBValue(colour)) < 40) {
        ++hits;
      }
    }
  }
  return all ? (double)hits / all : 0;
}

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

TEST_F(MessageBoxWindow, DrawnCentredOnTheWorkAreaAtQvgaAndVga) {
  struct Case {
    int width, height, dpi;
    const char* shot;
  } cases[] = {{240, 320, 96, "msgbox-qvga.png"}, {480, 640, 192, "msgbox-vga.png"}};
  for (const Case& c : cases) {
    nvtest::SetDeviceDword(u"ScreenWidth", (DWORD)c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", (DWORD)c.height);
    nvtest::SetDeviceDword(u"DpiX", (DWORD)c.dpi);
    nvtest::SetDeviceDword(u"DpiY", (DWORD)c.dpi);
    BoxThread t(u"The connection failed. Try again later, or check the connection settings of the device.",
                u"Nimbova Error", MB_RETRYCANCEL | MB_ICONHAND);
    ASSERT_NE(t.box_, nullptr);
    KeepShot(t.box_, c.shot);
    RECT work{}, box{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(t.box_, &box);
    const int scale = c.dpi / 96;
    EXPECT_EQ(box.right - box.left, (work.right - work.left) - 16 * scale);
    EXPECT_LE(std::abs((box.left + box.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((box.top + box.bottom) - (work.top + work.bottom)), 1);
    EXPECT_GT(box.bottom - box.top, 70 * scale);  // caption, two lines or more and the buttons

    HDC screen = GetDC(nullptr);
    const int captionHeight = 20 * scale;
    RECT caption{box.left + 1, box.top + 1, box.right - 1, box.top + captionHeight};
    EXPECT_GT(Share(screen, caption, GetSysColor(COLOR_ACTIVECAPTION)), 0.6);
    RECT icon{box.left + 8 * scale, box.top + captionHeight + 8 * scale, box.left + 40 * scale,
              box.top + captionHeight + 40 * scale};
    EXPECT_GT(Share(screen, icon, RGB(200, 0, 0)), 0.4);  // the stop icon's red disc
    RECT text{icon.right + 8 * scale, icon.top, box.right - 8 * scale, icon.bottom};
    double ink = 1.0 - Share(screen, text, RGB(255, 255, 255));
    EXPECT_GT(ink, 0.03);  // text drawn
    EXPECT_LT(ink, 0.6);
    std::vector<RECT> buttons = nvdlg::MessageBoxButtonRects(t.box_);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_LT(buttons[0].right, buttons[1].left);
    EXPECT_EQ(buttons[0].top, buttons[1].top);
    EXPECT_GT(Share(screen, buttons[1], GetSysColor(COLOR_BTNFACE)), 0.5);
    ReleaseDC(nullptr, screen);
    t.Press(VK_ESCAPE);
    EXPECT_EQ(t.Answer(), IDCANCEL);
  }
}

}  // namespace

namespace {

TEST_F(MessageBoxWindow, EachIconKindIsDrawnInItsColours) {
  struct Case {
    UINT icon;
    COLORREF colour;  // of most of the icon's square; white for a box without an icon
    double share;
    const char* shot;
  } cases[] = {
      {MB_ICONQUESTION, RGB(0, 64, 192), 0.4, "icon-question.png"},
      {MB_ICONEXCLAMATION, RGB(255, 210, 0), 0.3, "icon-exclamation.png"},
      {MB_ICONASTERISK, RGB(0, 64, 192), 0.4, "icon-information.png"},
      {0, RGB(255, 255, 255), 0.5, "icon-none.png"},
  };
  for (const Case& c : cases) {
    BoxThread t(u"Remove the other translation files?", u"Nimbova", MB_YESNO | c.icon);
    ASSERT_NE(t.box_, nullptr);
    KeepShot(t.box_, c.shot);
    RECT box{};
    GetWindowRect(t.box_, &box);
    RECT icon{box.left + 8, box.top + 28, box.left + 40, box.top + 60};
    HDC screen = GetDC(nullptr);
    EXPECT_GT(Share(screen, icon, c.colour), c.share) << c.shot;
    ReleaseDC(nullptr, screen);
    t.Press(VK_RETURN);
    EXPECT_EQ(t.Answer(), IDYES);
  }
}

}  // namespace

// A program of the device with a main window that asks a question over it, and says so once
// the box waits for its user.
NV_TEST_CHILD(drivenBox) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"NvDrivenMain";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, u"NvDrivenMain", u"Main", WS_VISIBLE, 0, 0, 240, 294, nullptr, nullptr, nullptr,
                              nullptr);
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Box Shown");
  nvwin::WhenThreadIdle(GetCurrentThreadId(), [shown] {
    // Where the No button is, for the driver's tap.
    std::vector<RECT> buttons = nvdlg::MessageBoxButtonRects(FindWindowW(u"NvMessageBox", u"Driven"));
    if (buttons.size() == 2) {
      std::ofstream(nvdev::RunDir() + "/no-button")
          << (buttons[1].left + buttons[1].right) / 2 << " " << (buttons[1].top + buttons[1].bottom) / 2;
    }
    SetEvent(shown);
  });
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Box Finish");
  int answer = MessageBoxW(main, u"Start the download now?", u"Driven", MB_YESNO | MB_ICONQUESTION);
  // The program stays until the driver is done with it.
  MsgWaitForMultipleObjects(1, &finish, FALSE, 30000, QS_ALLINPUT);
  for (MSG msg; PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&msg);
  CloseHandle(finish);
  CloseHandle(shown);
  DestroyWindow(main);
  return answer;
}

namespace {

TEST_F(MessageBoxWindow, AnotherProgramsBoxDrivenByTheDeviceTool) {
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Box Shown");
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Box Finish");
  std::u16string exe = nvtest::InstallSelf();
  std::u16string cmd = u"nvchild:drivenBox";
  PROCESS_INFORMATION& pi = child_;
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(shown, 30000), (DWORD)WAIT_OBJECT_0);
  const std::string tool = nvtest::BuildDir() + "/bin/nvdevice";
  EXPECT_EQ(nvtest::RunCommand(tool + " key nvchild RIGHT"), 0);
  int x = 0, y = 0;
  std::ifstream(nvdev::RunDir() + "/no-button") >> x >> y;
  ASSERT_GT(x, 0);
  EXPECT_EQ(nvtest::RunCommand(tool + " tap nvchild " + std::to_string(x) + " " + std::to_string(y)), 0);
  SetEvent(finish);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, (DWORD)IDNO);
  CloseHandle(shown);
  CloseHandle(finish);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "caption=\"Driven\" text=\"Start the download now?\" type=0x00000024 answer=IDNO by=user");
}

}  // namespace

// A program whose only window is its message box: the key that answers the box leaves it
// without windows before the key is released.
NV_TEST_CHILD(loneBox) {
  // The thread's queue first: idle is then the box's loop waiting for input. A thread without a
  // queue is idle at once, and the key could come before the box.
  MSG pending;
  PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Lone Box Shown");
  nvwin::WhenThreadIdle(GetCurrentThreadId(), [shown] { SetEvent(shown); });
  int answer = MessageBoxW(nullptr, u"Keep the old data?", u"Lone", MB_YESNO);
  CloseHandle(shown);
  return answer;
}

namespace {

TEST_F(MessageBoxWindow, AKeyThatClosesTheProgramsLastWindowIsHandled) {
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, u"NvTest Lone Box Shown");
  std::u16string exe = nvtest::InstallSelf();
  std::u16string cmd = u"nvchild:loneBox";
  PROCESS_INFORMATION& pi = child_;
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(shown, 30000), (DWORD)WAIT_OBJECT_0);
  const std::string tool = nvtest::BuildDir() + "/bin/nvdevice";
  EXPECT_EQ(nvtest::RunCommand(tool + " key nvchild RETURN"), 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, (DWORD)IDYES);
  CloseHandle(shown);
}

}  // namespace

namespace {

// A path is one long word: the box breaks it after its separators rather than cutting it at the
// right, at QVGA and VGA (the settings program's import names the backup it made so).
TEST_F(MessageBoxWindow, ALongPathIsBrokenToFitTheBox) {
  struct Case {
    int width, height, dpi;
    const char* shot;
  } cases[] = {{240, 320, 96, "msgbox-path-qvga.png"}, {480, 640, 192, "msgbox-path-vga.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    nvtest::SetDeviceDword(u"ScreenWidth", (DWORD)c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", (DWORD)c.height);
    nvtest::SetDeviceDword(u"DpiX", (DWORD)c.dpi);
    nvtest::SetDeviceDword(u"DpiY", (DWORD)c.dpi);
    BoxThread t(u"The current settings were saved to \\My Documents\\nvsettings-202612162340.original.nvs.",
                u"Import Settings", MB_OK);
    ASSERT_NE(t.box_, nullptr);
    KeepShot(t.box_, c.shot);
    // Drawn again while the drawing layer watches (its watch spans the process's threads).
    nvgdi::WatchDrawnTexts(true);
    InvalidateRect(t.box_, nullptr, TRUE);
    t.Idle();
    const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
    nvgdi::WatchDrawnTexts(false);
    std::string text;
    for (const nvgdi::DrawnText& d : drawn)
      if (nvtext::ToUtf8(d.text).find("nvsettings") != std::string::npos) text = nvtext::ToUtf8(d.text);
    EXPECT_NE(text.find("original.nvs."), std::string::npos) << "the whole path is there: " << text;
    for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn)) ADD_FAILURE() << fault;
    t.Press(VK_RETURN);
    EXPECT_EQ(t.Answer(), IDOK);
  }
}

}  // namespace
