// The tap/key driver against real programs: a small program with a main window and a popup is
// tapped, dragged and given keys with nvdevice, and checked by the messages it records and by
// screenshots; a tap in one program broadcasts to another; a second thread paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/decode.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// ---- the program driven --------------------------------------------------------------------

std::string g_name;
HWND g_main = nullptr;
HWND g_popup = nullptr;
UINT g_tapped = 0;

void Record(const std::string& line) {
  const char* root = std::getenv("NIMBOVA_DEVICE");
  std::ofstream out(std::string(root ? root : ".") + "/screenapp-" + g_name + ".log", std::ios::app);
  out << line << "\n";
}

std::string Point(LPARAM l) {
  return std::to_string((SHORT)LOWORD(l)) + " " + std::to_string((SHORT)HIWORD(l));
}

void Paint(HWND hwnd, COLORREF colour) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &ps.rcPaint, b);
  DeleteObject(b);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 4, 4, u"Nimbova", 7);
  EndPaint(hwnd, &ps);
}

LRESULT AppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string who = hwnd == g_popup ? "popup" : "main";
  switch (msg) {
    case WM_PAINT:
      // Program B's main window is yellow, so that the device screen tells the two apart.
      Paint(hwnd, hwnd == g_popup ? RGB(255, 0, 0) : g_name == "B" ? RGB(255, 255, 0) : RGB(0, 0, 255));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      if (msg == WM_LBUTTONDOWN && hwnd == g_main && g_name == "G") {
        // Program G asks at each press whether it is a tap or a tap-and-hold.
        SHRGINFO info{sizeof(SHRGINFO), hwnd, POINT{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)},
                      SHRG_RETURNCMD};
        Record("main GESTURE " + std::to_string(SHRecognizeGesture(&info)));
      }
      const char* name = msg == WM_LBUTTONDOWN ? "DOWN" : msg == WM_LBUTTONUP ? "UP" : "MOVE";
      Record(who + " " + name + " " + Point(lParam) + " " + std::to_string(wParam));
      if (msg == WM_LBUTTONUP && hwnd == g_popup) ShowWindow(g_popup, SW_HIDE);
      if (msg == WM_LBUTTONUP && hwnd == g_main) {
        SendMessageW(HWND_BROADCAST, g_tapped, LOWORD(lParam), HIWORD(lParam));
      }
      return 0;
    }
    case WM_KEYDOWN:
      Record(who + " KEYDOWN " + std::to_string(wParam));
      if (wParam == VK_F1) {
        // Another thread of the program paints a green corner.
        std::thread painter([hwnd] {
          HDC dc = GetDC(hwnd);
          RECT r{0, 0, 20, 20};
          HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
          FillRect(dc, &r, b);
          DeleteObject(b);
          ReleaseDC(hwnd, dc);
        });
        painter.join();
      }
      return 0;
    case WM_KEYUP:
      Record(who + " KEYUP " + std::to_string(wParam));
      return 0;
    case WM_CHAR:
      Record(who + " CHAR " + std::to_string(wParam));
      return 0;
    default:
      if (msg == g_tapped && msg != 0) {
        Record(who + " TAPPED " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

NV_TEST_CHILD(screenapp) {
  g_name = args;
  g_tapped = RegisterWindowMessageW(u"NVScreen Tapped");
  WNDCLASSW wc{};
  wc.lpfnWndProc = AppProc;
  wc.lpszClassName = u"NVScreenApp";
  RegisterClassW(&wc);
  std::u16string title = u"App ";
  for (char c : g_name) title.push_back((char16_t)c);
  g_main = CreateWindowW(u"NVScreenApp", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  g_popup = CreateWindowW(u"NVScreenApp", u"Popup", WS_POPUP | WS_VISIBLE, 40, 40, 100, 100, g_main,
                          nullptr, nullptr, nullptr);
  if (!g_main || !g_popup) return 10;
  UpdateWindow(g_main);
  UpdateWindow(g_popup);
  std::u16string ready = u"NVScreenApp ready ";
  for (char c : g_name) ready.push_back((char16_t)c);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  SetEvent(event);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CloseHandle(event);
  return 0;
}

// A program whose one window is a message box, as the updater's question over the console.
NV_TEST_CHILD(boxapp) {
  return MessageBoxW(nullptr, u"A question of another program", u"Box", MB_OK) == IDOK ? 0 : 3;
}

// A question that must be seen over whatever starts after it.
NV_TEST_CHILD(topbox) {
  return MessageBoxW(nullptr, u"A question on top", u"Box", MB_OK | MB_TOPMOST) == IDOK ? 0 : 3;
}

// A second start of a program that hands its request to the running one and brings it up.
NV_TEST_CHILD(raise) {
  std::u16string title = u"App ";
  for (char c : args) title.push_back((char16_t)c);
  HWND running = FindWindowW(u"NVScreenApp", title.c_str());
  if (!running) return 2;
  return SetForegroundWindow((HWND)((uintptr_t)running | 1)) ? 0 : 3;
}

// ---- the tests -----------------------------------------------------------------------------

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class DeviceInput : public ::testing::Test {
 protected:
  void SetUp() override { program_ = nvtest::InstallSelf(); }

  void TearDown() override {
    for (PROCESS_INFORMATION& pi : started_) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 5000);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }

  // Starts the program under a name; its process id.
  std::string Start(const std::string& name) {
    std::u16string readyName = u"NVScreenApp ready ";
    for (char c : name) readyName.push_back((char16_t)c);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    std::u16string line = u"nvchild:screenapp ";
    for (char c : name) line.push_back((char16_t)c);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    HANDLE both[2] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0);
    CloseHandle(ready);
    started_.push_back(pi);
    return std::to_string(pi.dwProcessId);
  }

  int Tool(const std::string& args, std::string* out = nullptr) {
    std::string ignored;
    return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1",
                              out ? out : &ignored);
  }

  static std::vector<std::string> Log(const std::string& name) {
    std::ifstream in(nvtest::DeviceRoot() + "/screenapp-" + name + ".log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove((nvtest::DeviceRoot() + "/screenapp-" + name + ".log").c_str());
    return lines;
  }

  PROCESS_INFORMATION StartBox(const char16_t* child = u"nvchild:boxapp") {
    std::u16string line = child;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    started_.push_back(pi);
    return pi;
  }

  // How many pixels of the program's screen (or, with no program, of the device screen) have
  // each colour.
  struct Counts {
    int red = 0, blue = 0, green = 0, yellow = 0, total = 0;
    bool operator==(const Counts&) const = default;
  };
  Counts Shot(const std::string& pid, const std::string& keep = "") {
    std::string file = nvtest::DeviceRoot() + "/shot.png";
    std::string out;
    EXPECT_EQ(Tool("screenshot " + (pid.empty() ? "" : pid + " ") + Quote(file), &out), 0) << out;
    const char* folder = std::getenv("NV_TEST_SCREENSHOTS");
    if (folder && *folder && !keep.empty()) {
      std::filesystem::copy_file(file, std::string(folder) + "/DeviceScreen-" + keep + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    nvimgdec::Image img;
    std::string why;
    Counts c;
    if (!nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                          nvimgdec::Format::Png, &img, &why)) {
      ADD_FAILURE() << why;
      return c;
    }
    for (uint32_t p : img.pixels) {
      c.red += p == 0xFFFF0000u;
      c.blue += p == 0xFF0000FFu;
      c.green += p == 0xFF00FF00u;
      c.yellow += p == 0xFFFFFF00u;
      ++c.total;
    }
    return c;
  }

  std::u16string program_;
  std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(DeviceInput, TapsReachTheWindowUnderTheStylusAndTheScreenShowsTheResult) {
  std::string a = Start("A");
  Counts before = Shot(a);
  EXPECT_EQ(before.total, 240 * 320);
  // The popup's square, less its text; the rest is the main window's.
  EXPECT_GT(before.red, 9000);
  EXPECT_LE(before.red, 10000);
  EXPECT_GT(before.blue, 240 * 320 - 10000 - 1000);

  std::string out;
  ASSERT_EQ(Tool("tap " + a + " 60 70", &out), 0) << out;
  EXPECT_EQ(Log("A"), (std::vector<std::string>{"popup DOWN 20 30 1", "popup UP 20 30 0"}));
  // The popup hid itself: the main window painted what it uncovered.
  Counts after = Shot(a);
  EXPECT_EQ(after.red, 0);
  EXPECT_GT(after.blue, 240 * 320 - 1000);
  // Under the popup's old place the main window takes the taps now.
  ASSERT_EQ(Tool("tap " + a + " 60 70", &out), 0) << out;
  std::vector<std::string> log = Log("A");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "main DOWN 60 70 1");
}

TEST_F(DeviceInput, DragsAndKeysArriveInOrderAndASecondThreadPaints) {
  std::string a = Start("A");
  std::string out;
  ASSERT_EQ(Tool("tap " + a + " 60 60", &out), 0) << out;  // the popup goes
  Log("A");
  ASSERT_EQ(Tool("drag " + a + " 100 100 150 200", &out), 0) << out;
  std::vector<std::string> log = Log("A");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"main DOWN 100 100 1", "main MOVE 125 150 1",
                                      "main MOVE 150 200 1", "main UP 150 200 0"}));
  ASSERT_EQ(Tool("key " + a + " RETURN", &out), 0) << out;
  ASSERT_EQ(Tool("key " + a + " a", &out), 0) << out;
  ASSERT_EQ(Tool("key " + a + " 0x26", &out), 0) << out;
  // A single digit or letter types that character; a number with more digits is a key's number.
  ASSERT_EQ(Tool("key " + a + " 2", &out), 0) << out;
  ASSERT_EQ(Tool("key " + a + " B", &out), 0) << out;
  ASSERT_EQ(Tool("key " + a + " 38", &out), 0) << out;
  EXPECT_EQ(Log("A"), (std::vector<std::string>{"main KEYDOWN 13", "main CHAR 13", "main KEYUP 13",
                                                "main KEYDOWN 65", "main CHAR 97", "main KEYUP 65",
                                                "main KEYDOWN 38", "main KEYUP 38",
                                                "main KEYDOWN 50", "main CHAR 50", "main KEYUP 50",
                                                "main KEYDOWN 16", "main KEYDOWN 66", "main CHAR 66",
                                                "main KEYUP 66", "main KEYUP 16",
                                                "main KEYDOWN 38", "main KEYUP 38"}));
  ASSERT_EQ(Tool("key " + a + " F1", &out), 0) << out;
  EXPECT_EQ(Shot(a).green, 20 * 20);

  EXPECT_EQ(Tool("key " + a + " NOSUCHKEY", &out), 1);
  EXPECT_NE(out.find("unknown key"), std::string::npos) << out;
  EXPECT_EQ(Tool("tap " + a + " 1", &out), 1);
  EXPECT_EQ(Tool("tap nosuch 1 2", &out), 1);
  EXPECT_NE(out.find("no running program nosuch"), std::string::npos) << out;
}

