// The host window for real, on an X server without a screen (Xvfb): a program of the device run
// with NIMBOVA_DISPLAY=sdl shows its screen, scaled, in a window titled after the device and the
// program in front; the X screen's pixels match the program's own screenshot; the mouse and the
// keyboard arrive as the stylus and the keypad, a click as a tap; closing the window ends the
// program; a new screen size resizes it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/decode.h"
#include "platform/draw/gdi.h"
#include "platform/draw/screen_frames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/tests/display/x_screen.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

// A guard against a test that would otherwise hang; every wait returns as soon as its event is
// there.
constexpr DWORD kGuardMs = 90000;
constexpr const char16_t* kProgram = u"\\program files\\quelmor\\nimbova\\nvhostscreen.exe";
// The device and the program in front.
constexpr const char* kTitle = "Nimbova: nvhostscreen";
constexpr const char16_t* kShownEvent = u"NVDisplayTest shown";
constexpr const char16_t* kInputEvent = u"NVDisplayTest input";
constexpr const char16_t* kRepaintMessage = u"NVDisplayTest Repaint";
constexpr const char16_t* kBusyMessage = u"NVDisplayTest Busy";
// Started with "worker", the program goes on working after its window is closed, as the updater
// goes on with its download, until the test lets it end.
constexpr const char16_t* kFinishEvent = u"NVDisplayTest finish";
bool g_worker = false;

std::string InputLog() { return nvtest::DeviceRoot() + "/input.log"; }

// ---- the program shown in the host window -----------------------------------------------------

// What the program received, one line each, for the test to read; the named event tells it.
void Note(const std::string& line) {
  {
    std::ofstream out(InputLog(), std::ios::app);
    out << line << "\n";
  }
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, kInputEvent);
  SetEvent(ev);
  CloseHandle(ev);
}

// Fine detail that a wrong scale, an offset or a swapped channel would spoil: bands of pure
// colours, one-pixel lines on odd and even places, and text.
void PaintPattern(HDC dc, int width, int height) {
  RECT all{0, 0, width, height};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  const COLORREF bands[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(250, 200, 10)};
  for (int i = 0; i < 4; ++i) {
    RECT r{i * width / 4, 0, (i + 1) * width / 4, height / 5};
    HBRUSH b = CreateSolidBrush(bands[i]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 20, 20));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int x = 3; x < width; x += 7) {
    MoveToEx(dc, x, height / 5, nullptr);
    LineTo(dc, x, height / 2);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  RECT text{0, height / 2, width, height};
  DrawTextW(dc, u"Nimbova on the host", -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

// Waits until the host window shows what the program drew so far, then tells the test.
void AnnounceShown() {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, kShownEvent);
  if (nvdisplay::WaitFrameShown(nvgdi::ScreenFrameGeneration(), kGuardMs)) SetEvent(ev);
  CloseHandle(ev);
}

// Started with "gesture", a program asks at each press whether it is a tap or a tap-and-hold,
// as the home-screen item and the console do.
bool g_askGesture = false;

void NoteGesture(const std::string& who, HWND hwnd, LPARAM lParam) {
  if (!g_askGesture) return;
  SHRGINFO info{sizeof(SHRGINFO), hwnd, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)}, SHRG_RETURNCMD};
  Note(who + "gesture " + std::to_string(SHRecognizeGesture(&info)));
}

