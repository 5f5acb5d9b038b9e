// nvtoday: the device's home screen. Shows the registered home-screen items until it is closed.
#include "platform/kernel/process.h"
#include "platform/window/window.h"
#include "tools/nvtoday/TodayHost.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  nvtoday::CTodayHost host;
  if (!host.Create(instance)) return 1;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!IsWindow(host.Window())) break;
  }
  return 0;
}
