/*
 * Dispatches the calling thread's messages until WM_QUIT or GetMessageW's error return, -1.
 */
#include "core/signalling/MessageLoop.h"

#include "platform/window/window.h"

int RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return (int)msg.wParam;
}