LRESULT HostScreenProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const UINT repaint = RegisterWindowMessageW(kRepaintMessage);
  static const UINT busy = RegisterWindowMessageW(kBusyMessage);
  auto at = [lParam] {
    return std::to_string((short)LOWORD(lParam)) + " " + std::to_string((short)HIWORD(lParam));
  };
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintPattern(dc, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      NoteGesture("", hwnd, lParam);
      Note("down " + at());
      return 0;
    case WM_MOUSEMOVE:
      Note("move " + at());
      return 0;
    case WM_LBUTTONUP:
      Note("up " + at());
      return 0;
    case WM_KEYDOWN:
      Note("keydown " + std::to_string(wParam));
      return 0;
    case WM_KEYUP:
      Note("keyup " + std::to_string(wParam));
      return 0;
    case WM_CLOSE:
      Note("close");
      if (g_worker) {
        ShowWindow(hwnd, SW_HIDE);
        HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, kFinishEvent);
        WaitForSingleObject(finish, kGuardMs);
        CloseHandle(finish);
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      if (msg == busy) {
        SetCursor(LoadCursorW(nullptr, wParam ? IDC_WAIT : IDC_ARROW));
        return 0;
      }
      if (msg == repaint) {
        // The device's screen settings changed: the whole screen is drawn again.
        int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        HDC dc = GetDC(nullptr);
        PaintPattern(dc, width, height);
        ReleaseDC(nullptr, dc);
        AnnounceShown();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Started with "typing", the program holds an edit box with the focus and notes its text after
// every character it was given, so each typed character shows once, in its place.
void NoteTypedText(const MSG& msg, HWND edit) {
  if (msg.message != WM_CHAR || !edit) return;
  WCHAR text[64] = {};
  GetWindowTextW(edit, text, 64);
  Note("text " + nvtext::ToUtf8(text));
}

NV_TEST_CHILD(hostscreen) {
  g_askGesture = args == "gesture";
  g_worker = args == "worker";
  const bool typing = args == "typing";
  // A program that stands for another on the host, as the device tool for the suite's installer.
  if (args == "named") nvdisplay::NameProgramOnHost("NVSetupDLL");
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostScreenProc;
  wc.lpszClassName = u"NVDisplayTest";
  if (!RegisterClassW(&wc)) return 10;
  HWND hwnd = CreateWindowW(u"NVDisplayTest", u"host screen", WS_POPUP | WS_VISIBLE, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                            nullptr, nullptr, nullptr);
  if (!hwnd) return 11;
  HWND edit = nullptr;
  if (typing) {
    edit = CreateWindowW(u"edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 200, 200, 24, hwnd,
                         nullptr, nullptr, nullptr);
    if (!edit) return 12;
    SetFocus(edit);
  }
  UpdateWindow(hwnd);
  AnnounceShown();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    NoteTypedText(msg, edit);
  }
  return 0;
}

// A second program of the device with a small window of its own, like a message box over the
// program that shows the screen.
LRESULT HostBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &ps.rcPaint, red);
      DeleteObject(red);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      NoteGesture("box ", hwnd, lParam);
      Note("box down " + std::to_string((short)LOWORD(lParam)) + " " +
           std::to_string((short)HIWORD(lParam)));
      return 0;
    case WM_KEYDOWN:
      Note("box keydown " + std::to_string(wParam));
      return 0;
    case WM_CLOSE:
      Note("box close");
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

