// A small program of the device with a main window, a menu bar from the language library and a
// popup menu, driven from outside by nvdevice tap, key and screenshot as a person or a script
// would, and checked by the commands it reports and by its screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu.h"
#include "platform/menu/menu_layout.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

const char16_t kLanguage[] = u"\\program files\\quelmor\\nimbova\\NV_ENU.dll";
// Names the event that both processes create. Whichever comes second opens the existing one, so
// the parent can wait for the child's signal.
const char16_t kReady[] = u"NvTest menu program ready";
const char16_t kKey[] = u"Software\\NvTest";
// A COLORREF is laid out as 0x00BBGGRR: blue C0, green A0, red 00. As RGB this reads 0x00A0C0, the
// value the screenshot is compared with.
constexpr COLORREF kBackground = 0x00C0A000;
constexpr UINT kAlpha = 601, kBeta = 602;

// Filled in by the child once its bar exists. ProgramProc compares against it to tell the soft
// key's menu from the popup.
HMENU g_keyMenu = nullptr;

// Appends the command to the REG_SZ "Commands" (numbers each followed by a blank).
void Report(UINT command) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  WCHAR old[512] = {0};
  // Holds back one WCHAR of the zeroed buffer, so the text stays terminated even if the stored
  // value fills the rest.
  DWORD size = sizeof old - sizeof(WCHAR);
  DWORD type = 0;
  // The result is not checked: on the first report the value does not exist yet, old stays empty,
  // and the list starts with this command.
  RegQueryValueExW(key, u"Commands", nullptr, &type, reinterpret_cast<BYTE*>(old), &size);
  std::u16string all = std::u16string(old) + nvtext::FromUtf8(std::to_string(command) + " ");
  // The size of a REG_SZ is in bytes and includes the terminator: "31680 " is 6 characters, so 14
  // bytes are written.
  RegSetValueExW(key, u"Commands", 0, REG_SZ, reinterpret_cast<const BYTE*>(all.c_str()),
                 (DWORD)((all.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

// Runs in the child. Both menus and the left soft key end in WM_COMMAND, which goes through Report
// to the registry, where the test process reads it with Commands.
LRESULT ProgramProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITMENUPOPUP:
      // The popup opened by a tap sends this message too; the comparison leaves its items alone.
      // The key's menu is emptied before filling, so that opening it again does not add the items
      // twice.
      if ((HMENU)wParam == g_keyMenu) {
        while (nvmenu::ItemCount(g_keyMenu) > 0) DeleteMenu(g_keyMenu, 0, MF_BYPOSITION);
        AppendMenuW(g_keyMenu, MF_STRING, 30236, u"Export Settings ...");
        AppendMenuW(g_keyMenu, MF_STRING, 30237, u"Import Settings ...");
      }
      return 0;
    case WM_COMMAND:
      Report(LOWORD(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      // A tap on the window opens its popup at the point.
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      // The tap arrives in client coordinates, while TrackPopupMenuEx expects screen coordinates.
      ClientToScreen(hwnd, &p);
      HMENU popup = CreatePopupMenu();
      AppendMenuW(popup, MF_STRING, kAlpha, u"Alpha");
      AppendMenuW(popup, MF_STRING | MF_CHECKED, kBeta, u"Beta");
      // Without TPM_RETURNCMD the choice comes to this window as WM_COMMAND. The call returns only
      // when the menu has closed, so the popup can be destroyed right after it.
      TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, hwnd, nullptr);
      DestroyMenu(popup);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r{};
      GetClientRect(hwnd, &r);
      HBRUSH b = CreateSolidBrush(kBackground);
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The body of the child process, which the test starts with the command line nvchild:menuprogram.
// It returns 0 after a normal close and 2 when the window or the bar could not be made.
NV_TEST_CHILD(menuprogram) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProgramProc;
  wc.lpszClassName = u"NvTestMenuProgram";
  RegisterClassW(&wc);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND main = CreateWindowExW(0, u"NvTestMenuProgram", u"Menus", WS_POPUP | WS_VISIBLE, 0, 0,
                              work.right, work.bottom, nullptr, nullptr, nullptr, nullptr);
  HMODULE language = LoadLibraryW(kLanguage);
  SHMENUBARINFO mbi{};
  mbi.cbSize = sizeof mbi;
  mbi.hwndParent = main;
  mbi.dwFlags = SHCMBF_HMENU;
  mbi.nToolBarId = 34150;
  mbi.hInstRes = language;
  // Leaves before the ready event is set, so the parent's wait ends on the process handle instead
  // of running into its timeout.
  if (!main || !SHCreateMenuBar(&mbi)) return 2;
  g_keyMenu = (HMENU)SendMessageW(mbi.hwndMB, SHCMBM_GETSUBMENU, 0, 0);
  // The window fills what the bar left of the screen.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  MoveWindow(main, 0, 0, work.right, work.bottom, TRUE);
  // Paints at once, so that the window has its colour before the parent is told to go on.
  UpdateWindow(main);
  // Manual reset and initially unset. It is signalled only after the bar, the menu handle and the
  // final window size are in place, because the parent sends input as soon as it sees the signal.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReady);
  SetEvent(ready);
  MSG m;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  CloseHandle(ready);
  FreeLibrary(language);
  return 0;
}

// Keeps the shell from splitting or expanding a path. The text itself must not contain a single
// quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Gives an empty string when the key does not exist, which is the state before the child's first
// report in each round.
std::string Commands() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  WCHAR text[512] = {0};
  DWORD size = sizeof text - sizeof(WCHAR);
  DWORD type = 0;
  RegQueryValueExW(key, u"Commands", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return nvtext::ToUtf8(text);
}

// Has the device tool write the picture to path, then reads the file back and decodes it. Failures
// are recorded without stopping, so the caller must check the size before it looks at pixels.
nvimgdec::Image Screenshot(const std::string& path) {
  std::string out;
  EXPECT_EQ(nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " screenshot nvchild " +
                                   Quote(path) + " 2>&1", &out), 0) << out;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  nvimgdec::Image img;
  std::string why;
  EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                               nvimgdec::Format::Png, &img, &why)) << why;
  return img;
}


}  // namespace

