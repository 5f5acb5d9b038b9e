// Reaching a running program by its name: screenshot, tap and key find it through its windows,
// also after its program file was replaced while it runs (the suite installed again).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Nv;

namespace {

constexpr const char16_t* kClass = u"NVWindowedChild";

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A program with one window that answers until it is closed.
NV_TEST_CHILD(windowed) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  HWND main = CreateWindowW(kClass, u"Windowed", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!main) return 10;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

TEST(NvDeviceProgramWindows, AProgramWhoseFileWasReplacedIsStillFoundByName) {
  const std::u16string program = nvtest::InstallSelf(u"\\windows\\nvwindowed.exe");
  ASSERT_FALSE(program.empty());
  std::u16string command = u"nvchild:windowed";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  struct EndAtExit {
    PROCESS_INFORMATION& pi;
    ~EndAtExit() { nvtest::EndStartedProgram(pi, 5000); }
  } end{pi};
  HWND window = nullptr;
  for (int i = 0; i < 300 && !window; ++i) {
    window = FindWindowW(kClass, nullptr);
    if (!window) Sleep(20);
  }
  ASSERT_TRUE(window);

  // As an installation does: the running program's file is removed and a new one laid in its
  // place.
  const std::string file = nvfs::HostPath(program.c_str(), false);
  std::filesystem::remove(file);
  std::filesystem::copy_file("/proc/self/exe", file);

  const std::string shot = nvtest::DeviceRoot() + "/windowed.png";
  std::string out;
  EXPECT_EQ(Nv("screenshot nvwindowed.exe '" + shot + "'", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(shot));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
}