NV_TEST_CHILD(hostbox) {
  g_askGesture = args == "gesture";
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostBoxProc;
  wc.lpszClassName = u"NVDisplayBox";
  if (!RegisterClassW(&wc)) return 10;
  HWND hwnd = CreateWindowW(u"NVDisplayBox", u"box", WS_POPUP | WS_VISIBLE, 60, 100, 120, 80,
                            nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 11;
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// ---- the test's side -------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peers::XvfbInstalled()) {
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the host window cannot be "
                      "tested here";
    }
    ASSERT_TRUE(peers::StartXvfb(&xvfb_, &display_, 1024, 768));
    screen_ = nvtest::XScreen::Connect(display_);
    ASSERT_TRUE(screen_) << "cannot use the X server " << display_;
    // The notes of a test before this one (a test program run whole keeps its device root).
    std::remove(InputLog().c_str());
    shown_ = CreateEventW(nullptr, FALSE, FALSE, kShownEvent);
    input_ = CreateEventW(nullptr, FALSE, FALSE, kInputEvent);
    ASSERT_TRUE(shown_ && input_);
  }

  void TearDown() override {
    // A second program too: a test that fails half-way must not leave it holding the output
    // that ctest waits on.
    nvtest::EndStartedProgram(box_, kGuardMs);
    nvtest::EndStartedProgram(pi_, kGuardMs);
    if (shown_) CloseHandle(shown_);
    if (input_) CloseHandle(input_);
  }

  // Starts the program with a host window on the test's X server and waits until the window
  // shows the program's first painting.
  void StartProgram(const char16_t* commandLine = u"nvchild:hostscreen", const char* title = kTitle) {
    StartChild(kProgram, commandLine, &pi_);
    WaitShown();
    window_ = screen_->FindWindow(title);
    ASSERT_NE(window_, 0u) << "no host window titled " << title;
  }

  // Starts a child of this test with the host display asked for.
  void StartChild(const char16_t* devicePath, const std::u16string& commandLine,
                  PROCESS_INFORMATION* pi) {
    std::u16string program = nvtest::InstallSelf(devicePath);
    ASSERT_FALSE(program.empty());
    // The child takes the environment of the moment; the test itself stays headless.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("NIMBOVA_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // The software renderer finishes its drawing on the X server before presenting returns, so
    // the pixels are there once the program says the frame is shown.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    std::u16string line = commandLine;
    bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, nullptr, pi);
    for (const char* name :
         {"DISPLAY", "NIMBOVA_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"}) {
      unsetenv(name);
    }
    ASSERT_TRUE(started);
  }

  void WaitShown() {
    HANDLE both[2] = {shown_, pi_.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, kGuardMs), WAIT_OBJECT_0)
        << "the program ended or its host window never showed its screen";
  }

  // Waits until the program noted at least count lines; returns them.
  std::vector<std::string> WaitForNotes(size_t count) {
    for (;;) {
      std::vector<std::string> lines = Lines(ReadAll(InputLog()));
      if (lines.size() >= count) return lines;
      HANDLE both[2] = {input_, pi_.hProcess};
      if (WaitForMultipleObjects(2, both, FALSE, kGuardMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program noted " << lines.size() << " of " << count << " inputs";
        return lines;
      }
    }
  }

  // The program's screenshot, taken by nvdevice.
  nvimgdec::Image Screenshot() {
    std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
    std::string shot = nvtest::DeviceRoot() + "/shot.png";
    std::string out;
    EXPECT_EQ(nvtest::RunCommand(tool + " screenshot nvhostscreen '" + shot + "' 2>&1", &out), 0)
        << out;
    std::string data = ReadAll(shot);
    nvimgdec::Image img;
    std::string why;
    EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                 nvimgdec::Format::Png, &img, &why))
        << why;
    return img;
  }

  // The X screen under the host window matches the screenshot scaled by a whole number.
  void ExpectScreenMatches(int scale) {
    nvimgdec::Image shot = Screenshot();
    ASSERT_GT(shot.width, 0);
    nvtest::XRect place = screen_->Place(window_);
    ASSERT_EQ(place.width, shot.width * scale);
    ASSERT_EQ(place.height, shot.height * scale);
    std::vector<uint32_t> host = screen_->ReadScreen(place);
    ASSERT_EQ(host.size(), (size_t)place.width * place.height);
    size_t wrong = 0;
    std::string first;
    for (int y = 0; y < place.height; ++y) {
      for (int x = 0; x < place.width; ++x) {
        uint32_t want = shot.pixels[(size_t)(y / scale) * shot.width + x / scale] & 0xFFFFFF;
        uint32_t got = host[(size_t)y * place.width + x];
        if (want != got && wrong++ == 0) {
          std::ostringstream s;
          s << "host pixel " << x << "," << y << " is " << std::hex << got << ", not " << want;
          first = s.str();
        }
      }
    }
    EXPECT_EQ(wrong, 0u) << first;
  }

  // The host point at the middle of a device pixel's square.
  std::pair<int, int> HostPoint(int deviceX, int deviceY, int scale) {
    nvtest::XRect place = screen_->Place(window_);
    return {place.x + deviceX * scale + scale / 2, place.y + deviceY * scale + scale / 2};
  }

  peers::Peer xvfb_;
  std::string display_;
  std::unique_ptr<nvtest::XScreen> screen_;
  HANDLE shown_ = nullptr;
  HANDLE input_ = nullptr;
  PROCESS_INFORMATION pi_{};
  PROCESS_INFORMATION box_{};  // a second program the test starts
  unsigned long window_ = 0;
};

TEST_F(HostWindowTest, TheXScreenShowsTheProgramsScreenScaledByAWholeNumber) {
  StartProgram();
  // QVGA portrait on a 1024x768 screen: twice its size fits, three times does not.
  ExpectScreenMatches(2);
}

TEST_F(HostWindowTest, ClicksAndDragsArriveAsTheStylusAtTheDevicePixelsShown) {
  StartProgram();
  struct Tap {
    int x, y;
  };
  const Tap taps[] = {{0, 0}, {239, 319}, {120, 160}, {17, 301}};
  size_t expected = 0;
  for (const Tap& t : taps) {
    screen_->Press({HostPoint(t.x, t.y, 2)});
    expected += 2;
  }
  // A drag from inside to past the right edge: the stylus stays on the screen's last column.
  nvtest::XRect place = screen_->Place(window_);
  screen_->Press(
      {HostPoint(100, 40, 2), HostPoint(150, 40, 2), {place.x + place.width + 30, place.y + 81}});
  expected += 4;
  std::vector<std::string> notes = WaitForNotes(expected);
  std::vector<std::string> want;
  for (const Tap& t : taps) {
    std::string at = std::to_string(t.x) + " " + std::to_string(t.y);
    want.push_back("down " + at);
    want.push_back("up " + at);
  }
  want.insert(want.end(), {"down 100 40", "move 150 40", "move 239 40", "up 239 40"});
  EXPECT_EQ(notes, want);
}