// The same program on a QVGA and on a VGA screen (every size doubled).
TEST(MenuProgram, DrivenByTheDeviceToolsTapsAndKeys) {
  std::u16string program = nvtest::InstallSelf();
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kLanguage));
  for (int s : {1, 2}) {
    // The second round's screen is set before its child starts, so the child comes up at 480 by
    // 640 with 192 dpi.
    if (s == 2) {
      nvtest::SetDeviceDword(u"ScreenWidth", 480);
      nvtest::SetDeviceDword(u"ScreenHeight", 640);
      nvtest::SetDeviceDword(u"DpiX", 192);
      nvtest::SetDeviceDword(u"DpiY", 192);
    }
    // Forgets the commands of the previous round, which would otherwise stand in front of the new
    // ones.
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReady);
    std::u16string line = u"nvchild:menuprogram";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    // The event comes first, so WAIT_OBJECT_0 means ready. A child that exits early gives
    // WAIT_OBJECT_0 + 1 and fails the check without waiting the full 20 seconds.
    HANDLE both[2] = {ready, pi.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 20000), WAIT_OBJECT_0) << "screen " << s;

    std::string tool = Quote(nvtest::BuildDir() + "/bin/nvdevice");
    auto run = [&](const std::string& args) {
      std::string out;
      EXPECT_EQ(nvtest::RunCommand(tool + " " + args + " 2>&1", &out), 0) << args << ": " << out;
    };
    int bar = nvmenu::MenuMetrics{96 * s, 96 * s}.Y(26);
    int barY = 320 * s - bar / 2;
    // The left soft key by its key and by a tap; the right one opens its menu above the bar.
    run("key nvchild F1");
    run("tap nvchild " + std::to_string(40 * s) + " " + std::to_string(barY));
    run("key nvchild F2");
    run("key nvchild DOWN");
    run("key nvchild DOWN");
    run("key nvchild RETURN");
    // The order tells the sources apart: 31680 from F1, 31680 from the tap, then 30237 from the
    // second item of the right key's menu.
    EXPECT_EQ(Commands(), "31680 31680 30237 ") << "screen " << s;

    // A tap on the window opens its popup there; the screenshot shows it; a tap on the second
    // item chooses it.
    run("tap nvchild " + std::to_string(50 * s) + " " + std::to_string(60 * s));
    std::string shot = nvtest::DeviceRoot() + "/menu-" + std::to_string(s) + ".png";
    nvimgdec::Image img = Screenshot(shot);
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(shot, std::string(keep) + "/MenuProgram-" + std::to_string(s) + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_EQ(img.width, 240 * s);
    ASSERT_EQ(img.height, 320 * s);
    // Pixels are stored row by row; the mask drops the top byte so that only the colour is
    // compared.
    auto at = [&](int x, int y) { return img.pixels[(size_t)y * (size_t)img.width + (size_t)x] & 0xFFFFFFu; };
    const uint32_t background = 0x00A0C0;  // kBackground as the picture's RGB
    EXPECT_EQ(at(40 * s, 50 * s), background) << "above and left of the menu";
    EXPECT_EQ(at(54 * s, 70 * s), 0xFFFFFFu) << "the menu, white, from the tapped point";
    int barPixels = 0;
    // Counts the columns that differ from the background two rows above the bottom edge. The sum
    // reaches the full width only if the bar has no gap.
    for (int x = 0; x < img.width; ++x) barPixels += at(x, 320 * s - 2) != background;
    EXPECT_EQ(barPixels, img.width) << "the bar across the bottom";
    nvmenu::MenuMetrics m{96 * s, 96 * s};
    // From the tapped y, down past the border and the Alpha item to the middle of Beta, the second
    // item.
    int betaY = 60 * s + m.Border() + m.ItemHeight() + m.ItemHeight() / 2;
    run("tap nvchild " + std::to_string(70 * s) + " " + std::to_string(betaY));
    EXPECT_EQ(Commands(), "31680 31680 30237 602 ") << "screen " << s;

    // The default handling of WM_CLOSE destroys the window; WM_DESTROY then posts the quit
    // message, the child's loop ends and it returns 0.
    PostMessageW(FindWindowW(u"NvTestMenuProgram", nullptr), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // With the child gone, this is the last handle to the event, so the next round gets a new,
    // unset one. Kept open, it would still be signalled and the wait would end too early.
    CloseHandle(ready);
  }
}