TEST_F(DeviceInput, ATapInOneProgramBroadcastsToTheOther) {
  std::string a = Start("A");
  std::string b = Start("B");
  std::string out;
  ASSERT_EQ(Tool("tap " + a + " 10 300", &out), 0) << out;
  std::vector<std::string> logA = Log("A");
  std::vector<std::string> logB = Log("B");
  // The broadcast was sent, so both had it before the tap returned.
  EXPECT_NE(std::find(logA.begin(), logA.end(), "main TAPPED 10 300"), logA.end());
  // Every top-level window of B heard it: the main window and the popup.
  std::sort(logB.begin(), logB.end());
  EXPECT_EQ(logB, (std::vector<std::string>{"main TAPPED 10 300", "popup TAPPED 10 300"}));
  // Each program has a screen of its own: B's popup is still there.
  EXPECT_GT(Shot(b).red, 9000);
}

// The device has one screen: the program in front is seen, a message box of another program
// over it, and the one behind again the moment the box goes (without painting anew); a program
// that dies leaves the screen. Taps and keys without a program name go to what the screen shows.
TEST_F(DeviceInput, OneDeviceScreenShowsEveryProgramInOneOrder) {
  nvtest::SetDeviceDword(u"UserAtScreen", 1);  // the box waits for its answer
  std::string a = Start("A");
  const Counts alone = Shot(a);
  EXPECT_EQ(Shot("", "a-alone"), alone) << "the device screen is A's screen";

  // B comes up over A and covers it; when B dies, A is seen again.
  std::string b = Start("B");
  Counts both = Shot("", "b-over-a");
  EXPECT_GT(both.yellow, 240 * 320 - 11000);
  EXPECT_EQ(both.blue, 0);
  TerminateProcess(started_.back().hProcess, 9);
  ASSERT_EQ(WaitForSingleObject(started_.back().hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Shot("", "b-gone"), alone) << "the windows of a program that died are gone";

  // A message box of another program lies over A: A's own screen is untouched.
  PROCESS_INFORMATION box = StartBox();
  Counts withBox;
  for (int i = 0; i < 400 && (withBox = Shot("", "box-over-a")) == alone; ++i) {
    ASSERT_NE(WaitForSingleObject(box.hProcess, 25), WAIT_OBJECT_0) << "the box program ended";
  }
  EXPECT_LT(withBox.blue, alone.blue - 1000) << "the box covers part of A";
  EXPECT_GT(withBox.blue, 20000) << "A is seen around the box";
  EXPECT_EQ(Shot(a), alone);

  // The key goes to the program in front, whose box takes it and ends; A is seen at once.
  std::string out;
  ASSERT_EQ(Tool("key RETURN", &out), 0) << out;
  ASSERT_EQ(WaitForSingleObject(box.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(box.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the box was answered OK";
  EXPECT_EQ(Shot("", "box-gone"), alone);
  EXPECT_TRUE(Log("A").empty()) << "A got nothing of the box's key";

  // A tap without a program goes to the program whose window lies there.
  ASSERT_EQ(Tool("tap 10 300", &out), 0) << out;
  std::vector<std::string> log = Log("A");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "main DOWN 10 300 1");
  TerminateProcess(started_.front().hProcess, 9);
  ASSERT_EQ(WaitForSingleObject(started_.front().hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Tool("tap 10 300", &out), 1);
  EXPECT_NE(out.find("no program's window lies at 10, 300"), std::string::npos) << out;
  EXPECT_EQ(Tool("key RETURN", &out), 1);
  EXPECT_NE(out.find("no program shows a window"), std::string::npos) << out;
}

// A tap is down and up at once, so the program's tap-and-hold check ends at the release; input
// handed over event by event (as the host window's presenter hands it) ends it as well; only a
// stylus held down longer than the hold opens it.
TEST_F(DeviceInput, ATapEndsTheHoldCheckAndOnlyAHeldStylusIsAHold) {
  std::string g = Start("G");
  struct Case {
    const char* what;
    std::string args;
    const char* gesture;
  } cases[] = {
      {"a tap", "tap " + g + " 200 300", "main GESTURE 0"},
      {"a stroke handed over step by step", "drag " + g + " 200 300 200 300", "main GESTURE 0"},
      {"a hold", "tap --hold 1500 " + g + " 200 300", "main GESTURE 1000"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Tool(c.args, &out), 0) << c.what << ": " << out;
    std::vector<std::string> log = Log("G");
    ASSERT_FALSE(log.empty()) << c.what;
    EXPECT_EQ(log[0], c.gesture) << c.what;
    EXPECT_NE(std::find(log.begin(), log.end(), "main UP 200 300 0"), log.end()) << c.what;
  }
  std::string out;
  EXPECT_EQ(Tool("tap --hold x " + g + " 1 2", &out), 1) << "a hold needs its milliseconds";
}

// A topmost question of one program stays over a program started after it, and takes the keys.
TEST_F(DeviceInput, ATopmostQuestionStaysAboveAProgramStartedAfterIt) {
  nvtest::SetDeviceDword(u"UserAtScreen", 1);  // the box waits for its answer
  std::string a = Start("A");
  const Counts alone = Shot("");
  PROCESS_INFORMATION box = StartBox(u"nvchild:topbox");
  for (int i = 0; i < 400 && Shot("") == alone; ++i) {
    ASSERT_NE(WaitForSingleObject(box.hProcess, 25), WAIT_OBJECT_0) << "the box program ended";
  }
  std::string b = Start("B");
  const Counts bOwn = Shot(b);
  Counts screen = Shot("", "topbox-over-b");
  EXPECT_GT(screen.yellow, 20000) << "B is in front of A";
  EXPECT_LT(screen.yellow, bOwn.yellow - 1000) << "the question covers part of B";
  std::string out;
  ASSERT_EQ(Tool("key RETURN", &out), 0) << out;
  ASSERT_EQ(WaitForSingleObject(box.hProcess, 10000), WAIT_OBJECT_0) << "the key went to the question";
  EXPECT_EQ(Shot(""), bOwn);
}

// A program that another brings to the front (a second start handing its request over) is seen
// on the device screen and gets the keys.
TEST_F(DeviceInput, AProgramBroughtToTheFrontByAnotherComesUpOnTheScreen) {
  std::string a = Start("A");
  const Counts aOwn = Shot(a);
  std::string b = Start("B");
  ASSERT_EQ(Shot("").blue, 0) << "B covers A";
  PROCESS_INFORMATION raise = StartBox(u"nvchild:raise A");
  ASSERT_EQ(WaitForSingleObject(raise.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(raise.hProcess, &code);
  ASSERT_EQ(code, 0u) << "the running program was found";
  Counts screen;
  for (int i = 0; i < 400 && (screen = Shot("")) != aOwn; ++i) {
    ASSERT_NE(WaitForSingleObject(started_.front().hProcess, 25), WAIT_OBJECT_0);
  }
  EXPECT_EQ(screen, aOwn) << "A is in front again";
  std::string out;
  ASSERT_EQ(Tool("key RETURN", &out), 0) << out;
  std::vector<std::string> log = Log("A");
  EXPECT_NE(std::find(log.begin(), log.end(), "main KEYDOWN 13"), log.end());
}

}  // namespace