TEST_F(HostWindowTest, KeysArriveAsTheHandheldsVirtualKeys) {
  StartProgram();
  screen_->Focus(window_);
  struct Key {
    const char* host;
    int device;
  };
  // Shift is no key of the device: nothing arrives for it. Tab moves the focus on the pages.
  const Key keys[] = {{"Left", 0x25},   {"Up", 0x26},   {"Right", 0x27}, {"Down", 0x28},
                      {"Return", 0x0D}, {"F1", 0x70},   {"F2", 0x71},    {"Escape", 0x1B},
                      {"Tab", 0x09},    {"Shift_L", 0}, {"a", 'A'},      {"z", 'Z'},
                      {"0", '0'},       {"7", '7'},
                      // What corrects typed text in an edit box, and the space between words.
                      {"BackSpace", 0x08}, {"Delete", 0x2E}, {"Home", 0x24}, {"End", 0x23},
                      {"space", 0x20}};
  std::vector<std::string> want;
  for (const Key& k : keys) {
    screen_->Type(k.host);
    if (!k.device) continue;
    want.push_back("keydown " + std::to_string(k.device));
    want.push_back("keyup " + std::to_string(k.device));
  }
  EXPECT_EQ(WaitForNotes(want.size()), want);
}

// What the PC keyboard types reaches the focused edit box as characters, after Shift and the
// layout: signs, capitals and letters outside ASCII, each once, beside the keys that correct.
TEST_F(HostWindowTest, TheKeyboardTypesCapitalsSignsAndAccentsIntoTheFocusedEditBox) {
  if (nvtest::RunCommand("command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
  }
  StartProgram(u"nvchild:hostscreen typing");
  screen_->Focus(window_);
  const std::string xdotool = "DISPLAY=" + display_ + " xdotool ";
  std::string out;
  ASSERT_EQ(nvtest::RunCommand(xdotool + "type --delay 20 -- '-9.99' 2>&1", &out), 0) << out;
  ASSERT_EQ(nvtest::RunCommand(xdotool + "key shift+h 2>&1", &out), 0) << out;
  // A letter the host's layout lacks is typed by xdotool through a key it maps for the moment
  // and maps back after its delay: a longer delay leaves the host time to read the key while it
  // is still mapped, and the note of the letter is awaited before the next key is sent.
  ASSERT_EQ(nvtest::RunCommand(xdotool + "type --delay 300 -- 'é' 2>&1", &out), 0) << out;
  ASSERT_EQ(WaitForNotes(7).size(), 7u);
  // The character Backspace makes of its key still corrects the text.
  ASSERT_EQ(nvtest::RunCommand(xdotool + "key BackSpace 2>&1", &out), 0) << out;
  ASSERT_EQ(nvtest::RunCommand(xdotool + "type --delay 20 -- 'a, b' 2>&1", &out), 0) << out;
  const std::vector<std::string> want = {
      "text -",         "text -9",        "text -9.",        "text -9.9",
      "text -9.99",     "text -9.99H",    "text -9.99Hé",    "text -9.99H",
      "text -9.99Ha",   "text -9.99Ha,",  "text -9.99Ha, ",  "text -9.99Ha, b"};
  EXPECT_EQ(WaitForNotes(want.size()), want);
}

TEST_F(HostWindowTest, AProgramThatNamesItselfForTheHostIsTitledSo) {
  StartProgram(u"nvchild:hostscreen named", "Nimbova: NVSetupDLL");
}

TEST_F(HostWindowTest, TheProgramsWaitCursorShowsAsTheHostsBusyCursor) {
  StartProgram();
  auto [x, y] = HostPoint(120, 160, 2);
  screen_->Hover(x, y);
  std::vector<uint32_t> arrow = screen_->Cursor();
  ASSERT_FALSE(arrow.empty());
  HWND program = FindWindowW(u"NVDisplayTest", nullptr);
  ASSERT_TRUE(program);
  UINT busy = RegisterWindowMessageW(kBusyMessage);
  ASSERT_TRUE(PostMessageW(program, busy, 1, 0));
  auto other = [&](const std::vector<uint32_t>& shown) { return shown != arrow; };
  EXPECT_TRUE(screen_->WaitForCursor(other, kGuardMs)) << "the host cursor stayed as it was";
  ASSERT_TRUE(PostMessageW(program, busy, 0, 0));
  auto same = [&](const std::vector<uint32_t>& shown) { return shown == arrow; };
  EXPECT_TRUE(screen_->WaitForCursor(same, kGuardMs)) << "the wait cursor stayed";
  // A pointer that only passes over the window, no button pressed, is no stylus.
  EXPECT_EQ(ReadAll(InputLog()), "");
}

TEST_F(HostWindowTest, ClosingTheHostWindowClosesTheProgram) {
  StartProgram();
  screen_->AskToClose(window_);
  ASSERT_EQ(WaitForSingleObject(pi_.hProcess, kGuardMs), WAIT_OBJECT_0)
      << "the program did not end when its host window was closed";
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(pi_.hProcess, &code));
  EXPECT_EQ(code, 0u);
  // It was asked as the handheld's shell asks: WM_CLOSE to its window.
  EXPECT_EQ(Lines(ReadAll(InputLog())), std::vector<std::string>{"close"});
}

