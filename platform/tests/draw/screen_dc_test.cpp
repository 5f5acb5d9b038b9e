// The screen's framebuffer: window DCs draw at their window's place on the screen, limited to
// the window; nvdevice screenshot saves what a running program drew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/decode.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"

namespace fs = std::filesystem;

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The result is not checked here. If registration fails, no window can be created, and the callers
// test for that.
void RegisterPlainClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"NVDrawTest";
  RegisterClassW(&wc);
}

// Right and bottom are exclusive, and the DC's own clipping decides how much of the rectangle is
// really painted. FillRect does not keep the brush, so it can be deleted at once.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TEST(ScreenDc, WindowDcsDrawAtTheirPlaceOnTheScreen) {
  RegisterPlainClass();
  HWND top = CreateWindowW(u"NVDrawTest", u"top", WS_POPUP | WS_VISIBLE, 10, 20, 100, 50, nullptr,
                           nullptr, nullptr, nullptr);
  HWND child = CreateWindowW(u"NVDrawTest", u"child", WS_CHILD | WS_VISIBLE, 40, 5, 20, 20, top,
                             nullptr, nullptr, nullptr);
  // Half of this one lies outside its parent.
  HWND edge = CreateWindowW(u"NVDrawTest", u"edge", WS_CHILD | WS_VISIBLE, 90, 40, 20, 20, top,
                            nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child && edge);
  HDC w = GetDC(top);
  RECT box{};
  // The box is in the window's own coordinates, so it ends at 100 and 50 although the window
  // starts at (10, 20) on the screen.
  EXPECT_EQ(GetClipBox(w, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(box.bottom, 50);
  Fill(w, RECT{0, 0, 30, 30}, RGB(255, 0, 0));
  EXPECT_EQ(ReleaseDC(top, w), 1);
  HDC c = GetDC(child);
  // The fill reaches far past the child on each side, yet only its 20 x 20 pixels may change. With
  // the parent at (10, 20) and the child at (40, 5) in it, those are columns 50 to 69 and rows 25
  // to 44.
  Fill(c, RECT{-50, -50, 500, 500}, RGB(0, 0, 255));
  ReleaseDC(child, c);
  HDC e = GetDC(edge);
  Fill(e, RECT{0, 0, 20, 20}, RGB(0, 255, 0));
  ReleaseDC(edge, e);

  // Without a window the DC covers the whole screen, so the positions below are screen positions.
  // The pixels are read in pairs, just inside and just outside each edge.
  HDC s = GetDC(nullptr);
  EXPECT_EQ(GetPixel(s, 9, 19), RGB(255, 255, 255));  // the screen starts white
  EXPECT_EQ(GetPixel(s, 10, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(s, 39, 49), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(s, 40, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(s, 50, 25), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(s, 69, 44), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(s, 70, 44), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(s, 49, 25), RGB(255, 255, 255));
  // Counting over the whole 240 x 320 screen also finds green that landed in a wrong place. The
  // window starts at (100, 60) and its parent ends after (109, 69), which leaves 10 x 10 pixels.
  int green = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) green += GetPixel(s, x, y) == RGB(0, 255, 0);
  EXPECT_EQ(green, 10 * 10);  // only the part inside the parent
  EXPECT_EQ(GetPixel(s, 109, 69), RGB(0, 255, 0));

  // The DC of a paint is the window's too.
  InvalidateRect(top, nullptr, FALSE);
  PAINTSTRUCT ps;
  HDC p = BeginPaint(top, &ps);
  ASSERT_NE(p, nullptr);
  Fill(p, RECT{0, 0, 1, 1}, RGB(0, 255, 0));
  EndPaint(top, &ps);
  // The screen DC was fetched before this paint and still sees it, so it reads the live screen and
  // not a copy.
  EXPECT_EQ(GetPixel(s, 10, 20), RGB(0, 255, 0));
  ReleaseDC(nullptr, s);
  DestroyWindow(top);
}

// Runs as a process of its own: it draws a red rectangle, reports that through a named event and
// then stays alive in its message loop so that its screen can be captured. The event is set only
// after the drawing is done.
NV_TEST_CHILD(painter) {
  RegisterPlainClass();
  HWND top = CreateWindowW(u"NVDrawTest", u"painter", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                           nullptr, nullptr, nullptr, nullptr);
  // Leaving before the event is set lets the waiting test see the process end instead of running
  // into its timeout.
  if (!top) return 10;
  HDC dc = GetDC(top);
  Fill(dc, RECT{20, 30, 60, 50}, RGB(255, 0, 0));
  ReleaseDC(top, dc);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"NVDrawTest painter ready");
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CloseHandle(ready);
  return 0;
}

// Wraps a path for the shell so that blanks in it do no harm. The text itself must not contain a
// single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

nvimgdec::Image ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  nvimgdec::Image img;
  std::string why;
  EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                               nvimgdec::Format::Png, &img, &why))
      << why;
  return img;
}

TEST(ScreenDc, ScreenshotShowsWhatARunningProgramDrew) {
  std::u16string program = nvtest::InstallSelf();
  // Created before the child starts, so the child's call with the same name opens this event. It
  // is manual-reset and stays set once signalled.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"NVDrawTest painter ready");
  // CreateProcessW may write to its command line, so this has to be a modifiable string and not a
  // literal.
  std::u16string line = u"nvchild:painter";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  // The event comes first, so WAIT_OBJECT_0 means the drawing is done. If the child dies early,
  // the second handle ends the wait at once and the check fails without the full 10 seconds.
  HANDLE both[2] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0);

  std::string tool = Quote(nvtest::BuildDir() + "/bin/nvdevice");
  std::string shot = nvtest::DeviceRoot() + "/shot.png";
  std::string out;
  ASSERT_EQ(nvtest::RunCommand(tool + " screenshot nvchild " + Quote(shot) + " 2>&1", &out), 0) << out;
  nvimgdec::Image img = ReadPng(shot);
  ASSERT_EQ(img.width, 240);
  ASSERT_EQ(img.height, 320);
  auto at = [&](int x, int y) { return img.pixels[(size_t)y * 240 + x]; };
  EXPECT_EQ(at(20, 30), 0xFFFF0000u);
  // The rectangle 20, 30, 60, 50 ends before its right and bottom edges, so (59, 49) is the last
  // red pixel and (60, 50) is white again.
  EXPECT_EQ(at(59, 49), 0xFFFF0000u);
  EXPECT_EQ(at(60, 50), 0xFFFFFFFFu);
  EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
  // By process id too; nothing is left in run/.
  std::string second = nvtest::DeviceRoot() + "/second.png";
  ASSERT_EQ(nvtest::RunCommand(tool + " screenshot " + std::to_string(pi.dwProcessId) + " " +
                                   Quote(second) + " 2>&1", &out), 0) << out;
  EXPECT_EQ(ReadPng(second).pixels, img.pixels);
  for (const auto& entry : fs::directory_iterator(nvtest::DeviceRoot() + "/run")) {
    // Searching backwards from position 0 can match only at the start of the name, so this tests
    // for a prefix.
    EXPECT_EQ(entry.path().filename().string().rfind("screenshot-", 0), std::string::npos);
  }
  // A program that does not run.
  EXPECT_EQ(nvtest::RunCommand(tool + " screenshot nosuch " + Quote(shot) + " 2>&1", &out), 1);
  EXPECT_NE(out.find("no running program nosuch"), std::string::npos) << out;

  // The painter's loop would not end by itself. Termination is only requested here, so the wait
  // follows before the handles are closed.
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(ready);
}

}  // namespace