// Two programs, one host window: the second program's window shows over the first one's screen
// in the first one's host window, a click on it reaches the second program, and closing the host
// window ends both.
TEST_F(HostWindowTest, OneHostWindowShowsEveryProgramAndClosingItEndsThemAll) {
  StartProgram();
  StartChild(u"\\program files\\quelmor\\nimbova\\nvhostbox.exe", u"nvchild:hostbox", &box_);
  // The box's middle, device (120, 140), shown at twice the size.
  auto [hx, hy] = HostPoint(120, 140, 2);
  bool shown = false;
  for (int i = 0; i < 400 && !shown; ++i) {
    shown = screen_->ReadScreen(nvtest::XRect{hx, hy, 1, 1}) == std::vector<uint32_t>{0xFF0000u};
    if (!shown) {
      ASSERT_NE(WaitForSingleObject(box_.hProcess, 25), WAIT_OBJECT_0) << "the box ended";
    }
  }
  EXPECT_TRUE(shown) << "the second program's window is not on the host window";
  // The program in front names the window now.
  unsigned long titled = 0;
  for (int i = 0; i < 400 && !titled; ++i) {
    titled = screen_->FindWindow("Nimbova: nvhostbox");
    if (!titled) {
      ASSERT_NE(WaitForSingleObject(box_.hProcess, 25), WAIT_OBJECT_0) << "the box ended";
    }
  }
  EXPECT_EQ(titled, window_) << "the host window is titled after the program in front";
  screen_->Press({{hx, hy}});
  EXPECT_EQ(WaitForNotes(1), std::vector<std::string>{"box down 60 40"});
  screen_->AskToClose(window_);
  HANDLE both[2] = {pi_.hProcess, box_.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, kGuardMs), WAIT_OBJECT_0)
      << "a program still runs after the host window was closed";
  for (HANDLE h : both) {
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 0u) << "each ended by itself";
  }
  std::vector<std::string> notes = Lines(ReadAll(InputLog()));
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::string>{"box close", "box down 60 40", "close"}));
}

// A click is a tap to a program that asks whether the stylus is held: the release ends the check
// both in the program that shows the host window and in another program it hands the click to.
TEST_F(HostWindowTest, AClickIsATapToTheHoldCheckOfEveryProgram) {
  StartProgram(u"nvchild:hostscreen gesture");
  screen_->Press({HostPoint(30, 300, 2)});
  EXPECT_EQ(WaitForNotes(3), (std::vector<std::string>{"gesture 0", "down 30 300", "up 30 300"}));
  std::remove(InputLog().c_str());
  StartChild(u"\\program files\\quelmor\\nimbova\\nvhostbox.exe", u"nvchild:hostbox gesture", &box_);
  auto [hx, hy] = HostPoint(120, 140, 2);
  bool shown = false;
  for (int i = 0; i < 400 && !shown; ++i) {
    shown = screen_->ReadScreen(nvtest::XRect{hx, hy, 1, 1}) == std::vector<uint32_t>{0xFF0000u};
    if (!shown) {
      ASSERT_NE(WaitForSingleObject(box_.hProcess, 25), WAIT_OBJECT_0) << "the box ended";
    }
  }
  ASSERT_TRUE(shown);
  screen_->Press({{hx, hy}});
  EXPECT_EQ(WaitForNotes(2), (std::vector<std::string>{"box gesture 0", "box down 60 40"}));
  TerminateProcess(box_.hProcess, 0);
  WaitForSingleObject(box_.hProcess, kGuardMs);
}

// Closed by the person while its program still works without a window, the host window goes
// at once rather than staying white until the work ends.
TEST_F(HostWindowTest, AClosedHostWindowGoesOnceNoWindowIsLeft) {
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, kFinishEvent);
  ASSERT_NE(finish, nullptr);
  StartProgram(u"nvchild:hostscreen worker");
  screen_->AskToClose(window_);
  EXPECT_EQ(WaitForNotes(1), std::vector<std::string>{"close"});
  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = screen_->FindWindow(kTitle) == 0;
    if (!gone) {
      ASSERT_NE(WaitForSingleObject(pi_.hProcess, 25), WAIT_OBJECT_0) << "the program ended first";
    }
  }
  EXPECT_TRUE(gone) << "the host window stayed while its program worked on";
  EXPECT_EQ(WaitForSingleObject(pi_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the program still works";
  SetEvent(finish);
  EXPECT_EQ(WaitForSingleObject(pi_.hProcess, kGuardMs), WAIT_OBJECT_0);
  CloseHandle(finish);
}

TEST_F(HostWindowTest, ANewScreenSizeResizesTheHostWindow) {
  StartProgram();
  // The device turns to landscape: 320x240 fits three times on a 1024x768 screen.
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  DWORD width = 320, height = 240;
  ASSERT_EQ(RegSetValueExW(key, u"ScreenWidth", 0, REG_DWORD, (const BYTE*)&width, 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"ScreenHeight", 0, REG_DWORD, (const BYTE*)&height, 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // As the device tool does after it wrote a screen setting: the program's full-screen window
  // turns with the screen.
  nvwin::AnnounceScreenSettings();
  HWND program = FindWindowW(u"NVDisplayTest", nullptr);
  ASSERT_TRUE(program);
  ASSERT_TRUE(PostMessageW(program, RegisterWindowMessageW(kRepaintMessage), 0, 0));
  WaitShown();
  ASSERT_TRUE(screen_->WaitForSize(window_, 960, 720, kGuardMs));
  ExpectScreenMatches(3);
}

// ---- without a host window ---------------------------------------------------------------------

// Draws on this program's screen the way a window does.
void DrawOnTheScreen() {
  HDC dc = GetDC(nullptr);
  ASSERT_TRUE(dc);
  RECT r{0, 0, 10, 10};
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(nullptr, dc);
}

TEST(HostDisplay, HeadlessUnlessAskedFor) {
  unsetenv("NIMBOVA_DISPLAY");
  uint64_t before = nvgdi::ScreenFrameGeneration();
  DrawOnTheScreen();
  // The screen counted the drawing, and nobody shows it.
  EXPECT_GT(nvgdi::ScreenFrameGeneration(), before);
  EXPECT_FALSE(nvdisplay::HostWindowShown());
  EXPECT_FALSE(nvdisplay::WaitFrameShown(nvgdi::ScreenFrameGeneration(), kGuardMs));
  // SDL's video was never started: a headless program touches no display of the host.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(HostDisplay, AnUnknownDisplayIsNamedAndTheScreenStaysHeadless) {
  setenv("NIMBOVA_DISPLAY", "x11", 1);
  testing::internal::CaptureStderr();
  DrawOnTheScreen();
  std::string said = testing::internal::GetCapturedStderr();
  unsetenv("NIMBOVA_DISPLAY");
  EXPECT_NE(said.find("NIMBOVA_DISPLAY=x11"), std::string::npos) << said;
  EXPECT_FALSE(nvdisplay::HostWindowShown());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(nvdisplay::WaitFrameShown(nvgdi::ScreenFrameGeneration(), kGuardMs));
}

TEST(HostDisplay, AHostWithoutADisplayLeavesTheProgramHeadlessAndWorking) {
  setenv("NIMBOVA_DISPLAY", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", "", 1);
  DrawOnTheScreen();
  // The display thread gives up (it says why on stderr); waiting for it ends at once then.
  EXPECT_FALSE(nvdisplay::WaitFrameShown(~0ull, kGuardMs));
  EXPECT_FALSE(nvdisplay::HostWindowShown());
  // Drawing goes on, headless.
  uint64_t before = nvgdi::ScreenFrameGeneration();
  DrawOnTheScreen();
  EXPECT_GT(nvgdi::ScreenFrameGeneration(), before);
  unsetenv("NIMBOVA_DISPLAY");
}

}  // namespace
